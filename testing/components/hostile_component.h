// The classes of the hostile test component (library extrun_test_component_hostile, path in
// EXTRUN_TEST_COMPONENT_HOSTILE): components that do what buggy or careless components do
// and that the host must survive. The numbers of their members, for the tests that drive them.
//
// Exports: GetClassObject (the classes below, 0 for any other name), DestroyObject,
// GetClassNames (kHostileClassNames), GetAttachType (2), TestLog, TestLogClear. Built a second
// time as extrun_test_component_lone_surrogate (EXTRUN_TEST_COMPONENT_LONE_SURROGATE), whose
// class list holds an unpaired surrogate.
//
// Every method is a function of the given number of parameters unless it says procedure; the
// calls are logged as in the full test component (see component_kit.h).
#ifndef EXTRUN_TESTING_COMPONENTS_HOSTILE_COMPONENT_H_
#define EXTRUN_TESTING_COMPONENTS_HOSTILE_COMPONENT_H_

namespace testcomp::hostile {

inline constexpr char16_t kHostileClassNames[] =
    u"Aliasing|Throwing|ManyParams|Late|Strict|OffThread|Exiter|Poster|Flood|StrictName";

// Records that share one buffer.
namespace aliasing {
inline constexpr char16_t kName[] = u"Aliasing";
// "CopyParam", 1: *result = params[0], the same buffer in two records.
inline constexpr int kCopyParam = 0;
// "RefParam", 1: the result is a reference record (type 12) to params[0].
inline constexpr int kRefParam = 1;
// "CopyIntoOthers", 3: params 1 and 2 and the result become copies of the record params[0]
// (the host's buffers of params 1 and 2 are released first).
inline constexpr int kCopyIntoOthers = 2;
}  // namespace aliasing

// Texts that are not valid UTF-8.
namespace throwing {
inline constexpr char16_t kName[] = u"Throwing";
// "Throw", procedure, 0: throws std::runtime_error with the text kThrownText.
inline constexpr int kThrow = 0;
// "Narrow", 0: the narrow text (type 8) kNarrowText.
inline constexpr int kNarrow = 1;
inline constexpr char kThrownText[] = "bad \xFF\xFE text";
inline constexpr char kNarrowText[] = "a\xFFz";
}  // namespace throwing

// Parameter counts far beyond any real method. Every parameter defaults to the integer 5.
namespace many_params {
inline constexpr char16_t kName[] = u"ManyParams";
inline constexpr int kFew = 0;         // "Few", 2: answers 1
inline constexpr int kMillion = 1;     // "Million", 1,000,000
inline constexpr int kTenMillion = 2;  // "TenMillion", 10,000,000
inline constexpr int kMost = 3;        // "Most", 2^31 - 1
inline constexpr long kCounts[] = {2, 1000000, 10000000, 2147483647};
}  // namespace many_params

// A thread of the component that outlives its object.
namespace late {
inline constexpr char16_t kName[] = u"Late";
// "StartLate", procedure, 0: starts a thread that waits until DestroyObject has destroyed the
// object, then calls ShowStatusText, ReadValue, GetEventQueueDepth, PostEvent, SetEventQueueDepth,
// LookupInterface(0)->ShowAlert and Allocate on what the object was handed, and writes to the
// log file only (not to TestLog) "Late answers <each answer>", e.g.
// "Late answers false false 0 false false false false".
inline constexpr int kStartLate = 0;
}  // namespace late

// Buffers that do not follow the allocator's rules; only strict mode can take them safely.
namespace strict {
inline constexpr char16_t kName[] = u"Strict";
inline constexpr int kForeign = 0;       // "Foreign", 0: a text in a static buffer
inline constexpr int kOvercount = 1;     // "Overcount", 0: a 4-byte block counted as 1000 units
inline constexpr int kUnterminated = 2;  // "Unterminated", 0: a narrow text filling its block
inline constexpr int kInside = 3;        // "Inside", 0: a text 2 bytes into a block
inline constexpr int kWell = 4;          // "Well", 0: the text "fine" in a block of its own
inline constexpr int kForeignParam = 5;  // "ForeignParam", procedure, 1: param 0 set as kForeign
// "Defaulted", 1: answers 1; the default of its parameter is the text "d" when first asked
// for (by the description), from then on a narrow text filling its block.
inline constexpr int kDefaulted = 6;
// "Put", procedure, 1: reads the type of the record after its one parameter.
inline constexpr int kPut = 7;
// Property "Unterminated" (0), read-only: a narrow text filling its block.
inline constexpr int kUnterminatedProperty = 0;
}  // namespace strict

// An extension name in a block of 5 bytes, all of them 'A': no zero unit inside the block.
namespace strict_name {
inline constexpr char16_t kName[] = u"StrictName";
}  // namespace strict_name

// Call-backs on the object channel from a thread of the component's own.
namespace off_thread {
inline constexpr char16_t kName[] = u"OffThread";
// "CallFromThread", procedure, 0: while the call runs, a thread of the component calls
// ShowStatusText, ReadValue, GetEventQueueDepth, SetEventQueueDepth, ReportError,
// LookupInterface(0)->ShowAlert and DescribePlatform, and the call logs "OffThread answers
// <each answer>", e.g. "OffThread answers true true 4 true true true set".
inline constexpr int kCallFromThread = 0;
// "CallLater", procedure, 0: 50 ms after the call has returned a thread calls ShowStatusText
// and logs "OffThread later <answer>".
inline constexpr int kCallLater = 1;
}  // namespace off_thread

// exit() inside a component while other objects raise events.
namespace exiter {
inline constexpr char16_t kName[] = u"Exiter";
// "Exit", procedure, 1: exit(param 0).
inline constexpr int kExit = 0;
}  // namespace exiter
namespace poster {
inline constexpr char16_t kName[] = u"Poster";
// "StartPosting", procedure, 0: starts two threads that post events without pause for as long
// as the process lives. They log nothing.
inline constexpr int kStartPosting = 0;
}  // namespace poster

// Events nobody reads.
namespace flood {
inline constexpr char16_t kName[] = u"Flood";
// "StartFlood", procedure, 0: starts a worker that posts events of 64 KiB until the object is
// shut down; Shutdown waits for the worker and logs "Flood stopped".
inline constexpr int kStartFlood = 0;
}  // namespace flood

}  // namespace testcomp::hostile

#endif  // EXTRUN_TESTING_COMPONENTS_HOSTILE_COMPONENT_H_
