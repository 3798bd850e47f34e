#include "transport/msg_read_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "orb/io/error.h"
#include "transport/message_types.h"
#include "transport/process_values.h"
#include "transport/reply_spin.h"
#include "values/cbor_codec.h"
#include "values/inline_vector.h"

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

MsgReadWriter::MsgReadWriter(std::uint64_t id) : id(id != 0 ? id : HostId()) {}

MsgReadWriter::~MsgReadWriter() { channel.Close(); }

void MsgReadWriter::OpenTrace(const std::string& path, TraceOpening opening) {
  trace.Open(path, opening);
}

void MsgReadWriter::TraceLine(std::string_view text) { trace.WriteLine(text); }

bool MsgReadWriter::TraceOpen() const { return trace.IsOpen(); }

bool MsgReadWriter::Connect(const std::string& channelName, std::chrono::milliseconds giveUp) {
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
      channel.Connect(channelName, id);
    } catch (const orb::SystemError& error) {
      const double elapsed = SecondsSince(start);
      if (trace.IsOpen()) {
        std::ostringstream line;
        line << "Duration: " << elapsed << " s. "
             << " Opened:" << (channel.IsOpen() ? 1 : 0) << " "
             << orb::MessageWithoutLocation(error) << "\n";
        TraceLine(line.str());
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
  if (output.size() - kLengthSize > kMaxBodySize) {
    TraceLine(kTooLongText);
    if (encodeError != nullptr) *encodeError = kTooLongText;
    return 0;
  }
  TraceMessage(message);
  return SendFrame(output.data(), output.size());
}

std::uint32_t MsgReadWriter::WriteEncoded(values::Bytes& frame) {
  if (frame.size() < kLengthSize || frame.size() - kLengthSize > kMaxBodySize) {
    TraceLine(kTooLongText);
    return 0;
  }
  return SendFrame(frame.data(), frame.size());
}

std::uint32_t MsgReadWriter::WriteEncoded(values::GatherBuffer& frame, std::string* encodeError) {
  if (frame.Size() < kLengthSize || frame.Size() - kLengthSize > kMaxBodySize) {
    TraceLine(kTooLongText);
    if (encodeError != nullptr) *encodeError = kTooLongText;
    return 0;
  }
  const auto length = static_cast<std::uint32_t>(frame.Size() - kLengthSize);
  StoreLength(length, frame.Bytes());
  repliedSinceRead = true;
  values::InlineVector<iovec, 8> pieces;
  pieces.Reserve(frame.MostPieces());
  frame.ForEachPiece([&pieces](const std::uint8_t* data, std::size_t size) {
    pieces.push_back({const_cast<std::uint8_t*>(data), size});
  });
  bool sent = false;
  try {
    sent = channel.WriteGathered(pieces.data(), static_cast<int>(pieces.size())) == frame.Size();
  } catch (const orb::SystemError& error) {
    NoteWriteFailure(error);
  }
  if (capture::Enabled()) {
    // The capture takes the body in one piece.
    values::Bytes body;
    body.reserve(length);
    frame.ForEachPiece([&body](const std::uint8_t* data, std::size_t size) {
      body.insert(body.end(), data, data + size);
    });
    CaptureFrameNow(capture_format::RecordKind::kFrameWritten, sent, body.data() + kLengthSize,
                    length, length);
  }
  return sent ? length : 0;
}

std::uint32_t MsgReadWriter::WriteFrame(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxBodySize) {
    TraceLine(kTooLongText);
    return 0;
  }
  if (size <= kCoalesceLimit) {
    output.assign(kLengthSize, 0);
    output.insert(output.end(), data, data + size);
    return SendFrame(output.data(), output.size());
  }
  const auto length = static_cast<std::uint32_t>(size);
  std::uint8_t prefix[kLengthSize];
  StoreLength(length, prefix);
  repliedSinceRead = true;
  std::uint32_t result = 0;
  try {
    if (channel.Write(prefix, kLengthSize) == kLengthSize) {
      result = kLengthSize;
      if (channel.Write(data, size) == size) result = length;
    }
  } catch (const orb::SystemError& error) {
    NoteWriteFailure(error);
  }
  CaptureFrame(capture_format::RecordKind::kFrameWritten, result == length, data, size, length);
  return result;
}

std::uint32_t MsgReadWriter::SendFrame(std::uint8_t* frame, std::size_t size) {
  const auto length = static_cast<std::uint32_t>(size - kLengthSize);
  StoreLength(length, frame);
  repliedSinceRead = true;
  bool sent = false;
  try {
    sent = channel.Write(frame, size) == size;
  } catch (const orb::SystemError& error) {
    NoteWriteFailure(error);
  }
  CaptureFrame(capture_format::RecordKind::kFrameWritten, sent, frame + kLengthSize, length,
               length);
  return sent ? length : 0;
}

void MsgReadWriter::NoteWriteFailure(const orb::SystemError& error) {
  if (PeerGone(error.nativeCode)) TraceLine("Parthner channel not open.");
}

