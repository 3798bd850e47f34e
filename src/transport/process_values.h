// The process-wide values that every layer above the transport reads.
//
// The host id is set once at start-up, before any channel exists, and only read afterwards. The
// platform values come with the init message: the control loop writes them, object threads read
// them at any time, so they are copied out whole under a lock.
#ifndef EXTRUN_TRANSPORT_PROCESS_VALUES_H_
#define EXTRUN_TRANSPORT_PROCESS_VALUES_H_

#include <cstdint>
#include <string>

namespace transport {

// The number from the command line that goes into every socket name of this process.
void SetHostId(std::uint64_t id);
std::uint64_t HostId();

// What the platform said about itself in its init message.
struct PlatformValues {
  std::string version;
  std::int32_t appType = 0;
};

// A consistent copy of the current platform values; safe on any thread.
PlatformValues CurrentPlatformValues();

// Replaces the platform values; called by the control loop only.
void SetPlatformValues(PlatformValues values);

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_PROCESS_VALUES_H_
