/*
 * Builds the abstract socket name that Connect copies into sun_path; the length is checked there,
 * not here.
 */
#include "orb/ipc/channel.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orb {

std::string SocketName(std::string_view channelName, std::uint64_t id) {
  std::string name(1, '\0');
  name.append(std::to_string(id)).append(".").append(channelName).append(".fifo");
  return name;
}

}  // namespace orb
