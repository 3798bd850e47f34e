// The platform's end of one accepted channel, at the level of frames.
#ifndef EXTRUN_PEER_CONNECTION_H_
#define EXTRUN_PEER_CONNECTION_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orb/io/unique_fd.h"
#include "peer/timeouts.h"
#include "values/message.h"

namespace peer {

// Frames are a 4-byte little-endian body length and the body. Reads wait at most until their
// deadline and keep what they received, so a frame that arrives in parts across several reads
// is still delivered whole. Writes never raise SIGPIPE; they fail after kWriteTimeout.
class Connection {
 public:
  // Takes ownership of a connected stream socket.
  explicit Connection(orb::UniqueFd socket);
  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() = default;

  // The write operations return false when not every byte went out.

  // One frame with the CBOR encoding of `message` as its body.
  bool WriteMessage(const values::Message& message);
  // One frame around any body bytes.
  bool WriteFrame(std::span<const std::uint8_t> body);
  // Bytes as they are: a cut frame, a bare length, garbage.
  bool WriteRaw(std::span<const std::uint8_t> bytes);
  // The frames of ChunkFrames (chunks.h), back to back.
  bool WriteChunks(std::string_view messageJsonText, std::size_t pieces, std::uint32_t startNum = 1,
                   std::optional<std::uint32_t> count = std::nullopt);

  // The body of the next frame; nullopt when none is complete by the deadline or the peer closed
  // before one was (tell them apart with Closed()).
  std::optional<values::Bytes> ReadFrame(Duration timeout = kDefaultTimeout);
  // The next frame decoded as CBOR, with ReadFrame's nullopt cases. A body that is not one
  // well-formed data item throws values::SerializationError.
  std::optional<values::Message> ReadMessage(Duration timeout = kDefaultTimeout);
  // True when no whole frame arrives within `duration`, the peer closing included. A frame that
  // does arrive stays for the next read.
  bool ExpectNoFrame(Duration duration);
  // Whether the peer's end closes by the deadline. Frames received before the end stay
  // readable.
  bool WaitClosed(Duration timeout = kDefaultTimeout);
  // Whether the peer's end has been seen closed (end of stream or reset).
  bool Closed() const { return peerClosed_; }

  // Shuts the socket down both ways and closes it; the host reads end of stream.
  void Close();
  int Fd() const { return socket_.Get(); }

 private:
  // Waits until the deadline for a whole frame in `pending_`.
  bool WaitForFrame(Clock::time_point deadline);
  // Receives what has arrived by the deadline into `pending_`; false when nothing did.
  bool Receive(Clock::time_point deadline);

  orb::UniqueFd socket_;
  values::Bytes pending_;
  bool peerClosed_ = false;
};

}  // namespace peer

#endif  // EXTRUN_PEER_CONNECTION_H_
