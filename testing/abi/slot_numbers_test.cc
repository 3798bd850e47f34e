// Proves the virtual slot of every interface operation from the compiled member pointers, so a
// reordered, missing or non-virtual declaration in the headers fails here. The expected slots
// are written out independently of the headers.
//
// Under the Itanium C++ ABI a pointer to a virtual member function is two words {ptr, adj}.
// On x86-64 ptr holds the slot's byte offset in the table plus 1; on ARM ptr holds the byte
// offset and bit 0 of adj marks the pointer as virtual.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "component/component.h"

namespace {

using namespace component;

constexpr long kNotVirtual = -1;

struct MemberPointerWords {
  std::ptrdiff_t ptr;
  std::ptrdiff_t adj;
};

// The explicit Signature makes each row also check the operation's exact parameter and result
// types.
template <typename Signature, typename Class>
long SlotOf(Signature Class::*member) {
  static_assert(sizeof(member) == sizeof(MemberPointerWords), "Itanium member pointer");
  MemberPointerWords words;
  std::memcpy(&words, &member, sizeof(words));
  constexpr std::ptrdiff_t kEntry = sizeof(void*);
#if defined(__aarch64__) || defined(__arm__)
  if ((words.adj & 1) == 0) return kNotVirtual;
  return words.ptr / kEntry;
#else
  if ((words.ptr & 1) == 0) return kNotVirtual;
  return (words.ptr - 1) / kEntry;
#endif
}

struct SlotRow {
  std::string name;
  long actual;
  long expected;
};

void ExpectSlots(const std::vector<SlotRow>& rows) {
  for (const SlotRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.actual, row.expected);
  }
}

TEST(SlotNumbersTest, ComponentCore) {
  ExpectSlots({
      {"Initialize", SlotOf<bool(IAddInDefBase*)>(&IComponentCore::Initialize), 2},
      {"SetAllocator", SlotOf<bool(IMemoryManager*)>(&IComponentCore::SetAllocator), 3},
      {"QueryVersion", SlotOf<long()>(&IComponentCore::QueryVersion), 4},
      {"Shutdown", SlotOf<void()>(&IComponentCore::Shutdown), 5},
  });
}

TEST(SlotNumbersTest, ComponentMembers) {
  using M = IComponentMembers;
  ExpectSlots({
      {"QueryExtensionName", SlotOf<bool(char16_t**)>(&M::QueryExtensionName), 2},
      {"CountProperties", SlotOf<long()>(&M::CountProperties), 3},
      {"LookupProperty", SlotOf<long(const char16_t*)>(&M::LookupProperty), 4},
      {"QueryPropertyName", SlotOf<const char16_t*(long, long)>(&M::QueryPropertyName), 5},
      {"ReadProperty", SlotOf<bool(long, Variant*)>(&M::ReadProperty), 6},
      {"WriteProperty", SlotOf<bool(long, Variant*)>(&M::WriteProperty), 7},
      {"CanReadProperty", SlotOf<bool(long)>(&M::CanReadProperty), 8},
      {"CanWriteProperty", SlotOf<bool(long)>(&M::CanWriteProperty), 9},
      {"CountMethods", SlotOf<long()>(&M::CountMethods), 10},
      {"LookupMethod", SlotOf<long(const char16_t*)>(&M::LookupMethod), 11},
      {"QueryMethodName", SlotOf<const char16_t*(long, long)>(&M::QueryMethodName), 12},
      {"CountParams", SlotOf<long(long)>(&M::CountParams), 13},
      {"QueryParamDefault", SlotOf<bool(long, long, Variant*)>(&M::QueryParamDefault), 14},
      {"ReturnsValue", SlotOf<bool(long)>(&M::ReturnsValue), 15},
      {"InvokeProcedure", SlotOf<bool(long, Variant*, long)>(&M::InvokeProcedure), 16},
      {"InvokeFunction", SlotOf<bool(long, Variant*, Variant*, long)>(&M::InvokeFunction), 17},
  });
}

TEST(SlotNumbersTest, ComponentLocaleAndLanguage) {
  ExpectSlots({
      {"ApplyLocale", SlotOf<void(const char16_t*)>(&IComponentLocale::ApplyLocale), 2},
      {"ApplyLanguageCode", SlotOf<void(const char16_t*)>(&IComponentLanguage::ApplyLanguageCode),
       2},
  });
}

