// The classes of the benchmark's component library (extrun_bench_component) and the numbers of
// their members, shared by the library and the benchmark that drives it.
//
// The library does no work beyond what each member states: no logging, no copies, so that what
// the benchmark measures is the host.
#ifndef EXTRUN_BENCH_COMPONENTS_BENCH_CLASSES_H_
#define EXTRUN_BENCH_COMPONENTS_BENCH_CLASSES_H_

namespace bench_component {

inline constexpr char16_t kClassNames[] = u"Echo|Params|Members0|Members10|Members100|Members1999";

// Class "Echo": no properties.
inline constexpr char kEchoClass[] = "Echo";
// "Echo", 2 parameters, procedure: leaves its parameters as they came, so the reply carries
// them back unchanged.
inline constexpr int kEchoMethod = 0;
// "EchoBinary", 1 parameter, procedure: the same for one (large) value.
inline constexpr int kEchoBinaryMethod = 1;
// "PostEvents"(threads, eventsEach), function: starts `threads` threads that wait for each
// other, then each posts `eventsEach` events ("Thread<i>", "Event<j>", "<i>:<j>"); joins them
// and returns how many PostEvent calls answered true.
inline constexpr int kPostEventsMethod = 2;
// "Churn"(bytes, times), function: `times` times takes a block of `bytes` from malloc, writes a
// byte to each of its pages and frees it; returns the microseconds that took. The library
// exports the same loop as kChurnSymbol, `long (long bytes, long times)`, for a process that is
// not the host.
inline constexpr int kChurnMethod = 3;
inline constexpr char kChurnSymbol[] = "BenchChurnMicroseconds";

// Class "Params": method i is "Params<kParamCounts[i]>", a procedure with that many parameters
// and no defaults that leaves them as they came.
inline constexpr char kParamsClass[] = "Params";
inline constexpr int kParamCounts[] = {0, 1, 10, 100, 1000};

// Classes "Members<n>": n members, ceil(n / 2) methods "Method<i>" (functions without
// parameters) and floor(n / 2) read-only properties "Property<i>".
inline constexpr int kMemberCounts[] = {0, 10, 100, 1999};

}  // namespace bench_component

#endif  // EXTRUN_BENCH_COMPONENTS_BENCH_CLASSES_H_
