// The five functions the host looks up in the library. They are the only symbols the library
// exports (exports.map); SAMPLE_EXPORT keeps them visible under the hidden default as well.
#include <new>
#include <type_traits>

#include "component/component.h"
#include "component/text_helpers.h"
#include "counter.h"
#include "greeter.h"

#define SAMPLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The classes of this library, in the order of the class list.
struct ClassEntry {
  const char16_t* name;
  sample::SampleObject* (*create)();
};

template <typename Class>
sample::SampleObject* Create() {
  return new (std::nothrow) Class;
}

const ClassEntry kClasses[] = {
    {sample::Greeter::kClassName, &Create<sample::Greeter>},
    {sample::Counter::kClassName, &Create<sample::Counter>},
};

// The host's capability level that asks for IComponentLanguage instead of IComponentLocale.
const int kLanguageCodeLevel = 3;

// Passed on to the platform with the class list; the host itself gives it no meaning.
const int kAttachType = 2;

}  // namespace

// Creates an object of the named class. The host hands back the IComponentCore base to
// DestroyObject, and finds the other three interfaces at fixed offsets from it.
SAMPLE_EXPORT long GetClassObject(const char16_t* className, component::IComponentCore** object) {
  if (object == nullptr) return 0;
  for (const ClassEntry& entry : kClasses) {
    if (component::EqualNames(className, entry.name)) {
      sample::SampleObject* created = entry.create();
      if (created == nullptr) return 0;
      *object = static_cast<component::IComponentCore*>(created);
      return 1;
    }
  }
  return 0;
}

// Called after Shutdown. The pointer is the one GetClassObject stored.
SAMPLE_EXPORT long DestroyObject(component::IComponentCore** object) {
  if (object == nullptr || *object == nullptr) return -1;
  delete static_cast<sample::SampleObject*>(*object);
  *object = nullptr;
  return 0;
}

// Answering a level (rather than -1) has the host call Initialize, which hands over the
// call-back interface; a level above 2 has it apply the language code instead of the locale.
SAMPLE_EXPORT int SetPlatformCapabilities(int capabilities) {
  return capabilities >= kLanguageCodeLevel ? kLanguageCodeLevel : 2;
}

// The class names, separated by '|'. The text stays valid while the library is loaded.
SAMPLE_EXPORT const char16_t* GetClassNames() { return u"Greeter|Counter"; }

SAMPLE_EXPORT int GetAttachType() { return kAttachType; }

// The definitions must have exactly the types the host calls them through.
static_assert(std::is_same<decltype(&GetClassObject), component::GetClassObjectFunction>::value,
              "GetClassObject");
static_assert(std::is_same<decltype(&DestroyObject), component::DestroyObjectFunction>::value,
              "DestroyObject");
static_assert(std::is_same<decltype(&SetPlatformCapabilities),
                           component::SetPlatformCapabilitiesFunction>::value,
              "SetPlatformCapabilities");
static_assert(std::is_same<decltype(&GetClassNames), component::GetClassNamesFunction>::value,
              "GetClassNames");
static_assert(std::is_same<decltype(&GetAttachType), component::GetAttachTypeFunction>::value,
              "GetAttachType");
