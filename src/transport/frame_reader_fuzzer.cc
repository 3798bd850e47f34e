// Fuzzes MsgReadWriter::Read: the input is the byte stream a platform sends on a channel
// (frames, CBOR bodies, chunk sequences), read message by message until Read answers 0, with the
// trace on so that every delivered message is also dumped.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "transport/msg_read_writer.h"
#include "values/message.h"

namespace {

// Each input ends on a stream of its own; this many reads cover any stream a fuzzer writes
// (every Read consumes at least one 4-byte length).
constexpr int kReadLimit = 1 << 20;

// Sends the input into the writing end of the stream and then ends the stream. What the socket
// buffer takes goes in at once, so that the reader meets the same stream on every run; only a
// larger input needs a thread for the rest. The destructor waits for that thread, which ends
// once the reader's end is closed.
class StreamFeeder {
 public:
  StreamFeeder(int fd, const std::uint8_t* data, std::size_t size) : fd(fd) {
    std::size_t sent = 0;
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    while (sent < size) {
      const ssize_t count = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (count > 0) {
        sent += static_cast<std::size_t>(count);
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    if (sent == size) {
      End();
      return;
    }
    ::fcntl(fd, F_SETFL, 0);
    rest = std::thread([this, data, sent, size] {
      for (std::size_t done = sent; done < size;) {
        const ssize_t count = ::send(this->fd, data + done, size - done, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
      }
      End();
    });
  }
  ~StreamFeeder() {
    if (rest.joinable()) rest.join();
  }
  StreamFeeder(const StreamFeeder&) = delete;
  StreamFeeder& operator=(const StreamFeeder&) = delete;

 private:
  void End() {
    ::close(fd);
    fd = -1;
  }

  int fd;
  std::thread rest;
};

// One trace file per fuzzing process, emptied by every input.
const std::string& TracePath() {
  static const std::string path = "/tmp/extrun_frame_reader_fuzzer." + std::to_string(::getpid());
  return path;
}

void RemoveTrace() { ::unlink(TracePath().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(RemoveTrace);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    std::perror("socketpair");
    std::abort();
  }
  // The reader is destroyed first: closing its end releases a feeder blocked on a full socket.
  StreamFeeder feeder(ends[1], data, size);
  transport::MsgReadWriter reader(1);
  reader.AdoptDescriptor(ends[0]);
  reader.OpenTrace(TracePath());
  for (int reads = 0; reads < kReadLimit; ++reads) {
    values::Message message = values::Message::object();
    try {
      if (reader.Read(message) == 0) break;
    } catch (const values::MessageError&) {
      // A malformed message, which the owner of the channel handles; the stream goes on. Any
      // other exception breaks Read's contract and ends the fuzzer.
    }
  }
  return 0;
}
