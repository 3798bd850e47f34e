// MsgReadWriter: the host's end of one channel to the platform.
//
// On the stream every message is one frame: the body length as 4 bytes, little-endian, then the
// body, one CBOR map. The platform may cut a long message into a sequence of chunk frames
// (type 39) whose "chunk" texts join into the JSON text of the message. Transport failures come
// back as false or 0 and, when the trace is open, as trace lines; they never throw.
#ifndef EXTRUN_TRANSPORT_MSG_READ_WRITER_H_
#define EXTRUN_TRANSPORT_MSG_READ_WRITER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "orb/io/unique_fd.h"
#include "orb/ipc/channel.h"
#include "transport/body_buffer.h"
#include "transport/capture.h"
#include "transport/early_copy.h"
#include "transport/read_buffer.h"
#include "transport/reply_spin.h"
#include "transport/trace_file.h"
#include "values/gather_buffer.h"
#include "values/message.h"
#include "values/pooled_bytes.h"

namespace transport {

// How long the host's channels keep trying to connect before they give up.
inline constexpr std::chrono::milliseconds kConnectGiveUp = std::chrono::seconds(15);

// Takes no lock: an owner that shares one object between threads serializes every call.
class MsgReadWriter {
 public:
  // `id` goes into every socket name of this object; 0 stands for HostId(). A read after a
  // write spins for `spin` first (see SpinUntil).
  explicit MsgReadWriter(std::uint64_t id = 0, SpinSetting spin = {});
  // Closes the socket, then the trace.
  ~MsgReadWriter();

  MsgReadWriter(const MsgReadWriter&) = delete;
  MsgReadWriter& operator=(const MsgReadWriter&) = delete;

  // Starts a trace at `path` (see TraceFile::Open); on any failure the trace stays off.
  void OpenTrace(const std::string& path, TraceOpening opening = TraceOpening::kStartAfresh);
  // Writes `text` and a newline to the trace when it is open.
  void TraceLine(std::string_view text);
  bool TraceOpen() const;

  // Connects to "<id>.<channelName>.fifo", trying again at once after every failed attempt
  // until one succeeds or one fails more than `giveUp` after the first began. Each attempt and
  // its outcome are traced. Only orb::SystemError is handled; anything else leaves Connect.
  bool Connect(const std::string& channelName, std::chrono::milliseconds giveUp = kConnectGiveUp);
  // As Connect, with `socket` (see orb::Channel::ConnectWith) in place of a new socket for each
  // attempt: it is taken once connected and stays with the caller, still connected to nothing,
  // when none connected. One that an attempt left connected is closed, and new ones follow.
  bool ConnectWith(orb::UniqueFd& socket, const std::string& channelName,
                   std::chrono::milliseconds giveUp = kConnectGiveUp);

  // Takes over `descriptor`, an already connected stream socket, in place of Connect (a
  // socketpair in tests, for example). A channel already held is closed first.
  void AdoptDescriptor(orb::UniqueFd descriptor);

  // Sends `message` as one frame and returns its body length. 0 when the message cannot be
  // encoded or is too long to frame (nothing is sent), and when the write failed: the length
  // and the body go out in one write, so a failure cannot tell how much of the frame went out.
  std::uint32_t Write(const values::Message& message);
  // As Write; when the message cannot be encoded or is too long to frame, `*encodeError` also
  // receives the text that was traced for it (it is left alone otherwise).
  std::uint32_t Write(const values::Message& message, std::string* encodeError);

  // Fills `message` with the next message, reassembling a chunk sequence, and returns the body
  // length of the last frame read; 0 when no message was delivered. A body that is not a map, a
  // message without an integer "type", a chunk frame without "count", "num" or "chunk", and
  // joined chunk text that is not JSON throw values::conversion_error.
  std::uint32_t Read(values::Message& message);

  // The body of a frame, held in place for whoever reads it: the bytes stay as they are until
  // the frame is released (by Release, by its destruction or by the next ReadPinned into it),
  // also while the channel reads on, since reads made meanwhile (the answers to a component's
  // call-backs) go to other memory. Several frames may be pinned at once.
  class PinnedFrame {
   public:
    PinnedFrame() = default;
    ~PinnedFrame() { Release(); }
    PinnedFrame(const PinnedFrame&) = delete;
    PinnedFrame& operator=(const PinnedFrame&) = delete;