std::uint32_t MsgReadWriter::Read(values::Message& message) {
  bool served = false;
  return ReadWith(message, nullptr, served);
}

std::uint32_t MsgReadWriter::Read(values::Message& message, FrameFilter& filter, bool& served) {
  return ReadWith(message, trace.IsOpen() ? nullptr : &filter, served);
}

std::uint32_t MsgReadWriter::ReadWith(values::Message& message, FrameFilter* filter, bool& served) {
  served = false;
  TrimOnExit trim(body);
  const auto grow = [this](std::size_t& room, std::size_t kept, std::size_t size) {
    // Once bytes have come, a kept block for the whole body saves the steps between.
    body.Grow(room, kept, kept != 0 ? size : room);
    room = body.Capacity();
    return body.Data();
  };
  std::size_t received = 0;
  std::uint32_t length = ReadFrameWith(grow, received);
  if (length == 0) return 0;
  if (filter != nullptr) {
    // The filter may read this channel while it serves the frame (the answers to a
    // component's call-backs): those reads go to the spare body, the frame's stays in place.
    struct Aside {
      BodyBuffer& body;
      BodyBuffer& spare;
      BodyBuffer frame;
      Aside(BodyBuffer& body, BodyBuffer& spare)
          : body(body), spare(spare), frame(std::move(body)) {
        body = std::move(spare);
      }
      ~Aside() {
        spare = std::move(body);
        Trim(spare);
        body = std::move(frame);
      }
      Aside(const Aside&) = delete;
      Aside& operator=(const Aside&) = delete;
    } aside(body, spareBody);
    if (filter->Serve(aside.frame.Data(), length)) {
      served = true;
      return length;
    }
  }
  if (!Decode(length, message)) return 0;
  if (MessageType(message) != kChunkType) {
    TraceMessage(message);
    return length;
  }

  // A chunk sequence ends with the first frame whose "num" reaches the first frame's "count";
  // the pieces join in arrival order.
  const std::uint32_t count = values::ToUInt32(values::Member(message, "count"));
  std::uint32_t num = values::ToUInt32(values::Member(message, "num"));
  std::string text = values::ToText(values::Member(message, "chunk"));
  while (count > num) {
    message = values::Message::object();
    length = ReadFrameWith(grow, received);
    if (length == 0) {
      FailRead("Invalid channel chunk read.", true);
      return 0;
    }
    if (!Decode(length, message)) return 0;
    if (MessageType(message) != kChunkType) {
      FailRead("Invalid action read.", true);
      return 0;
    }
    num = values::ToUInt32(values::Member(message, "num"));
    const std::string piece = values::ToText(values::Member(message, "chunk"));
    // A sequence that never ends must not hold memory without limit: the joined text may be no
    // longer than one frame could carry.
    if (piece.size() > largestChunkedText - std::min(text.size(), largestChunkedText)) {
      FailRead("Chunk sequence longer than the largest frame.", true);
      return 0;
    }
    text += piece;
  }
  message = values::Message::object();
  message = values::ParseJsonText(text);
  TraceMessage(message);
  return length;
}

bool MsgReadWriter::Decode(std::size_t size, values::Message& message) {
  try {
    message = values::DecodeCbor(body.Data(), size);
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
std::uint32_t MsgReadWriter::ReadFrameWith(Grow&& grow, std::size_t& received) {
  received = 0;
  if (repliedSinceRead && input.Available() == 0) {
    // The spin reads what has arrived, so a message already there costs no extra call.
    if (spinAdvisor.ShouldSpin(std::chrono::steady_clock::now())) {
      const SpinOutcome outcome =
          SpinUntil(SpinTime(), [this] { return input.RefillArrived(channel); });
      spinAdvisor.Spun(outcome, std::chrono::steady_clock::now());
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
      ReadGrowing(length, grow, received, data);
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
  std::size_t received = input.Take(destination, size);
  while (received < size) {
    const std::size_t remaining = size - received;
    if (remaining >= ReadBuffer::kCapacity) {
      // Large bodies go straight to their place; the read-ahead would only add a copy.
      const std::size_t count = channel.Read(destination + received, remaining);
      if (count == 0) break;
      received += count;
    } else {
      if (input.Refill(channel) == 0) break;
      received += input.Take(destination + received, remaining);
    }
  }
  return received;
}

template <typename Grow>
void MsgReadWriter::ReadGrowing(std::size_t size, Grow&& grow, std::size_t& received,
                                std::uint8_t*& data) {
  // The announced length is only a promise: memory follows the bytes that actually arrive.
  received = 0;
  std::size_t room = 0;
  data = nullptr;
  while (received < size) {
    if (received == room) {
      room = std::min(size, received == 0 ? kFirstBodyStep : 2 * received + kBodyStep);
      data = grow(room, received, size);
      room = std::min(size, room);
    }
    const std::size_t wanted = room - received;
    const std::size_t count = ReadFully(data + received, wanted);
    received += count;
    if (count < wanted) break;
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
