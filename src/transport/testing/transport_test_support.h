// Test support for the transport: frames built by hand, raw socket transfers with deadlines,
// unique names and temporary trace files.
#ifndef EXTRUN_TRANSPORT_TESTING_TRANSPORT_TEST_SUPPORT_H_
#define EXTRUN_TRANSPORT_TESTING_TRANSPORT_TEST_SUPPORT_H_

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "orb/io/testing/socket_deadline.h"
#include "values/cbor_codec.h"
#include "values/message.h"

namespace transport::testing {

// A number no other test process running at the same time uses: the pid, then a counter.
inline std::uint64_t UniqueNumber() {
  static std::atomic<std::uint32_t> counter{0};
  return static_cast<std::uint64_t>(::getpid()) * 1000 + ++counter;
}

// A path under /tmp for one test's file; removed by the destructor.
class TempPath {
 public:
  TempPath() : path("/tmp/extrun_transport_test." + std::to_string(UniqueNumber())) {
    ::unlink(path.c_str());
  }
  ~TempPath() { ::unlink(path.c_str()); }
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;

  const std::string path;
};

inline std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The lines of a text file without their newlines.
inline std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

inline values::Bytes Concat(std::initializer_list<values::Bytes> parts) {
  values::Bytes all;
  for (const values::Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The 4 length bytes (little-endian) of a frame with `length` body bytes.
inline values::Bytes LengthPrefix(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

inline values::Bytes Frame(const values::Bytes& body) {
  return Concat({LengthPrefix(static_cast<std::uint32_t>(body.size())), body});
}

inline values::Bytes FrameOf(const values::Message& message) {
  return Frame(values::EncodeCbor(message));
}

inline bool WriteAll(int fd, const values::Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// Exactly `size` bytes from `fd`, or fewer when the stream ends or the deadline passes.
inline values::Bytes ReadBytes(int fd, std::size_t size) {
  values::Bytes bytes(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = ::read(fd, bytes.data() + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  bytes.resize(done);
  return bytes;
}

// Whether `fd` has nothing to read right now.
inline bool NothingPending(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 0;
}

}  // namespace transport::testing

#endif  // EXTRUN_TRANSPORT_TESTING_TRANSPORT_TEST_SUPPORT_H_
