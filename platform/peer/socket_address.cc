/*
 * Builds the name text of a channel and wraps it in an abstract Unix socket address.
 */
#include "peer/socket_address.h"

#include <cstring>
#include <stdexcept>

namespace peer {

std::string SocketNameText(std::string_view channelName, std::uint64_t id) {
  std::string text = std::to_string(id);
  text += '.';
  text += channelName;
  text += ".fifo";
  return text;
}

sockaddr_un AbstractAddress(std::string_view channelName, std::uint64_t id) {
  const std::string text = SocketNameText(channelName, id);
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  // Checked before the copy: 107 bytes just fit behind the leading zero, 108 throw.
  if (text.size() > sizeof address.sun_path - 1) {
    throw std::length_error("socket name too long: " + text);
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, text.data(), text.size());
  return address;
}

}  // namespace peer
