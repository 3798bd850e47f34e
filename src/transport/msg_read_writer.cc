#include "transport/msg_read_writer.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "orb/io/error.h"
#include "transport/chunk_sequence.h"
#include "transport/message_types.h"
#include "transport/process_values.h"
#include "transport/reply_spin.h"
#include "values/cbor_codec.h"
#include "values/inline_vector.h"
#include "values/pooled_bytes.h"

namespace transport {
namespace {

constexpr std::size_t kLengthSize = MsgReadWriter::kLengthPrefixSize;
constexpr std::uint64_t kMaxBodySize = std::numeric_limits<std::uint32_t>::max();
constexpr char kTooLongText[] = "Message too long for one frame";

// A frame announced as longer gets no more memory than this before its bytes arrive; later the
// memory grows to twice the bytes received plus kBodyStep, so that a long body that is really
// coming is read in a few large steps.
constexpr std::size_t kFirstBodyStep = 64 * 1024;
constexpr std::size_t kBodyStep = 1024 * 1024;

// A frame body up to this size is copied behind its length so that both go out in one write;
// a longer one is written from where it is.
constexpr std::size_t kCoalesceLimit = 64 * 1024;

// Buffers that grew past this for one large message go back to the process's pool afterwards,
// which keeps large blocks for whichever channel needs one next; up to it each channel keeps
// its own.
constexpr std::size_t kKeptCapacity = values::BufferPool::kLargeSize;

void StoreLength(std::uint32_t length, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(length);
  out[1] = static_cast<std::uint8_t>(length >> 8);
  out[2] = static_cast<std::uint8_t>(length >> 16);
  out[3] = static_cast<std::uint8_t>(length >> 24);
}

std::uint32_t LoadLength(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

template <typename Vector>
void Trim(Vector& buffer) {
  if (buffer.capacity() > kKeptCapacity) Vector().swap(buffer);
}

void Trim(BodyBuffer& buffer) { buffer.Trim(kKeptCapacity); }

// Gives back the memory of a buffer that one very large message left behind.
template <typename Buffer>
class TrimOnExit {
 public:
  explicit TrimOnExit(Buffer& buffer) : buffer(buffer) {}
  ~TrimOnExit() { Trim(buffer); }
  TrimOnExit(const TrimOnExit&) = delete;
  TrimOnExit& operator=(const TrimOnExit&) = delete;

 private:
  Buffer& buffer;
};

// The pause after the first failed connection attempt, doubled after each further one up to
// the longest.
constexpr std::chrono::microseconds kFirstConnectPause{250};
constexpr std::chrono::microseconds kLongestConnectPause{20000};

bool NoDescriptorLeft(const orb::SystemError& error) {
  return error.nativeCode == EMFILE || error.nativeCode == ENFILE;
}

// Connection errors that no later attempt can mend: the name does not fit, or the process has
// no descriptor left for a socket.
bool Permanent(const orb::SystemError& error) {
  return error.nativeCode == ENAMETOOLONG || NoDescriptorLeft(error);
}

// Whether a stream socket can still be connected: a failed connect leaves it so, a failure
// after the connection does not.
bool ConnectedToNothing(int socket) {
  sockaddr_un peer{};
  socklen_t size = sizeof(peer);
  return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) == -1 &&
         errno == ENOTCONN;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
         1e9;
}

// Errors of a write that mean the other end of the channel is not there.
bool PeerGone(std::int64_t error) {
  return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == EBADF;
}

}  // namespace

MsgReadWriter::MsgReadWriter(std::uint64_t id, SpinSetting spin)
    : id(id != 0 ? id : HostId()), spinSetting(spin) {}

MsgReadWriter::~MsgReadWriter() { channel.Close(); }

void MsgReadWriter::OpenTrace(const std::string& path, TraceOpening opening) {
  trace.Open(path, opening);
}

void MsgReadWriter::TraceLine(std::string_view text) { trace.WriteLine(text); }

bool MsgReadWriter::TraceOpen() const { return trace.IsOpen(); }

bool MsgReadWriter::Connect(const std::string& channelName, std::chrono::milliseconds giveUp) {
  return ConnectAttempts(channelName, giveUp, nullptr);
}

bool MsgReadWriter::ConnectWith(orb::UniqueFd& socket, const std::string& channelName,
                                std::chrono::milliseconds giveUp) {
  return ConnectAttempts(channelName, giveUp, &socket);
}

bool MsgReadWriter::ConnectAttempts(const std::string& channelName,
                                    std::chrono::milliseconds giveUp, orb::UniqueFd* socket) {
  const double giveUpSeconds = std::chrono::duration<double>(giveUp).count();
  Close();
  this->channelName = channelName;
  lackedDescriptors = false;
  TraceLine("Begin connecting...");
  const auto start = std::chrono::steady_clock::now();
  std::uint8_t attempt = 0;
  std::chrono::microseconds pause = kFirstConnectPause;
  while (true) {
    ++attempt;
    if (trace.IsOpen()) {
      std::ostringstream line;
      line << "Count: " << static_cast<unsigned>(attempt) << "\n";
      TraceLine(line.str());
    }
    try {
      if (socket != nullptr && socket->Valid()) {
        channel.ConnectWith(std::move(*socket), channelName, id);
      } else {
        channel.Connect(channelName, id);
      }
    } catch (const orb::SystemError& error) {
      const double elapsed = SecondsSince(start);
      if (trace.IsOpen()) {
        std::ostringstream line;
        line << "Duration: " << elapsed << " s. "
             << " Opened:" << (channel.IsOpen() ? 1 : 0) << " "
             << orb::MessageWithoutLocation(error) << "\n";
        TraceLine(line.str());
      }
      if (socket != nullptr && channel.IsOpen()) {
        *socket = channel.ReleaseDescriptor();
        if (!ConnectedToNothing(socket->Get())) socket->Reset();
      }
      channel.Close();
      if (elapsed > giveUpSeconds || Permanent(error)) {
        lackedDescriptors = NoDescriptorLeft(error);
        TraceLine("Not connecting.\n");
        break;
      }
      // The next attempt after a pause that grows, so that a wait for a listener costs almost
      // no processor time, but never past the give-up time.
      const auto giveUpAt = start + giveUp + std::chrono::microseconds(1);
      std::this_thread::sleep_until(std::min(std::chrono::steady_clock::now() + pause, giveUpAt));
      pause = std::min(pause * 2, kLongestConnectPause);
    }
    if (channel.IsOpen()) break;
  }
  if (trace.IsOpen()) {
    std::ostringstream line;
    line << "Connect: " << channelName << "." << id << " Duration: " << SecondsSince(start)
         << " s. "
         << " Opened:" << (channel.IsOpen() ? 1 : 0) << "\n";
    TraceLine(line.str());
  }
  return channel.IsOpen();
}

void MsgReadWriter::AdoptDescriptor(orb::UniqueFd descriptor) {
  Close();
  channel.Adopt(std::move(descriptor));
}

// A frame on its way out, described for Send: its pieces in order, the first beginning with the
// 4 bytes that take the length (a frame whose first piece is shorter is refused).
struct MsgReadWriter::OutgoingFrame {
  values::InlineVector<iovec, 8> pieces;
  std::uint64_t size = 0;
  // The length goes out in a write of its own, before the body.
  bool lengthAlone = false;
  // Traced once the length was found fitting: the message, or when `traceBody` the body decoded.
  const values::Message* message = nullptr;
  bool traceBody = false;

