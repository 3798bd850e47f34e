// The small test libraries built from variant_component.cc. Each one is the library
// extrun_test_component_<name>, its path in the compile definition
// EXTRUN_TEST_COMPONENT_<NAME> of every target that links extrun_test_components:
//
//   caps_absent            all exports except SetPlatformCapabilities
//   caps_minus1, caps_0,   SetPlatformCapabilities answering -1, 0, 2, 3
//   caps_2, caps_3
//   no_get_class_object    no GetClassObject
//   get_class_object_zero  GetClassObject answering 0 (it logs the class name)
//   no_destroy_object      no DestroyObject (objects stay alive until the library unloads)
//   initialize_false       Initialize answers false
//   set_allocator_false    SetAllocator answers false
//   no_get_class_names     no GetClassNames
//   no_get_attach_type     no GetAttachType
//   own_separators         GetClassNames answers kOwnSeparatorClassNames
//   unload_mark            writes "loaded" and "unloaded" lines, from its load and unload code,
//                          to the file named by the environment variable
//                          EXTRUN_TEST_UNLOAD_MARK
//   counts_returns_value   "Basic" has a fourth property, kQuestions
//
// Every GetClassObject creates a "Basic" whatever the class name asked for, and logs
// "GetClassObject <name>". The libraries without a caps_ name export no
// SetPlatformCapabilities either.
#ifndef EXTRUN_TESTING_COMPONENTS_VARIANT_COMPONENT_H_
#define EXTRUN_TESTING_COMPONENTS_VARIANT_COMPONENT_H_

namespace testcomp {

inline constexpr char16_t kBasicClassNames[] = u"Basic";
inline constexpr char16_t kOwnSeparatorClassNames[] = u"Alpha; Beta;\tGamma|Delta";
inline constexpr int kBasicAttachType = 2;

// Class "Basic": version 500, extension name "Basic".
namespace basic_class {
inline constexpr long kVersion = 500;
inline constexpr int kEcho = 0;          // "Echo", 1 parameter, returns a copy of it
inline constexpr int kValue = 0;         // "Value" / "Wert", RW, any value, starts as int 0
inline constexpr int kLocale = 1;        // "Locale", R: the text ApplyLocale received
inline constexpr int kLanguageCode = 2;  // "LanguageCode", R: the text ApplyLanguageCode got
// "Questions", R, only in counts_returns_value: how often this object was asked ReturnsValue.
inline constexpr int kQuestions = 3;
}  // namespace basic_class

}  // namespace testcomp

#endif  // EXTRUN_TESTING_COMPONENTS_VARIANT_COMPONENT_H_
