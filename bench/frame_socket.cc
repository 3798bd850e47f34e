/*
 * Turns a byte stream into length-prefixed frames and back. Send writes straight to the socket;
 * Receive is served from a read-ahead buffer that Take empties and Fill refills, with begin and
 * end marking the unread part. Bytes of later frames stay in that buffer between calls, so a
 * socket has to be read through one FrameSocket only.
 */
#include "bench/frame_socket.h"

#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "orb/io/error.h"
#include "values/cbor_codec.h"

namespace bench {
namespace {

constexpr std::size_t kLengthSize = 4;

void SetTimeouts(int fd) {
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(kSocketTimeout.count());
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace

values::Bytes Frame(const values::Bytes& body) {
  const auto length = static_cast<std::uint32_t>(body.size());
  values::Bytes frame;
  frame.reserve(kLengthSize + body.size());
  for (int shift = 0; shift < 32; shift += 8) {
    // Lowest byte first: a body of 300 bytes gets the prefix 44, 1, 0, 0.
    frame.push_back(static_cast<std::uint8_t>(length >> shift));
  }
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

values::Bytes MessageFrame(const values::Message& message) {
  return Frame(values::EncodeCbor(message));
}

FrameSocket::FrameSocket(int descriptor) : fd(descriptor), input(new std::uint8_t[kReadAhead]) {
  SetTimeouts(fd);
}

bool FrameSocket::Send(const std::uint8_t* frame, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would end the
    // process by default.
    const ssize_t sent =
        orb::RetryOnInterrupt([&] { return ::send(fd, frame, size, MSG_NOSIGNAL); });
    if (sent < 0) return false;
    frame += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool FrameSocket::Receive(values::Bytes& body) {
  // Reads `size` bytes: first what was read ahead, then straight into `destination` while
  // more than a buffer full is missing, the rest through the read-ahead buffer.
  auto readExactly = [this](std::uint8_t* destination, std::size_t size) {
    std::size_t got = Take(destination, size);
    while (got < size) {
      // With 1000 bytes read ahead and a body of 100000, 99000 are missing and go straight into
      // the body; once fewer than 65536 are missing, Fill takes over and may read the next frames
      // too.
      if (size - got >= kReadAhead) {
        const ssize_t n =
            orb::RetryOnInterrupt([&] { return ::recv(fd, destination + got, size - got, 0); });
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
      } else {
        if (!Fill()) return false;
        got += Take(destination + got, size - got);
      }
    }
    return true;
  };
  std::uint8_t header[kLengthSize];
  if (!readExactly(header, kLengthSize)) return false;
  const std::size_t length =
      static_cast<std::size_t>(header[0]) | static_cast<std::size_t>(header[1]) << 8 |
      static_cast<std::size_t>(header[2]) << 16 | static_cast<std::size_t>(header[3]) << 24;
  body.resize(length);
  return readExactly(body.data(), length);
}

bool FrameSocket::ReceiveMessage(values::Message& message) {
  values::Bytes body;
  if (!Receive(body)) return false;
  message = values::DecodeCbor(body.data(), body.size());
  return true;
}

std::size_t FrameSocket::Take(std::uint8_t* destination, std::size_t size) {
  const std::size_t n = std::min(size, end - begin);
  if (n > 0) std::memcpy(destination, input.get() + begin, n);
  begin += n;
  return n;
}

bool FrameSocket::Fill() {
  // Discards whatever the buffer holds, so callers must have emptied it; readExactly gets here
  // only after Take ran dry.
  begin = end = 0;
  // end stays 0 when the spin met the end of the stream or an error; the blocking call then
  // reports it.
  if (spin.count() > 0 && SpinForData() && end > 0) return true;
  const ssize_t n = orb::RetryOnInterrupt([&] { return ::recv(fd, input.get(), kReadAhead, 0); });
  if (n <= 0) return false;
  end = static_cast<std::size_t>(n);
  return true;
}

bool FrameSocket::SpinForData() {
  const auto deadline = std::chrono::steady_clock::now() + spin;
  for (;;) {
    const ssize_t n =
        orb::RetryOnInterrupt([&] { return ::recv(fd, input.get(), kReadAhead, MSG_DONTWAIT); });
    if (n > 0) {
      end = static_cast<std::size_t>(n);
      return true;
    }
    // The end of the stream and errors other than "nothing yet" are left to the blocking call.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return true;
    // Checked after a try, so even a tiny spin makes one attempt.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    sched_yield();
  }
}

}  // namespace bench