  void Add(const std::uint8_t* data, std::size_t count) {
    pieces.push_back({const_cast<std::uint8_t*>(data), count});
    size += count;
  }
  // The body in one piece: where it lies when it does, else joined into `joined`, a block of
  // the pool, which goes back to the system once idle (a heap block of a large frame would stay
  // in the process's memory).
  const std::uint8_t* Body(values::PooledBytes& joined) const {
    const auto* first = static_cast<const std::uint8_t*>(pieces[0].iov_base);
    if (pieces.size() == 1) return first + kLengthSize;
    if (pieces.size() == 2 && pieces[0].iov_len == kLengthSize) {
      return static_cast<const std::uint8_t*>(pieces[1].iov_base);
    }
    joined.reserve(size);
    for (const iovec& piece : pieces) {
      const auto* data = static_cast<const std::uint8_t*>(piece.iov_base);
      joined.insert(joined.end(), data, data + piece.iov_len);
    }
    return joined.data() + kLengthSize;
  }
};

std::uint32_t MsgReadWriter::Write(const values::Message& message) {
  return Write(message, nullptr);
}

std::uint32_t MsgReadWriter::Write(const values::Message& message, std::string* encodeError) {
  TrimOnExit trim(output);
  output.assign(kLengthSize, 0);
  try {
    values::EncodeCborAppend(message, output);
  } catch (const values::SerializationError& error) {
    TraceLine(error.what());
    if (encodeError != nullptr) *encodeError = error.what();
    return 0;
  }
  OutgoingFrame frame;
  frame.Add(output.data(), output.size());
  frame.message = &message;
  return Send(frame, encodeError);
}

std::uint32_t MsgReadWriter::WriteEncoded(values::Bytes& frame) {
  OutgoingFrame out;
  out.Add(frame.data(), frame.size());
  return Send(out, nullptr);
}

std::uint32_t MsgReadWriter::WriteEncoded(values::GatherBuffer& frame, std::string* encodeError,
                                          bool traced) {
  OutgoingFrame out;
  out.pieces.Reserve(frame.MostPieces());
  frame.ForEachPiece([&out](const std::uint8_t* data, std::size_t size) { out.Add(data, size); });
  out.traceBody = traced;
  return Send(out, encodeError);
}

std::uint32_t MsgReadWriter::WriteFrame(const std::uint8_t* data, std::size_t size) {
  OutgoingFrame frame;
  std::uint8_t prefix[kLengthSize] = {};
  if (size <= kCoalesceLimit) {
    output.assign(kLengthSize, 0);
    output.insert(output.end(), data, data + size);
    frame.Add(output.data(), output.size());
  } else {
    frame.Add(prefix, kLengthSize);
    frame.Add(data, size);
    frame.lengthAlone = true;
  }
  return Send(frame, nullptr);
}

std::uint32_t MsgReadWriter::Send(OutgoingFrame& frame, std::string* encodeError) {
  if (frame.size < kLengthSize || frame.size - kLengthSize > kMaxBodySize ||
      frame.pieces[0].iov_len < kLengthSize) {
    TraceLine(kTooLongText);
    if (encodeError != nullptr) *encodeError = kTooLongText;
    return 0;
  }
  // The body in one piece, for the trace and the capture: joined once when both need it.
  values::PooledBytes joined;
  const std::uint8_t* body = nullptr;
  if (trace.IsOpen()) {
    if (frame.message != nullptr) TraceMessage(*frame.message);
    if (frame.traceBody) {
      body = frame.Body(joined);
      TraceBody(body, frame.size - kLengthSize);
    }
  }
  const auto length = static_cast<std::uint32_t>(frame.size - kLengthSize);
  StoreLength(length, static_cast<std::uint8_t*>(frame.pieces[0].iov_base));
  repliedSinceRead = true;
  // The write advances the pieces: the capture's view of the body is taken before.
  const std::uint8_t* captured = nullptr;
  if (capture::Enabled()) captured = body != nullptr ? body : frame.Body(joined);
  std::uint64_t out = 0;
  try {
    if (frame.lengthAlone) {
      out = channel.Write(frame.pieces[0].iov_base, kLengthSize);
      if (out == kLengthSize) {
        out += channel.WriteGathered(frame.pieces.data() + 1,
                                     static_cast<int>(frame.pieces.size() - 1));
      }
    } else {
      out = channel.WriteGathered(frame.pieces.data(), static_cast<int>(frame.pieces.size()));
    }
  } catch (const orb::SystemError& error) {
    NoteWriteFailure(error);
  }
  // The request answered leaves the socket only now (see ReadBuffer::RefillArrived).
  input.Consume(channel);
  const bool sent = out == frame.size;
  if (captured != nullptr) {
    CaptureFrameNow(capture_format::RecordKind::kFrameWritten, sent, captured, length, length);
  }
  if (sent) return length;
  return frame.lengthAlone && out >= kLengthSize ? static_cast<std::uint32_t>(kLengthSize) : 0;
}

void MsgReadWriter::NoteWriteFailure(const orb::SystemError& error) {
  if (PeerGone(error.nativeCode)) TraceLine("Parthner channel not open.");
}

void MsgReadWriter::PinnedFrame::Release() {
  early.Drop();
  if (owner == nullptr) return;
  owner->spareBody = std::move(owner->body);
  Trim(owner->spareBody);
  owner->body = std::move(memory);
  Trim(owner->body);
  owner = nullptr;
  size = 0;
}

std::uint32_t MsgReadWriter::ReadPinned(PinnedFrame& frame, bool copyEarly) {
  frame.Release();
  const auto grow = [this](std::size_t& room, std::size_t kept, std::size_t size) {
    // Once bytes have come, a kept block for the whole body saves the steps between.
    body.Grow(room, kept, kept != 0 ? size : room);
    room = body.Capacity();
    return body.Data();
  };
  std::size_t received = 0;
  const std::uint32_t length = ReadFrameWith(grow, received, copyEarly ? &frame.early : nullptr);
  if (length == 0) {
    frame.early.Drop();
    Trim(body);
    return 0;
  }
  // Reads made while the frame is pinned go to the spare body.
  frame.memory = std::move(body);
  body = std::move(spareBody);
  frame.owner = this;
  frame.size = length;
  return length;
}

std::uint32_t MsgReadWriter::Read(values::Message& message) {
  PinnedFrame frame;
  if (ReadPinned(frame) == 0) return 0;
  return Read(frame, message);
}

std::uint32_t MsgReadWriter::Read(PinnedFrame& frame, values::Message& message) {
  const auto length = static_cast<std::uint32_t>(frame.Size());
  if (length == 0) return 0;
  const bool decoded = Decode(frame.Data(), length, message);
  frame.Release();
  if (!decoded) return 0;
  if (MessageType(message) == kChunkType) return JoinChunks(message, length);
  TraceMessage(message);
  return length;
}

std::uint32_t MsgReadWriter::JoinChunks(values::Message& message, std::uint32_t length) {
  ChunkSequence sequence(message, largestChunkedText);
  while (!sequence.Complete()) {
    message = values::Message::object();
    PinnedFrame next;
    length = ReadPinned(next);
    if (length == 0) {
      FailRead("Invalid channel chunk read.", true);
      return 0;
    }
    if (!Decode(next.Data(), length, message)) return 0;
    if (const char* failure = sequence.Add(message)) {
      FailRead(failure, true);
      return 0;
    }
  }
  message = values::Message::object();
  message = sequence.Joined();
  TraceMessage(message);
  return length;
}

void MsgReadWriter::TraceBody(const std::uint8_t* data, std::size_t size) {
  if (!trace.IsOpen()) return;
  try {
    TraceMessage(values::DecodeCbor(data, size));
  } catch (const values::SerializationError& error) {
    TraceLine(error.what());
  }
}

bool MsgReadWriter::Decode(const std::uint8_t* data, std::size_t size, values::Message& message) {
  try {
    message = values::DecodeCbor(data, size);
  } catch (const values::SerializationError& error) {
    FailRead(error.what(), true);
    return false;
  }
  return true;
}

std::uint32_t MsgReadWriter::ReadFrame(values::Bytes& buffer) {
  buffer.clear();
  const auto grow = [&buffer](std::size_t& room, std::size_t, std::size_t) {
    buffer.resize(room);
    return buffer.data();
  };
  std::size_t received = 0;
  const std::uint32_t length = ReadFrameWith(grow, received);
  buffer.resize(received);
  return length;
}

template <typename Grow>
std::uint32_t MsgReadWriter::ReadFrameWith(Grow&& grow, std::size_t& received, EarlyCopy* early) {
  received = 0;
  if (repliedSinceRead && input.Available() == 0) {
    // The spin reads what has arrived, so a message already there costs no extra call.
    using Clock = SpinAdvisor::Clock;
    if (spinAdvisor.ShouldSpin(spinAdvisor.Quiet() ? Clock::now() : Clock::time_point{})) {
      const SpinOutcome outcome =
          SpinUntil(spinSetting.time, [this] { return input.RefillArrived(channel); });
      spinAdvisor.Spun(outcome, outcome.lost.count() > 0 ? Clock::now() : Clock::time_point{});
    }
  }
  repliedSinceRead = false;
  std::uint8_t prefix[kLengthSize];
  std::size_t prefixReceived = 0;
  try {
    prefixReceived = ReadFully(prefix, kLengthSize);
  } catch (const orb::SystemError& error) {
    FailRead(orb::MessageWithoutLocation(error), false);
    return 0;
  }
  if (prefixReceived < kLengthSize) {
    TraceLine(prefixReceived == 0 ? "stdin closed" : "Parthner channel is closed.");
    FailRead(prefixReceived == 0 ? "end of channel" : "end of channel inside a frame", false);
    return 0;
  }
  const std::uint32_t length = LoadLength(prefix);
  std::uint8_t* data = nullptr;
  bool failed = false;
  if (length != 0) {
    try {
      ReadGrowing(length, grow, received, data, early);
    } catch (const orb::SystemError& error) {
      FailRead(orb::MessageWithoutLocation(error), false);
      failed = true;
    }
  }
  CaptureFrame(capture_format::RecordKind::kFrameRead, received == length, data, received, length);
  if (length == 0) {
    FailRead("empty frame", false);
    return 0;
  }
  if (failed) return 0;
  // A cut frame is never decoded: its missing bytes would be read as part of the message.
  if (received < length) {
    TraceLine("Parthner channel is closed.");
    FailRead("end of channel inside a frame", false);
    return 0;
  }
  return length;
}

std::size_t MsgReadWriter::ReadFully(std::uint8_t* destination, std::size_t size) {
  std::size_t received = 0;
  while (received < size) {
    const std::size_t count = ReadSome(destination + received, size - received);
    if (count == 0) break;
    received += count;
  }
  return received;
}

std::size_t MsgReadWriter::ReadSome(std::uint8_t* destination, std::size_t size) {
  const std::size_t buffered = input.Take(destination, size);
  if (buffered != 0) return buffered;
  if (size >= ReadBuffer::kCapacity) {
    // Large bodies go straight to their place; the read-ahead would only add a copy.
    input.Consume(channel);
    return channel.Read(destination, size);
  }
  if (input.Refill(channel) == 0) return 0;
  return input.Take(destination, size);
}

template <typename Grow>
void MsgReadWriter::ReadGrowing(std::size_t size, Grow&& grow, std::size_t& received,
                                std::uint8_t*& data, EarlyCopy* early) {
  // The announced length is only a promise: memory follows the bytes that actually arrive.
  if (early != nullptr && !EarlyCopy::MayCopy(size)) early = nullptr;
  received = 0;
  std::size_t room = 0;
  data = nullptr;
  while (received < size) {
    if (received == room) {
      room = std::min(size, received == 0 ? kFirstBodyStep : 2 * received + kBodyStep);
      data = grow(room, received, size);
      room = std::min(size, room);
    }
    std::size_t wanted = room - received;
    if (early != nullptr && early->Copying()) wanted = std::min(wanted, EarlyCopy::kPiece);
    const std::size_t count = ReadSome(data + received, wanted);
    if (count == 0) break;
    received += count;
    if (early != nullptr) early->Arrived(data, received, size);
  }
}

void MsgReadWriter::FailRead(std::string_view reason, bool traced) {
  readFailure = reason;
  if (traced) TraceLine(reason);
}

void MsgReadWriter::CaptureFrameNow(capture_format::RecordKind kind, bool whole,
                                    const std::uint8_t* body, std::size_t received,
                                    std::uint32_t announced) {
  capture::RecordFrame(kind, whole ? 0 : capture_format::kFrameIncomplete, channelName, body,
                       received, announced);
}

void MsgReadWriter::TraceMessage(const values::Message& message) {
  if (trace.IsOpen()) trace.WriteLine(values::DumpCompact(message));
}

void MsgReadWriter::Close() {
  channel.Close();
  input.Clear();
}

int MsgReadWriter::Descriptor() const { return channel.Descriptor(); }

}  // namespace transport
