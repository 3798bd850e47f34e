// The classes of the full test component (library extrun_test_component_full) and the numbers
// of their members, for the tests that drive it.
//
// Exports: GetClassObject (the classes below, 0 for any other name), DestroyObject,
// SetPlatformCapabilities (answers 2: Initialize, then ApplyLocale), GetClassNames
// (kFullClassNames), GetAttachType (2), TestLog, TestLogClear.
//
// Alias 1 names: German words for Main ("Zurücksetzen", ...; empty for kHidden and
// kHiddenProperty), "cb" and the alias 0 name for Callbacks, "Methode<i>" / "Eigenschaft<i>"
// for the generated classes.
#ifndef EXTRUN_TESTING_COMPONENTS_FULL_COMPONENT_H_
#define EXTRUN_TESTING_COMPONENTS_FULL_COMPONENT_H_

namespace testcomp {

inline constexpr char16_t kFullClassNames[] =
    u"Main|Callbacks|BindDepth|Members1999|Members2000|Empty";
inline constexpr long kFullAttachType = 2;

// Class "Main": version 1234, extension name "FullMain". Values, names and failures.
namespace main_class {
inline constexpr char16_t kName[] = u"Main";
inline constexpr long kVersion = 1234;
// Methods: name (alias 0), parameters, F(unction) or P(rocedure).
inline constexpr int kReset = 0;          // "Reset", 0, P: Counter 0, Value back to its start
inline constexpr int kDoubleFirst = 1;    // "DoubleFirst", 2, F: doubles an int or double param
                                          // 0 in place, returns int 7
inline constexpr int kWithDefaults = 2;   // "WithDefaults", 3, F: defaults 10 and "défaut" for
                                          // params 1 and 2; returns the text "int:1|int:10|..."
inline constexpr int kDescribeArgs = 3;   // "DescribeArgs", 2, P: no defaults; only logs
inline constexpr int kChangeType = 4;     // "ChangeType", 1, P: param 0 becomes "geändert 😀"
inline constexpr int kEcho = 5;           // "Echo", 1, F: returns a copy of param 0
inline constexpr int kFail = 6;           // "Fail", 1, F: param 0 = 99, result 13, answers false
inline constexpr int kMakeValue = 7;      // "MakeValue", 1, F: returns the value of kind param 0
inline constexpr int kHidden = 8;         // "Hidden" / "", 0, P
inline constexpr int kCrash = 9;          // "Crash", 0, P: raise(SIGSEGV)
inline constexpr int kAbort = 10;         // "Abort", 0, P: abort()
inline constexpr int kBlock = 11;         // "Block", 2, F: (path, timeout ms = 30000) logs
                                          // "Block start", waits until the file `path` exists
                                          // or kUnblock runs in the process; returns true, or
                                          // false after the timeout; logs "Block end ..."
inline constexpr int kUnblock = 12;       // "Unblock", 0, P: releases every blocked call
inline constexpr int kNoParams = 13;      // "NoParams", 0, F: returns 42
inline constexpr int kNegativeParams = 14;  // "NegativeParams", F: CountParams answers -1
inline constexpr int kMethodCount = 15;

// Properties: name (alias 0), R(eadable) / W(ritable).
inline constexpr int kCounter = 0;         // "Counter", RW: int, starts at 0; writes of a
                                           // non-integer answer false
inline constexpr int kValue = 1;           // "Value", RW: any value, read back as a copy;
                                           // starts as "Grüße 😀"
inline constexpr int kReadOnly = 2;        // "ReadOnly", R: "fest"
inline constexpr int kWriteOnly = 3;       // "WriteOnly", W
inline constexpr int kLocale = 4;          // "Locale", R: the text ApplyLocale received
inline constexpr int kLanguageCode = 5;    // "LanguageCode", R: the text ApplyLanguageCode got
inline constexpr int kHiddenProperty = 6;  // "HiddenProperty" / "", RW: int
inline constexpr int kFailing = 7;         // "Failing", RW: reads and writes answer false
inline constexpr int kPropertyCount = 8;

// kMakeValue kinds and what the host turns them into.
inline constexpr int kMakeEmpty = 0;          // {}
inline constexpr int kMakeNull = 1;           // null
inline constexpr int kMakeInt = 2;            // -5 (type 3)
inline constexpr int kMakeUInt = 3;           // 4294967295 (type 16)
inline constexpr int kMakeIntAlt = 4;         // -1 (type 19 holding 0xFFFFFFFF)
inline constexpr int kMakeUIntAlt = 5;        // 7 (type 20)
inline constexpr int kMakeDouble = 6;         // 2.5 (type 5)
inline constexpr int kMakeDoubleAlt = 7;      // 1.25 (type 4)
inline constexpr int kMakeDate = 8;           // 2024-01-15 10:30:05
inline constexpr int kMakeNarrowText = 9;     // "abc" (type 8, count 99)
inline constexpr int kMakeBool = 10;          // true (byte 2)
inline constexpr int kMakeAccented = 11;      // "Grüße" (5 units)
inline constexpr int kMakeNonBmp = 12;        // "a😀b" (4 units)
inline constexpr int kMakeBinary = 13;        // {"binary": 00 FF 10}
inline constexpr int kMakeEmptyText = 14;     // "" (count 0, pointer not from the heap)
inline constexpr int kMakeReference = 15;     // type 12: no conversion, result unchanged
inline constexpr int kMakeUnknown = 16;       // type 2: no conversion, result unchanged
inline constexpr int kMakeInvalidText = 17;   // a lone surrogate: the host fails to convert
inline constexpr int kMakeEmptyBinary = 18;   // {"binary": ""} (count 0, pointer not heap)
// Any other kind: the method answers false.
}  // namespace main_class

// Class "Callbacks": version 2000, extension name "FullCallbacks". Every method makes one
// call-back with its parameters and returns (or writes back) what the host answered; each logs
// "<call-back> -> <answer>". Texts come from text parameters; any other parameter (a missing
// one included: none has a default) passes a null text. Numbers come from integer, double or
// decimal text parameters, so 2^32 + 5 can travel as a double.
namespace callbacks_class {
inline constexpr char16_t kName[] = u"Callbacks";
inline constexpr int kReportError = 0;        // (code, source, description, scode) -> bool
inline constexpr int kReadValue = 1;          // (name, value, error) -> bool; params 1 and 2
                                              // come back as the value read ("untouched" when
                                              // the host left the record) and the error code
inline constexpr int kWriteValue = 2;         // (name, value) -> bool
inline constexpr int kSetProfileName = 3;     // (name) -> bool
inline constexpr int kSetEventQueueDepth = 4; // (depth) -> bool
inline constexpr int kGetEventQueueDepth = 5; // () -> int (a double beyond 32 bits)
inline constexpr int kPostEvent = 6;          // (source, message, data) -> bool
inline constexpr int kClearEventQueue = 7;    // () procedure
inline constexpr int kShowStatusText = 8;     // (text) -> bool
inline constexpr int kClearStatusText = 9;    // () procedure
inline constexpr int kShowAlert = 10;         // (text) -> bool, through LookupInterface(0)
inline constexpr int kAskConfirmation = 11;   // (text, answer) -> bool; param 1 comes back as
                                              // the answer record (int -1 when untouched)
inline constexpr int kLookupInterface = 12;   // (kind) -> bool: non-null
inline constexpr int kDescribePlatform = 13;  // () -> "version|detail|appType", null for null
inline constexpr int kQueryAttachKind = 14;   // () -> int
inline constexpr int kStartEventThreads = 15; // (threads, events each) -> true; the threads
                                              // post "Thread<i>", "Event<j>", "<i>:<j>"
inline constexpr int kJoinEventThreads = 16;  // () -> int: events answered true, since start
inline constexpr int kAlertThenStatus = 17;   // (text) -> "<ShowAlert>|<ShowStatusText>"
inline constexpr int kInvalidText = 18;       // () -> bool: ShowStatusText of a lone surrogate
inline constexpr int kMethodCount = 19;
}  // namespace callbacks_class

// Class "BindDepth": the Callbacks class whose Initialize calls SetEventQueueDepth(25) and logs
// "SetEventQueueDepth 25 -> <answer>".
namespace bind_depth_class {
inline constexpr char16_t kName[] = u"BindDepth";
inline constexpr long kDepth = 25;
}  // namespace bind_depth_class

// Classes "Members1999" (1000 methods, 999 properties) and "Members2000" (1000 and 1000):
// method i ("Method<i>") is a function without parameters returning i; property i
// ("Property<i>") is read-only and reads i.
inline constexpr char16_t kMembers1999Name[] = u"Members1999";
inline constexpr char16_t kMembers2000Name[] = u"Members2000";

// Class "Empty": no members; QueryExtensionName answers false.
inline constexpr char16_t kEmptyName[] = u"Empty";

}  // namespace testcomp

#endif  // EXTRUN_TESTING_COMPONENTS_FULL_COMPONENT_H_
