#include "host/probe_library.h"

#include "adapter/component_library.h"
#include "component/exports.h"
#include "values/utf.h"

namespace host {
namespace {

constexpr int kDefaultAttachType = 3;
constexpr int kUnopenedAttachType = 0;

}  // namespace

int ProbeComponentLibrary(const std::u16string& path, int addinType, std::u16string& classNames) {
  if (addinType != 2) return kDefaultAttachType;
  // dlopen takes an empty name for the main program, which is no component library.
  if (path.empty()) return kUnopenedAttachType;
  // Closed on return, after the class list has been copied out of the library.
  const adapter::ComponentLibrary library(values::ToUtf8(path));
  if (!library) return kUnopenedAttachType;

  const auto getClassNames =
      library.Find<component::GetClassNamesFunction>(component::kGetClassNamesSymbol);
  if (getClassNames != nullptr) {
    const char16_t* names = getClassNames();
    classNames = names != nullptr ? names : u"";
  } else {
    classNames = path;
  }
  const auto getAttachType =
      library.Find<component::GetAttachTypeFunction>(component::kGetAttachTypeSymbol);
  return getAttachType != nullptr ? getAttachType() : kDefaultAttachType;
}

}  // namespace host
