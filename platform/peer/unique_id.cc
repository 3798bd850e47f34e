/*
 * Packs a 15-bit salt, 24 bits of process id and a 24-bit call counter into one number.
 */
#include "peer/unique_id.h"

#include <unistd.h>

#include <atomic>
#include <random>

namespace peer {
namespace {

std::uint64_t ProcessSalt() {
  std::random_device source;
  return source() & 0x7FFF;
}

}  // namespace

std::uint64_t UniqueId() {
  static const std::uint64_t salt = ProcessSalt();
  static std::atomic<std::uint32_t> counter{0};
  const std::uint64_t pid = static_cast<std::uint64_t>(::getpid()) & 0xFFFFFF;
  const std::uint64_t count = counter.fetch_add(1) & 0xFFFFFF;
  // Salt 1, pid 2 and count 3 give 0x0001000002000003.
  return (salt << 48) | (pid << 24) | count;
}

}  // namespace peer
