// The classes of the full test component (library extrun_test_component_full, path in
// EXTRUN_TEST_COMPONENT_FULL) and the numbers of their members, for the tests that drive it.
//
// Exports: GetClassObject (the classes below, 0 for any other name), DestroyObject,
// SetPlatformCapabilities (answers 2: Initialize, then ApplyLocale), GetClassNames
// (kFullClassNames), GetAttachType (kFullAttachType), TestLog, TestLogClear.
//
// Every class logs what the host calls (see component_kit.h): "GetClassObject <name>",
// "SetPlatformCapabilities 3", "Initialize", "ApplyLocale <text>", "ApplyLanguageCode <text>",
// "SetAllocator", "QueryExtensionName", "Shutdown", "DestroyObject", "CanReadProperty <n>",
// "CanWriteProperty <n>", "ReadProperty <n>", "WriteProperty <n> <value>", "LookupProperty
// <name>", "LookupMethod <name>", "QueryParamDefault <method> <position>", and
// "InvokeFunction <method> <count> [<param>|<param>...]" (or "InvokeProcedure ...", "null" for
// a null parameter array). Values are logged as "int:5", "uint:7", "double:2.5", "bool:true",
// "text:abc", "narrow:abc", "binary:<count>", "date:2024-01-15 10:30:05", "empty", "null".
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

// Class "Main": version 1234, extension name "FullMain". Values, names and failures. Each
// method: its alias 0 name, parameter count, and whether it is a function (F) or a procedure
// (P).
namespace main_class {
inline constexpr char16_t kName[] = u"Main";
inline constexpr long kVersion = 1234;

// "Reset", 0, P: Counter back to 0, Value back to its first value.
inline constexpr int kReset = 0;
// "DoubleFirst", 2, F: doubles an integer or double param 0 in place, returns 7.
inline constexpr int kDoubleFirst = 1;
// "WithDefaults", 3, F: params 1 and 2 default to 10 and "défaut"; returns the text of the
// params as logged ("int:1|int:10|text:défaut").
inline constexpr int kWithDefaults = 2;
// "DescribeArgs", 2, P: no defaults; only logs.
inline constexpr int kDescribeArgs = 3;
// "ChangeType", 1, P: param 0 becomes the text "geändert 😀" (a host buffer it replaces is
// released and logged as "Released <value>").
inline constexpr int kChangeType = 4;
// "Echo", 1, F: returns a copy of param 0.
inline constexpr int kEcho = 5;
// "Fail", 1, F: sets param 0 to 99 and the result to 13, answers false.
inline constexpr int kFail = 6;
// "MakeValue", 1, F: returns the value of the kind in param 0 (kMake... below).
inline constexpr int kMakeValue = 7;
// "Hidden" with an empty alias 1, 0, P.
inline constexpr int kHidden = 8;
// "Crash", 0, P: logs "Crash", then raise(SIGSEGV).
inline constexpr int kCrash = 9;
// "Abort", 0, P: logs "Abort", then abort().
inline constexpr int kAbort = 10;
// "Block", 2, F: (path, timeout in ms, default 30000). Logs "Block start", waits until the file
// `path` exists (a non-text path: never) or kUnblock runs anywhere in the process, then logs
// "Block end released" and returns true; after the timeout logs "Block end timeout" and
// returns false.
inline constexpr int kBlock = 11;
// "Unblock", 0, P: releases every blocked call of the process.
inline constexpr int kUnblock = 12;
// "NoParams", 0, F: returns 42.
inline constexpr int kNoParams = 13;
// "NegativeParams", F: its CountParams answers -1.
inline constexpr int kNegativeParams = 14;
inline constexpr int kMethodCount = 15;

// Properties: alias 0 name, R(eadable), W(ritable).
// "Counter", RW: an integer, 0 at first; writing anything else answers false.
inline constexpr int kCounter = 0;
// "Value", RW: any value, read back as a copy; "Grüße 😀" at first.
inline constexpr int kValue = 1;
// "ReadOnly", R: "fest".
inline constexpr int kReadOnly = 2;
// "WriteOnly", W.
inline constexpr int kWriteOnly = 3;
// "Locale", R: the text ApplyLocale received.
inline constexpr int kLocale = 4;
// "LanguageCode", R: the text ApplyLanguageCode received.
inline constexpr int kLanguageCode = 5;
// "HiddenProperty" with an empty alias 1, RW: an integer.
inline constexpr int kHiddenProperty = 6;
// "Failing", RW: reads (leaving a text in the record) and writes answer false.
inline constexpr int kFailing = 7;
inline constexpr int kPropertyCount = 8;

// The kinds of kMakeValue and what the host turns them into. Any other kind answers false.
inline constexpr int kMakeEmpty = 0;         // {}
inline constexpr int kMakeNull = 1;          // null
inline constexpr int kMakeInt = 2;           // -5, type 3
inline constexpr int kMakeUInt = 3;          // 4294967295, type 16
inline constexpr int kMakeIntAlt = 4;        // -1, type 19 holding 0xFFFFFFFF
inline constexpr int kMakeUIntAlt = 5;       // 7, type 20
inline constexpr int kMakeDouble = 6;        // 2.5, type 5
inline constexpr int kMakeDoubleAlt = 7;     // 1.25, type 4
inline constexpr int kMakeDate = 8;          // 2024-01-15 10:30:05
inline constexpr int kMakeNarrowText = 9;    // "abc", type 8 with count 99
inline constexpr int kMakeBool = 10;         // true, byte 2
inline constexpr int kMakeAccented = 11;     // "Grüße", 5 units
inline constexpr int kMakeNonBmp = 12;       // "a😀b", 4 units
inline constexpr int kMakeBinary = 13;       // {"binary": 00 FF 10}
inline constexpr int kMakeEmptyText = 14;    // "", count 0, pointer not from the heap
inline constexpr int kMakeReference = 15;    // type 12: not converted, result unchanged
inline constexpr int kMakeUnknown = 16;      // type 2: not converted, result unchanged
inline constexpr int kMakeInvalidText = 17;  // a lone surrogate: the host fails to convert
inline constexpr int kMakeEmptyBinary = 18;  // {"binary": empty}, count 0, pointer not heap
}  // namespace main_class