    const std::uint8_t* Data() const { return memory.Data(); }
    std::size_t Size() const { return size; }
    // The copy of the `size` bytes at `data` (inside the frame) that ReadPinned made while the
    // frame arrived, handed over (see EarlyCopy::Take); null when it made none.
    std::uint8_t* TakeCopied(const std::uint8_t* data, std::size_t count) {
      return early.Take(static_cast<std::size_t>(data - Data()), count);
    }
    // Gives the memory back to the channel; the frame is empty afterwards.
    void Release();

   private:
    friend class MsgReadWriter;
    MsgReadWriter* owner = nullptr;
    BodyBuffer memory;
    std::size_t size = 0;
    EarlyCopy early;
  };

  // Reads the next frame whole into `frame` and returns its body length, as ReadFrame; 0 when
  // none was read (ReadFailure says why). The frame is not decoded, traced or joined to the
  // frames after it.
  // With `copyEarly`, the first large byte string parameter of a plain call is copied for its
  // record while the frame arrives (see EarlyCopy; TakeCopied hands it over).
  std::uint32_t ReadPinned(PinnedFrame& frame, bool copyEarly = false);
  // Read of the message that begins with `frame` (from ReadPinned): decodes it, joins the chunk
  // sequence it opens and traces the message; `frame` is released once decoded.
  std::uint32_t Read(PinnedFrame& frame, values::Message& message);
  // The trace line that Read writes for the message in body[0, size), when the trace is open:
  // for a frame that is served without Read.
  void TraceBody(const std::uint8_t* body, std::size_t size);

  // Bytes in front of a frame's body: its length.
  static constexpr std::size_t kLengthPrefixSize = 4;

  // Sends `frame`, encoded beforehand (kLengthPrefixSize bytes of any value, then the body),
  // in one write with its length patched in, and returns the body length; 0 when the body is
  // too long or the write failed. The message is not traced: that is up to the caller. This
  // lets an owner that shares the object between threads encode outside its lock.
  std::uint32_t WriteEncoded(values::Bytes& frame);
  // WriteEncoded of a frame gathered from pieces (see values::GatherBuffer), in one writev.
  // `encodeError`, when given, gets the text of the failure of a body too long to frame. With
  // `traced` the message the body holds is traced as Write traces its message.
  std::uint32_t WriteEncoded(values::GatherBuffer& frame, std::string* encodeError = nullptr,
                             bool traced = false);

  // Sends `size` bytes as one frame and returns `size` once the whole frame is out; 0 when
  // `size` does not fit 32 bits. A body of up to 64 KiB goes out in one write with its length,
  // and a failure returns 0; a longer body is written after its length, and a failure returns
  // 0 when the length did not go out, 4 when the body did not.
  std::uint32_t WriteFrame(const std::uint8_t* data, std::size_t size);

  // Reads one frame's body into `buffer` and returns its length. 0 at the end of the stream, for
  // an empty frame, and for a frame cut off by the end of the stream or a read error; a cut
  // frame leaves the bytes that did arrive in `buffer`.
  std::uint32_t ReadFrame(values::Bytes& buffer);

  // The longest text a chunk sequence may join into; Read refuses a longer sequence as soon as
  // it passes the limit (a trace line, 0). The largest frame body unless changed (for a test).
  void LimitChunkedText(std::size_t bytes) { largestChunkedText = bytes; }

  // Closes the channel; bytes read ahead are dropped. The trace stays open.
  void Close();

  // Why the last Read that returned 0 delivered no message, in words: "end of channel", the
  // decoder's text, and so on.
  const std::string& ReadFailure() const { return readFailure; }

  // The channel name Connect was last given; empty before.
  const std::string& ChannelName() const { return channelName; }

  // Whether the last Connect gave up because the process (or the system) had no descriptor
  // left for a socket.
  bool LackedDescriptors() const { return lackedDescriptors; }

