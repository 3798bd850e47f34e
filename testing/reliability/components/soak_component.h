// The soak component (library extrun_reliability_soak_component): one class whose methods hand
// every value back and whose threads post events until told to stop. It keeps no log, so that a
// long run shows the host's memory and nothing of its own.
//
// Exports GetClassObject ("Soak", 0 for any other name), DestroyObject, GetClassNames
// (kClassNames) and GetAttachType.
#ifndef EXTRUN_TESTING_RELIABILITY_COMPONENTS_SOAK_COMPONENT_H_
#define EXTRUN_TESTING_RELIABILITY_COMPONENTS_SOAK_COMPONENT_H_

namespace soakcomp {

inline constexpr char16_t kClassNames[] = u"Soak";
inline constexpr char kClassName[] = "Soak";

// Methods, each listed under the same name for both aliases.
// "Echo", 1 parameter, function: returns a copy of its parameter, buffers and all.
inline constexpr int kEcho = 0;
// "Swap", 2 parameters, procedure: the two parameter records change places.
inline constexpr int kSwap = 1;
// "StartEvents", 2 parameters (threads, pause in microseconds), function: starts the threads
// and returns true. Thread i posts kEventSource, kEventMessage and the data "<i>:<j>" for
// j = 0, 1, 2 ... with the pause after each event, until StopEvents or Shutdown. Events already
// running are stopped first.
inline constexpr int kStartEvents = 2;
// "StopEvents", no parameters, function: stops and joins the threads and returns the number of
// events each posted and the host accepted, as "<n0>,<n1>,..." ("" without threads).
inline constexpr int kStopEvents = 3;
inline constexpr int kMethodCount = 4;

// The texts of every event, as the component passes them and as the platform receives them.
// Not ASCII, so that every event takes the host's text conversions.
inline constexpr char16_t kEventSource[] = u"Soak";
inline constexpr char16_t kEventMessage[] = u"Ereignis \u00e9\u20ac\U0001F600";
inline constexpr char kEventSourceUtf8[] = "Soak";
inline constexpr char kEventMessageUtf8[] = "Ereignis \u00e9\u20ac\U0001F600";

}  // namespace soakcomp

#endif  // EXTRUN_TESTING_RELIABILITY_COMPONENTS_SOAK_COMPONENT_H_
