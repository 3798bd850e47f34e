/*
 * Moves length-prefixed frames over one stream socket. Going out, WriteMessage encodes, WriteFrame
 * puts the length in front and WriteRaw sends until nothing is left. Coming in, Receive appends
 * whatever has arrived to pending_, WaitForFrame repeats that until pending_ begins with a whole
 * frame, and ReadFrame cuts that frame off. Between reads pending_ must therefore start at a
 * length field, so nothing else may take bytes from its front.
 */
#include "peer/connection.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <limits>

#include "orb/io/error.h"
#include "peer/chunks.h"
#include "peer/wait_readable.h"
#include "values/cbor_codec.h"

namespace peer {
namespace {

constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kReceiveSize = 64 * 1024;

// Needs at least 4 bytes. The bytes 0x2C, 0x01, 0, 0 give 44 + 256 = 300.
std::size_t AnnouncedLength(const values::Bytes& bytes) {
  return static_cast<std::size_t>(bytes[0]) | static_cast<std::size_t>(bytes[1]) << 8 |
         static_cast<std::size_t>(bytes[2]) << 16 | static_cast<std::size_t>(bytes[3]) << 24;
}

}  // namespace

Connection::Connection(orb::UniqueFd socket) : socket_(std::move(socket)) {
  // Whole seconds only: a kWriteTimeout below one second would become 0, which the socket option
  // takes as no limit.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kWriteTimeout);
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(seconds.count());
  // On a descriptor that is not a socket this fails, and writes keep blocking.
  ::setsockopt(socket_.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool Connection::WriteMessage(const values::Message& message) {
  return WriteFrame(values::EncodeCbor(message));
}

bool Connection::WriteFrame(std::span<const std::uint8_t> body) {
  if (body.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  const auto length = static_cast<std::uint32_t>(body.size());
  values::Bytes frame{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                      static_cast<std::uint8_t>(length >> 16),
                      static_cast<std::uint8_t>(length >> 24)};
  frame.insert(frame.end(), body.begin(), body.end());
  return WriteRaw(frame);
}

bool Connection::WriteRaw(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // One call may take only part of the bytes, and the write timeout applies to each call, not to
    // the whole write. After a failure the peer may have been sent part of a frame.
    const ssize_t sent = orb::RetryOnInterrupt(
        [&] { return ::send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    if (sent < 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return true;
}

bool Connection::WriteChunks(std::string_view messageJsonText, std::size_t pieces,
                             std::uint32_t startNum, std::optional<std::uint32_t> count) {
  for (const values::Message& frame : ChunkFrames(messageJsonText, pieces, startNum, count)) {
    if (!WriteMessage(frame)) return false;
  }
  return true;
}

std::optional<values::Bytes> Connection::ReadFrame(Duration timeout) {
  if (!WaitForFrame(Clock::now() + timeout)) return std::nullopt;
  const std::size_t end = kLengthSize + AnnouncedLength(pending_);
  values::Bytes body(pending_.begin() + kLengthSize, pending_.begin() + end);
  pending_.erase(pending_.begin(), pending_.begin() + end);
  return body;
}

std::optional<values::Message> Connection::ReadMessage(Duration timeout) {
  // The frame has left pending_ before it is decoded, so a body that makes DecodeCbor throw does
  // not block the next read.
  std::optional<values::Bytes> body = ReadFrame(timeout);
  if (!body) return std::nullopt;
  return values::DecodeCbor(body->data(), body->size());
}

bool Connection::ExpectNoFrame(Duration duration) { return !WaitForFrame(Clock::now() + duration); }

bool Connection::WaitClosed(Duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!peerClosed_) {
    if (!Receive(deadline)) return false;
  }
  return true;
}

void Connection::Close() {
  if (!socket_.Valid()) return;
  ::shutdown(socket_.Get(), SHUT_RDWR);
  socket_.Reset();
}

bool Connection::WaitForFrame(Clock::time_point deadline) {
  for (;;) {
    // The first test keeps the subtraction from wrapping and gives AnnouncedLength its 4 bytes. An
    // empty body is complete at exactly 4. Looking here before peerClosed_ lets frames received
    // before the end still be delivered.
    if (pending_.size() >= kLengthSize &&
        pending_.size() - kLengthSize >= AnnouncedLength(pending_)) {
      return true;
    }
    if (peerClosed_ || !Receive(deadline)) return false;
  }
}

bool Connection::Receive(Clock::time_point deadline) {
  if (!socket_.Valid() || !WaitReadable(socket_.Get(), deadline)) return false;
  const std::size_t held = pending_.size();
  pending_.resize(held + kReceiveSize);
  // MSG_DONTWAIT keeps a false report of readiness from blocking past the deadline.
  const ssize_t got = orb::RetryOnInterrupt(
      [&] { return ::recv(socket_.Get(), pending_.data() + held, kReceiveSize, MSG_DONTWAIT); });
  pending_.resize(held + (got > 0 ? static_cast<std::size_t>(got) : 0));
  // A return of 0 is end of stream, and errors such as a reset count as closed too. With nothing
  // to read after all, the result is still true and the caller's loop waits again.
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    peerClosed_ = true;
  }
  return true;
}

}  // namespace peer
