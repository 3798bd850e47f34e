// A component library written the way a third party writes one: C++11, nothing but the public
// headers, only the five exports visible. One class, "Sample", with two read-only properties
// holding the locale and language code it was given and one function "Echo" that answers its
// parameter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "component/component.h"

namespace {

using namespace component;

std::size_t TextLength(const char16_t* text) {
  std::size_t n = 0;
  while (text != nullptr && text[n] != 0) ++n;
  return n;
}

bool Equal(const char16_t* a, const char16_t* b) {
  std::size_t n = TextLength(a);
  return n == TextLength(b) && std::memcmp(a, b, n * sizeof(char16_t)) == 0;
}

// A fixed-capacity copy of a text handed in by the host, which keeps no pointer to it.
class TextSlot {
 public:
  TextSlot() { units[0] = 0; }
  void Assign(const char16_t* text) {
    std::size_t n = TextLength(text);
    if (n >= kCapacity) n = kCapacity - 1;
    if (n > 0) std::memcpy(units, text, n * sizeof(char16_t));
    units[n] = 0;
    length = n;
  }
  static const std::size_t kCapacity = 64;
  char16_t units[kCapacity];
  std::size_t length = 0;
};

class Sample : public ComponentObject {
 public:
  bool Initialize(IAddInDefBase* host) override {
    host_ = host;
    return true;
  }
  bool SetAllocator(IMemoryManager* memory) override {
    memory_ = memory;
    return memory != nullptr;
  }
  long QueryVersion() override { return 2000; }
  void Shutdown() override { memory_ = nullptr; }

  bool QueryExtensionName(char16_t** name) override { return CopyOut(u"SampleExt", 9, name); }

  long CountProperties() override { return 2; }
  long LookupProperty(const char16_t* name) override {
    for (long i = 0; i < 2; ++i) {
      if (Equal(name, kPropertyNames[i][0]) || Equal(name, kPropertyNames[i][1])) return i;
    }
    return -1;
  }
  const char16_t* QueryPropertyName(long number, long alias) override {
    if (number < 0 || number > 1 || alias < 0 || alias > 1) return nullptr;
    return kPropertyNames[number][alias];
  }
  bool ReadProperty(long number, Variant* out) override {
    if (number < 0 || number > 1) return false;
    const TextSlot& slot = number == 0 ? locale_ : language_;
    char16_t* text = nullptr;
    if (!CopyOut(slot.units, slot.length, &text)) return false;
    out->type = kTypeText;
    out->buffer.text = text;
    out->buffer.count = static_cast<std::uint32_t>(slot.length);
    return true;
  }
  bool WriteProperty(long, Variant*) override { return false; }
  bool CanReadProperty(long number) override { return number == 0 || number == 1; }
  bool CanWriteProperty(long) override { return false; }

  long CountMethods() override { return 1; }
  long LookupMethod(const char16_t* name) override { return Equal(name, u"Echo") ? 0 : -1; }
  const char16_t* QueryMethodName(long number, long alias) override {
    if (number != 0) return nullptr;
    return alias == 0 ? u"Echo" : u"Antwort";
  }
  long CountParams(long method) override { return method == 0 ? 1 : 0; }
  bool QueryParamDefault(long, long, Variant*) override { return false; }
  bool ReturnsValue(long method) override { return method == 0; }
  bool InvokeProcedure(long, Variant*, long) override { return false; }
  bool InvokeFunction(long method, Variant* result, Variant* params, long count) override {
    if (method != 0 || count != 1 || params[0].type != kTypeInt32) return false;
    *result = params[0];
    return true;
  }

  void ApplyLocale(const char16_t* locale) override { locale_.Assign(locale); }
  void ApplyLanguageCode(const char16_t* code) override { language_.Assign(code); }

 private:
  // Texts handed to the host come from its allocator, which adds the terminating zero unit.
  bool CopyOut(const char16_t* text, std::size_t length, char16_t** out) {
    void* block = nullptr;
    if (memory_ == nullptr || !memory_->Allocate(&block, length * sizeof(char16_t))) {
      return false;
    }
    if (length > 0) std::memcpy(block, text, length * sizeof(char16_t));
    *out = static_cast<char16_t*>(block);
    return true;
  }

  static const char16_t* const kPropertyNames[2][2];

  IAddInDefBase* host_ = nullptr;
  IMemoryManager* memory_ = nullptr;
  TextSlot locale_;
  TextSlot language_;
};

const char16_t* const Sample::kPropertyNames[2][2] = {{u"Locale", u"Gebietsschema"},
                                                      {u"Language", u"Sprache"}};

}  // namespace

#define SAMPLE_EXPORT extern "C" __attribute__((visibility("default")))

SAMPLE_EXPORT long GetClassObject(const char16_t* className, component::IComponentCore** object) {
  if (object == nullptr || !Equal(className, u"Sample")) return 0;
  *object = static_cast<component::IComponentCore*>(new Sample);
  return 1;
}

SAMPLE_EXPORT long DestroyObject(component::IComponentCore** object) {
  if (object == nullptr || *object == nullptr) return -1;
  delete static_cast<Sample*>(*object);
  *object = nullptr;
  return 0;
}

// Asks for the language code rather than the locale whenever the host offers it.
SAMPLE_EXPORT int SetPlatformCapabilities(int level) { return level >= 3 ? 3 : -1; }

SAMPLE_EXPORT const char16_t* GetClassNames() { return u"Sample|Other"; }

SAMPLE_EXPORT int GetAttachType() { return 2; }

// The definitions above must have exactly the types the host calls them through.
using namespace component;
static_assert(std::is_same<decltype(&GetClassObject), GetClassObjectFunction>::value, "");
static_assert(std::is_same<decltype(&DestroyObject), DestroyObjectFunction>::value, "");
static_assert(
    std::is_same<decltype(&SetPlatformCapabilities), SetPlatformCapabilitiesFunction>::value, "");
static_assert(std::is_same<decltype(&GetClassNames), GetClassNamesFunction>::value, "");
static_assert(std::is_same<decltype(&GetAttachType), GetAttachTypeFunction>::value, "");
