// Loads the sample component library, built from the public headers alone, and drives it the
// way the host does: exports by name, interfaces at offsets 0, 8, 16 and 24 of the object
// pointer, buffers from the host's allocator.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "component/component.h"

namespace {

using namespace component;

struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// Blocks come from calloc and go back through free, which is why the tests may also hand a buffer
// from it straight to std::free.
class HeapMemory : public IMemoryManager {
 public:
  // The two extra zeroed bytes form a terminating char16_t behind the requested size: the 9 units
  // of "SampleExt" ask for 18 bytes and get 20, the last two zero. A request for 0 bytes still
  // asks for a block, one that holds an empty text.
  bool Allocate(void** block, unsigned long size) override {
    if (block == nullptr) return false;
    *block = std::calloc(size + 2, 1);
    return *block != nullptr;
  }
  void Deallocate(void** block) override {
    if (block != nullptr) std::free(*block);
  }
};

// Moves the pointer by raw bytes, because the other interfaces are separate bases unrelated to
// IComponentCore. The object must begin with its IComponentCore part; each interface ahead of the
// wanted one takes one 8-byte table pointer, so the third sits at 2 * 8 = 16.
template <typename Interface>
Interface* At(IComponentCore* object, std::size_t offset) {
  return reinterpret_cast<Interface*>(reinterpret_cast<char*>(object) + offset);
}

template <typename Function>
Function Find(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

class ComponentLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the library's function references here, so an undefined symbol fails the
    // load and not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // afterwards.
    library.reset(dlopen(EXTRUN_ABI_SAMPLE_COMPONENT, RTLD_NOW | RTLD_LOCAL));
    ASSERT_NE(library, nullptr) << dlerror();
  }

  LibraryHandle library;
  HeapMemory memory;
};

TEST_F(ComponentLibraryTest, ExportsTheFiveFunctionsOnly) {
  EXPECT_NE(dlsym(library.get(), kGetClassObjectSymbol), nullptr);
  EXPECT_NE(dlsym(library.get(), kSetPlatformCapabilitiesSymbol), nullptr);
  EXPECT_NE(dlsym(library.get(), kDestroyObjectSymbol), nullptr);
  EXPECT_NE(dlsym(library.get(), kGetClassNamesSymbol), nullptr);
  EXPECT_NE(dlsym(library.get(), kGetAttachTypeSymbol), nullptr);
  // Hidden visibility keeps the component's own symbols out of the host's way.
  EXPECT_EQ(dlsym(library.get(), "_ZTVN12_GLOBAL__N_16SampleE"), nullptr);

  auto classNames = Find<GetClassNamesFunction>(library.get(), kGetClassNamesSymbol);
  EXPECT_EQ(std::u16string(classNames()), u"Sample|Other");
  EXPECT_EQ(Find<GetAttachTypeFunction>(library.get(), kGetAttachTypeSymbol)(), 2);
}

TEST_F(ComponentLibraryTest, BindsCallsAndDestroysAnObject) {
  auto getClassObject = Find<GetClassObjectFunction>(library.get(), kGetClassObjectSymbol);
  auto capabilities =
      Find<SetPlatformCapabilitiesFunction>(library.get(), kSetPlatformCapabilitiesSymbol);
  auto destroy = Find<DestroyObjectFunction>(library.get(), kDestroyObjectSymbol);

  IComponentCore* object = nullptr;
  EXPECT_EQ(getClassObject(u"Missing", &object), 0);
  EXPECT_EQ(object, nullptr);
  ASSERT_NE(getClassObject(u"Sample", &object), 0);
  ASSERT_NE(object, nullptr);

  auto* members = At<IComponentMembers>(object, 8);
  auto* locale = At<IComponentLocale>(object, 16);
  auto* language = At<IComponentLanguage>(object, 24);

  EXPECT_EQ(capabilities(kHostCapabilities), 3);
  EXPECT_TRUE(object->Initialize(nullptr));
  language->ApplyLanguageCode(u"de");
  locale->ApplyLocale(u"de_CH");
  // Must precede the reads below: the sample copies the extension name and the property values
  // into blocks from this allocator and answers false without one. The locale and language can
  // come earlier, as they go into fixed arrays inside the object.
  EXPECT_TRUE(object->SetAllocator(&memory));
  EXPECT_EQ(object->QueryVersion(), 2000);

  char16_t* extension = nullptr;
  ASSERT_TRUE(members->QueryExtensionName(&extension));
  EXPECT_EQ(std::u16string(extension), u"SampleExt");
  void* block = extension;
  memory.Deallocate(&block);

  EXPECT_EQ(members->CountProperties(), 2);
  EXPECT_EQ(members->LookupProperty(u"Sprache"), 1);
  // Property names point into a static table in the library, so unlike the extension name this
  // text must not be freed.
  EXPECT_EQ(std::u16string(members->QueryPropertyName(0, 1)), u"Gebietsschema");
  Variant value;
  std::memset(&value, 0, sizeof(value));
  ASSERT_TRUE(members->ReadProperty(0, &value));
  EXPECT_EQ(value.type, kTypeText);
  EXPECT_EQ(std::u16string(value.buffer.text, value.buffer.count), u"de_CH");
  std::free(value.buffer.pointer);
  std::memset(&value, 0, sizeof(value));
  ASSERT_TRUE(members->ReadProperty(1, &value));
  EXPECT_EQ(std::u16string(value.buffer.text, value.buffer.count), u"de");
  std::free(value.buffer.pointer);

  EXPECT_EQ(members->LookupMethod(u"Echo"), 0);
  ASSERT_TRUE(members->ReturnsValue(0));
  ASSERT_EQ(members->CountParams(0), 1);
  Variant param;
  Variant result;
  std::memset(&param, 0, sizeof(param));
  std::memset(&result, 0, sizeof(result));
  // The sample's Echo accepts this type alone; with another one InvokeFunction returns false.
  param.type = kTypeInt32;
  param.int32Value = -42;
  ASSERT_TRUE(members->InvokeFunction(0, &result, &param, 1));
  EXPECT_EQ(result.type, kTypeInt32);
  EXPECT_EQ(result.int32Value, -42);

  object->Shutdown();
  // Has to run before the fixture closes the library, since the object's destructor and virtual
  // tables live there. The pointers members, locale and language lead into the object and are dead
  // from here on.
  destroy(&object);
  EXPECT_EQ(object, nullptr);
}

}  // namespace
