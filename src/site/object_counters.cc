/*
 * Defines the two process-wide atomics, constant-initialized to zero before dynamic
 * initialization.
 */
#include "site/object_counters.h"

namespace site {

std::atomic<std::int32_t> liveObjectCount{0};
std::atomic<std::uint64_t> nextObjectId{0};

}  // namespace site
