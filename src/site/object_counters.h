// Process-wide counters of hosted objects.
#ifndef EXTRUN_SITE_OBJECT_COUNTERS_H_
#define EXTRUN_SITE_OBJECT_COUNTERS_H_

#include <atomic>
#include <cstdint>

namespace site {

// Number of AddInSite objects that exist, attaching ones included. Changed by AddInSite's
// constructor and destructor; the control loop reads it.
extern std::atomic<std::int32_t> liveObjectCount;

// Source of the "cls_id" of every object: ids 1, 2, 3 ... in creation order, never reused.
extern std::atomic<std::uint64_t> nextObjectId;

}  // namespace site

#endif  // EXTRUN_SITE_OBJECT_COUNTERS_H_
