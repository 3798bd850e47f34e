// A stream socket pair whose writing end carries a fuzz input and then ends, for the targets
// that read the input as the byte stream of a channel.
#ifndef EXTRUN_FUZZ_FED_STREAM_H_
#define EXTRUN_FUZZ_FED_STREAM_H_

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "fuzz/fuzz_check.h"

namespace fuzz {

// What the socket buffer takes goes in at once, so that the reader meets the same stream on
// every run; only a larger input needs a thread for the rest. The owner of ReadEnd() must close
// it before this object is destroyed: the destructor waits for that thread, which ends when the
// reading end is gone.
class FedStream {
 public:
  FedStream(const std::uint8_t* data, std::size_t size) {
    int ends[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    readEnd = ends[0];
    writeEnd = ends[1];
    ::fcntl(writeEnd, F_SETFL, O_NONBLOCK);
    const std::size_t sent = Send(data, size);
    if (sent == size) {
      EndWriting();
      return;
    }
    ::fcntl(writeEnd, F_SETFL, 0);
    rest = std::thread([this, data, sent, size] {
      Send(data + sent, size - sent);
      EndWriting();
    });
  }
  ~FedStream() {
    if (rest.joinable()) rest.join();
  }
  FedStream(const FedStream&) = delete;
  FedStream& operator=(const FedStream&) = delete;

  // The reading end, for the caller to take over (MsgReadWriter::AdoptDescriptor).
  int ReadEnd() const { return readEnd; }

 private:
  // Sends until all is out or the socket takes no more; returns how much went out.
  std::size_t Send(const std::uint8_t* data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
      const ssize_t count = ::send(writeEnd, data + sent, size - sent, MSG_NOSIGNAL);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      sent += static_cast<std::size_t>(count);
    }
    return sent;
  }

  void EndWriting() {
    ::close(writeEnd);
    writeEnd = -1;
  }

  int readEnd = -1;
  int writeEnd = -1;
  std::thread rest;
};

}  // namespace fuzz

#endif  // EXTRUN_FUZZ_FED_STREAM_H_
