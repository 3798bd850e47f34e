#include "host/probe_library.h"

#include "component/exports.h"
#include "host/library_handle.h"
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
  const LibraryHandle library(values::ToUtf8(path));
  if (!library.IsLoaded()) return kUnopenedAttachType;

  const auto getClassNames = reinterpret_cast<component::GetClassNamesFunction>(
      library.Symbol(component::kGetClassNamesSymbol));
  if (getClassNames != nullptr) {
    const char16_t* names = getClassNames();
    classNames = names != nullptr ? names : u"";
  } else {
    classNames = path;
  }
  const auto getAttachType = reinterpret_cast<component::GetAttachTypeFunction>(
      library.Symbol(component::kGetAttachTypeSymbol));
  return getAttachType != nullptr ? getAttachType() : kDefaultAttachType;
}

}  // namespace host
