#include <clocale>
#include <cstdlib>

#include "component/component_object.h"
#include "site/add_in_site.h"
#include "values/utf.h"

namespace site {

std::u16string AddInSite::EnvironmentLocale() {
  const char* text = std::getenv("LANG");
  // Asked without a new name, setlocale only reports the current one.
  if (text == nullptr) text = std::setlocale(LC_ALL, nullptr);
  std::u16string result;
  if (text != nullptr) values::Utf8ToUtf16(text, result);
  return result;
}

bool AddInSite::AttachComponent(const std::u16string& className, std::int32_t addinType,
                                const std::u16string& libraryPath) {
  if (addinType != 2) {
    attachFailure = "add-in type " + std::to_string(addinType) + " is not 2";
    return false;
  }
  adapter = adapter::CreateAdapterNative(settings.strict);
  adapter->SetOwner(this);
  if (locale.empty()) locale = EnvironmentLocale();
  adapter->SetLocaleName(locale);
  adapter->SetLanguageCode(languageCode);
  const bool bound = adapter->Bind(className, libraryPath) && adapter->IsBound();
  if (!bound) {
    attachFailure = adapter->BindFailure();
    return false;
  }

  version = adapter->QueryVersion();
  adapter->QueryExtensionName(description.extensionName);
  description.nMethods = static_cast<std::int32_t>(adapter->CountMethods());
  description.nProps = static_cast<std::int32_t>(adapter->CountProperties());
  describedDepth = eventQueueDepth;

  const std::uint32_t total = static_cast<std::uint32_t>(description.nMethods) +
                              static_cast<std::uint32_t>(description.nProps);
  if (total > kMaxDescribedMembers) {
    description.complete = false;
    return true;
  }
  CollectMethods();
  CollectProperties();
  description.nMethodsActual = static_cast<std::int32_t>(description.methods.size());
  description.nPropsActual = static_cast<std::int32_t>(description.properties.size());
  description.complete = description.nMethods == description.nMethodsActual &&
                         description.nProps == description.nPropsActual;
  return true;
}

void AddInSite::CollectMethods() {
  for (std::int32_t i = 0; i < description.nMethods; ++i) {
    MethodInfo method;
    method.number = static_cast<std::uint32_t>(i);
    adapter->QueryMethodName(i, 0, method.names[0]);
    adapter->QueryMethodName(i, 1, method.names[1]);
    // Skipping leaves gaps: after methods 0 and 2 are listed, the second entry still has number 2,
    // so position and number may differ.
    if (method.names[0].empty() || method.names[1].empty()) continue;
    method.returnsValue = adapter->ReturnsValue(i);
    method.paramCount = static_cast<std::int32_t>(adapter->CountParams(i));
    // A count beyond the limit is the component's fault: the method is listed without its
    // defaults, and calling it fails.
    const std::int32_t described =
        method.paramCount <= component::kMaxParamCount ? method.paramCount : 0;
    // paramCount keeps the component's figure even when no defaults are collected.
    for (std::int32_t p = 0; p < described; ++p) {
      values::Message scratch = values::Message::object();
      method.params.push_back({p, adapter->QueryParamDefault(i, p, scratch)});
    }
    description.methods.push_back(std::move(method));
  }
}

void AddInSite::CollectProperties() {
  for (std::int32_t i = 0; i < description.nProps; ++i) {
    PropertyInfo property;
    property.number = static_cast<std::uint32_t>(i);
    adapter->QueryPropertyName(i, 0, property.names[0]);
    adapter->QueryPropertyName(i, 1, property.names[1]);
    // Both names are required, as for methods, and the number likewise stays the component's own
    // index.
    if (property.names[0].empty() || property.names[1].empty()) continue;
    property.readable = adapter->CanReadProperty(i);
    property.writable = adapter->CanWriteProperty(i);
    description.properties.push_back(std::move(property));
  }
}

}  // namespace site