// Class "Callbacks": version 2000, extension name "FullCallbacks". Every method makes one
// call-back with its parameters, logs "<call-back> -> <answer>" and returns (or writes back)
// what the host answered. Texts come from text parameters; any other parameter (a missing one
// included: none has a default) passes a null text. Numbers come from integer, double or
// decimal text parameters, so 2^32 + 5 can travel as a double.
namespace callbacks_class {
inline constexpr char16_t kName[] = u"Callbacks";

// (code, source, description, scode) -> bool.
inline constexpr int kReportError = 0;
// (name, value, error) -> bool. Params 1 and 2 come back as the value read (the text
// "untouched" when the host left the record alone) and the error code. Logs
// "ReadValue -> <answer> <value> error <code>".
inline constexpr int kReadValue = 1;
// (name, value) -> bool.
inline constexpr int kWriteValue = 2;
// (name) -> bool.
inline constexpr int kSetProfileName = 3;
// (depth) -> bool.
inline constexpr int kSetEventQueueDepth = 4;
// () -> the depth, an integer (a double beyond 32 bits).
inline constexpr int kGetEventQueueDepth = 5;
// (source, message, data) -> bool.
inline constexpr int kPostEvent = 6;
// () procedure.
inline constexpr int kClearEventQueue = 7;
// (text) -> bool.
inline constexpr int kShowStatusText = 8;
// () procedure.
inline constexpr int kClearStatusText = 9;
// (text) -> bool, through LookupInterface(0).
inline constexpr int kShowAlert = 10;
// (text, answer) -> bool. Param 1 comes back as the answer record: true, or -1 when the host
// left it alone. Logs "AskConfirmation -> <answer> <record>".
inline constexpr int kAskConfirmation = 11;
// (kind) -> bool: whether the interface is not null.
inline constexpr int kLookupInterface = 12;
// () -> "<version>|<detail>|<application type>", or null when the host answered null.
inline constexpr int kDescribePlatform = 13;
// () -> the attach kind, -1 when the interface is missing.
inline constexpr int kQueryAttachKind = 14;
// (threads, events each) -> true. Each thread i posts events j: "Thread<i>", "Event<j>",
// "<i>:<j>". The threads run on while the object serves other calls.
inline constexpr int kStartEventThreads = 15;
// () -> the number of events answered true since the threads started; joins them first.
// Shutdown joins them as well. The library extrun_test_component_full_altered
// (EXTRUN_TEST_COMPONENT_FULL_ALTERED), the same component built to answer differently,
// answers one more.
inline constexpr int kJoinEventThreads = 16;
// (text) -> "<ShowAlert answer>|<ShowStatusText answer>", both with the same text.
inline constexpr int kAlertThenStatus = 17;
// () -> bool: ShowStatusText with a text that is not valid UTF-16.
inline constexpr int kInvalidText = 18;
// (kind) -> true: the call-back that Shutdown (kind below 10) or DestroyObject (10 plus the
// kind) then makes: 1 ShowStatusText("Bye"), 2 ShowStatusText with a text that is not valid
// UTF-16, 3 PostEvent("AtEnd", "Bye", ""), 4 PostEvent with such a text; 0 none. The answer is
// logged as "Shutdown ShowStatusText -> <answer>" (or "DestroyObject", "PostEvent").
inline constexpr int kAtEnd = 19;
// (threads, alerts each) -> "<answers of thread 0>|<answers of thread 1>|...": starts the
// threads, each calling ShowAlert("<i>:<j>") for j from 0 in turn, and joins them before it
// returns; the answers of a thread are "t" or "f" each, in its order.
inline constexpr int kHelperAlerts = 20;
// (milliseconds) -> true: leaves a thread that calls ShowStatusText("late") that long after the
// call began, whatever the object does then. JoinEventThreads joins it and counts a true answer
// among the events answered true.
inline constexpr int kLateStatus = 21;
inline constexpr int kMethodCount = 22;
}  // namespace callbacks_class

// Class "BindDepth": the Callbacks class, whose Initialize also calls SetEventQueueDepth(25)
// and logs "SetEventQueueDepth 25 -> <answer>".
namespace bind_depth_class {
inline constexpr char16_t kName[] = u"BindDepth";
inline constexpr long kDepth = 25;
}  // namespace bind_depth_class

// Classes "Members1999" (1000 methods, 999 properties) and "Members2000" (1000 and 1000):
// method i ("Method<i>") is a function without parameters returning i; property i
// ("Property<i>") is read-only and reads i. Extension name "Generated".
inline constexpr char16_t kMembers1999Name[] = u"Members1999";
inline constexpr char16_t kMembers2000Name[] = u"Members2000";

// Class "Empty": no members; QueryExtensionName answers false.
inline constexpr char16_t kEmptyName[] = u"Empty";

}  // namespace testcomp

#endif  // EXTRUN_TESTING_COMPONENTS_FULL_COMPONENT_H_