  // The socket's descriptor, -1 when none is held.
  int Descriptor() const;
  // Hands the socket's descriptor, unclosed, to the caller; the writer holds none afterwards.
  orb::UniqueFd ReleaseDescriptor() { return channel.ReleaseDescriptor(); }

 private:
  struct OutgoingFrame;
  // Connect; with `socket`, as ConnectWith.
  bool ConnectAttempts(const std::string& channelName, std::chrono::milliseconds giveUp,
                       orb::UniqueFd* socket);
  // The one way out of every writer: refuses a body too long to frame (`*encodeError`, when
  // given, gets the text), traces, patches the length into the frame's first 4 bytes, writes
  // the pieces and adds the frame to the capture. Returns the body length once the whole frame
  // went out; otherwise 0, or 4 when the length went out alone and the body did not.
  std::uint32_t Send(OutgoingFrame& frame, std::string* encodeError);
  // Traces a write failure that means the peer's end is gone.
  void NoteWriteFailure(const orb::SystemError& error);
  // Decodes body[0, size) into `message`; on a decode error traces it and returns false, leaving
  // `message` as it was.
  bool Decode(const std::uint8_t* body, std::size_t size, values::Message& message);
  // Reads the rest of the chunk sequence that `message` (of a frame `length` bytes long) opens
  // and puts the joined message in its place; returns the body length of the last frame.
  std::uint32_t JoinChunks(values::Message& message, std::uint32_t length);
  // Reads until `size` bytes are in `destination`; returns how many arrived before the end of
  // the stream. Throws orb::SystemError.
  std::size_t ReadFully(std::uint8_t* destination, std::size_t size);
  // One step of ReadFully: at least one of `size` bytes (0 at the end of the stream), waiting
  // only when none has arrived.
  std::size_t ReadSome(std::uint8_t* destination, std::size_t size);
  // ReadFrame into memory that `grow` provides (see ReadGrowing); `received` counts the body
  // bytes that arrived. `early`, when given, sees the body as it arrives.
  template <typename Grow>
  std::uint32_t ReadFrameWith(Grow&& grow, std::size_t& received, EarlyCopy* early = nullptr);
  // ReadFully of `size` bytes into memory that grows as the bytes arrive: `grow(room, kept,
  // size)` returns memory for at least `room` bytes that keeps the first `kept`, and may raise
  // `room` up to `size` when it has more. `received` counts the bytes read, also when this
  // throws; `data` is where they are. `early`, when given, sees the bytes after each read.
  template <typename Grow>
  void ReadGrowing(std::size_t size, Grow&& grow, std::size_t& received, std::uint8_t*& data,
                   EarlyCopy* early);
  void TraceMessage(const values::Message& message);
  // Notes why Read delivers nothing, in ReadFailure and, when `traced`, in the trace.
  void FailRead(std::string_view reason, bool traced);
  // Adds a frame of this channel to the session capture when capturing is on.
  void CaptureFrame(capture_format::RecordKind kind, bool whole, const std::uint8_t* body,
                    std::size_t received, std::uint32_t announced) {
    if (capture::Enabled()) CaptureFrameNow(kind, whole, body, received, announced);
  }
  void CaptureFrameNow(capture_format::RecordKind kind, bool whole, const std::uint8_t* body,
                       std::size_t received, std::uint32_t announced);

  TraceFile trace;
  orb::Channel channel;
  std::uint64_t id;
  // The name Connect was given: the channel's name in the capture.
  std::string channelName;
  bool lackedDescriptors = false;
  std::string readFailure;
  ReadBuffer input;
  // Reused between calls, so that a steady exchange of messages allocates nothing for them.
  BodyBuffer body;
  // The body of the reads made while a PinnedFrame holds the memory of `body`.
  BodyBuffer spareBody;
  values::PooledBytes output;
  // A frame went out since the last read began: the next read looks for its bytes briefly
  // before it blocks (see SpinUntil).
  bool repliedSinceRead = false;
  SpinSetting spinSetting;
  SpinAdvisor spinAdvisor;
  std::size_t largestChunkedText = std::numeric_limits<std::uint32_t>::max();
};

}  // namespace transport

#endif  // EXTRUN_TRANSPORT_MSG_READ_WRITER_H_
