// Checks of the fuzz targets: a failed one prints where and aborts, which libFuzzer reports as a
// crash with the input that caused it.
#ifndef EXTRUN_FUZZ_FUZZ_CHECK_H_
#define EXTRUN_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

#endif  // EXTRUN_FUZZ_FUZZ_CHECK_H_