TEST(SlotNumbersTest, AddInDefBaseEx) {
  // Taken through the derived interface: the component holds an IAddInDefBaseEx.
  using B = IAddInDefBaseEx;
  using Text = const char16_t*;
  ExpectSlots({
      {"ReportError", SlotOf<bool(unsigned short, Text, Text, long)>(&B::ReportError), 2},
      {"ReadValue", SlotOf<bool(Text, Variant*, long*)>(&B::ReadValue), 3},
      {"WriteValue", SlotOf<bool(Text, Variant*)>(&B::WriteValue), 4},
      {"SetProfileName", SlotOf<bool(Text)>(&B::SetProfileName), 5},
      {"SetEventQueueDepth", SlotOf<bool(long)>(&B::SetEventQueueDepth), 6},
      {"GetEventQueueDepth", SlotOf<long()>(&B::GetEventQueueDepth), 7},
      {"PostEvent", SlotOf<bool(Text, Text, Text)>(&B::PostEvent), 8},
      {"ClearEventQueue", SlotOf<void()>(&B::ClearEventQueue), 9},
      {"ShowStatusText", SlotOf<bool(Text)>(&B::ShowStatusText), 10},
      {"ClearStatusText", SlotOf<void()>(&B::ClearStatusText), 11},
      {"LookupInterface", SlotOf<IInterface*(int)>(&B::LookupInterface), 12},
  });
  static_assert(std::is_base_of<IAddInDefBase, IAddInDefBaseEx>::value, "continues the base");
}

TEST(SlotNumbersTest, MemoryManager) {
  ExpectSlots({
      {"Allocate", SlotOf<bool(void**, unsigned long)>(&IMemoryManager::Allocate), 2},
      {"Deallocate", SlotOf<void(void**)>(&IMemoryManager::Deallocate), 3},
  });
}

TEST(SlotNumbersTest, InterfacesFoundByKindHaveNoDestructorSlots) {
  ExpectSlots({
      {"AskConfirmation", SlotOf<bool(const char16_t*, Variant*)>(&IMsgBoxN::AskConfirmation), 0},
      {"ShowAlert", SlotOf<bool(const char16_t*)>(&IMsgBoxN::ShowAlert), 1},
      {"DescribePlatform", SlotOf<const PlatformDescription*()>(&IPlatformInfoN::DescribePlatform),
       0},
      {"QueryAttachKind", SlotOf<int()>(&IAttachedInfoN::QueryAttachKind), 0},
  });
}

// The only virtual functions in front of the first operation at slot 2 must be the destructor
// pair; the interfaces found by kind must have none, and IInterface no table at all.
TEST(SlotNumbersTest, DestructorEntries) {
  static_assert(std::has_virtual_destructor<IComponentCore>::value, "");
  static_assert(std::has_virtual_destructor<IComponentMembers>::value, "");
  static_assert(std::has_virtual_destructor<IComponentLocale>::value, "");
  static_assert(std::has_virtual_destructor<IComponentLanguage>::value, "");
  static_assert(std::has_virtual_destructor<IAddInDefBase>::value, "");
  static_assert(std::has_virtual_destructor<IMemoryManager>::value, "");
  static_assert(!std::has_virtual_destructor<IMsgBoxN>::value, "");
  static_assert(!std::has_virtual_destructor<IPlatformInfoN>::value, "");
  static_assert(!std::has_virtual_destructor<IAttachedInfoN>::value, "");
  static_assert(!std::is_polymorphic<IInterface>::value && std::is_empty<IInterface>::value, "");
  static_assert(std::is_base_of<IInterface, IMsgBoxN>::value, "");
  static_assert(std::is_base_of<IInterface, IPlatformInfoN>::value, "");
  static_assert(std::is_base_of<IInterface, IAttachedInfoN>::value, "");
  // One table pointer and no data in each interface.
  EXPECT_EQ(sizeof(IComponentCore), 8u);
  EXPECT_EQ(sizeof(IComponentMembers), 8u);
  EXPECT_EQ(sizeof(IAddInDefBaseEx), 8u);
  EXPECT_EQ(sizeof(IMsgBoxN), 8u);
  EXPECT_EQ(sizeof(ComponentObject), 32u);
}

TEST(SlotNumbersTest, LookupKindsAndExportNames) {
  EXPECT_EQ(kInterfaceMsgBox, 0);
  EXPECT_EQ(kInterfacePlatformInfo, 1);
  EXPECT_EQ(kInterfaceAttachedInfo, 2);
  EXPECT_EQ(kHostCapabilities, 3);
  EXPECT_STREQ(kGetClassObjectSymbol, "GetClassObject");
  EXPECT_STREQ(kSetPlatformCapabilitiesSymbol, "SetPlatformCapabilities");
  EXPECT_STREQ(kDestroyObjectSymbol, "DestroyObject");
  EXPECT_STREQ(kGetClassNamesSymbol, "GetClassNames");
  EXPECT_STREQ(kGetAttachTypeSymbol, "GetAttachType");
  static_assert(
      std::is_same<GetClassObjectFunction, long (*)(const char16_t*, IComponentCore**)>::value, "");
  static_assert(std::is_same<SetPlatformCapabilitiesFunction, int (*)(int)>::value, "");
  static_assert(std::is_same<DestroyObjectFunction, long (*)(IComponentCore**)>::value, "");
  static_assert(std::is_same<GetClassNamesFunction, const char16_t* (*)()>::value, "");
  static_assert(std::is_same<GetAttachTypeFunction, int (*)()>::value, "");
}

}  // namespace
