// orb::IO: one file descriptor and the byte transfers through it.
#ifndef EXTRUN_ORB_IO_IO_H_
#define EXTRUN_ORB_IO_IO_H_

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "orb/io/error.h"
#include "orb/io/unique_fd.h"

namespace orb {

// The most bytes that Linux moves in one read or write call.
inline constexpr std::size_t kPieceLimit = 0x7FFFF000;

// Owns at most one descriptor. Every call blocks but ReadArrived. The destructor closes a
// descriptor still held, without the shutdown that Close makes. The transfers throw SystemError;
// their texts name this header as the throw site, so their bodies stay here.
class IO {
 public:
  IO();
  IO(const IO&) = delete;
  IO& operator=(const IO&) = delete;

  // shutdown and close, results ignored; does nothing when no descriptor is held.
  virtual void Close() noexcept;
  virtual ~IO();

  // The descriptor held, -1 when none; it stays owned by this object.
  int Descriptor() const { return fd.Get(); }
  bool IsOpen() const { return fd.Valid(); }
  // Closes the descriptor held, if any (no shutdown), and owns `descriptor` instead.
  void Adopt(UniqueFd descriptor) noexcept { fd = std::move(descriptor); }
  // Hands the descriptor held, unclosed, to the caller; none is held afterwards.
  UniqueFd ReleaseDescriptor() noexcept { return std::move(fd); }

  // Writes all `size` bytes, going on after short writes and interrupted calls, and returns the
  // count. `size` 0 still makes one write call.
  std::uint64_t Write(const void* data, std::size_t size);

  // Writes all bytes of the `count` pieces in order, as Write writes one, and returns the total.
  // The pieces are advanced past what went out; a piece may be any size.
  std::uint64_t WriteGathered(iovec* pieces, int count);

  // One read of up to `size` bytes (split at kPieceLimit), repeated only when a signal
  // interrupts it; a short count is returned as it is. 0 means end of stream, or `size` 0.
  std::size_t Read(void* buffer, std::size_t size);

  // One receive call on a socket with the flags of recv (MSG_DONTWAIT, MSG_PEEK), of up to `size`
  // bytes: the count, 0 at the end of the stream, -1 when MSG_DONTWAIT found nothing arrived yet.
  // Another kind of descriptor throws (ENOTSOCK).
  std::ptrdiff_t Receive(void* buffer, std::size_t size, int flags);
  // Receive of what has already arrived, without waiting.
  std::ptrdiff_t ReadArrived(void* buffer, std::size_t size) {
    return Receive(buffer, size, MSG_DONTWAIT);
  }

 protected:
  UniqueFd fd;
};

inline std::uint64_t IO::Write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  std::uint64_t total = 0;
  do {
    const std::size_t piece = std::min<std::size_t>(size - total, kPieceLimit);
    const ssize_t count = RetryOnInterrupt([&] { return ::write(fd.Get(), bytes + total, piece); });
    if (count < 0) {
      const int error = errno;
      throw ErrnoError(__FILE__, __LINE__, "Unable to write to IO object: " + ErrnoText(error),
                       error);
    }
    // A write that takes nothing of a non-empty piece would only spin.
    if (count == 0 && piece != 0) break;
    total += static_cast<std::uint64_t>(count);
  } while (total < size);
  return total;
}

inline std::uint64_t IO::WriteGathered(iovec* pieces, int count) {
  std::uint64_t total = 0;
  // writev takes at most IOV_MAX pieces and kPieceLimit bytes a call: the rest goes in later ones.
  constexpr int kPiecesPerCall = 64;
  while (count > 0 && pieces->iov_len == 0) {
    ++pieces;
    --count;
  }
  while (count > 0) {
    const int batch = std::min(count, kPiecesPerCall);
    // One piece goes out with write, which the kernel takes without copying in a vector.
    const ssize_t written = RetryOnInterrupt([&] {
      return batch == 1
                 ? ::write(fd.Get(), pieces->iov_base, std::min(pieces->iov_len, kPieceLimit))
                 : ::writev(fd.Get(), pieces, batch);
    });
    if (written < 0) {
      const int error = errno;
      throw ErrnoError(__FILE__, __LINE__, "Unable to write to IO object: " + ErrnoText(error),
                       error);
    }
    if (written == 0) break;
    total += static_cast<std::uint64_t>(written);
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= pieces->iov_len) {
      left -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
  return total;
}

inline std::size_t IO::Read(void* buffer, std::size_t size) {
  char* bytes = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (true) {
    const std::size_t piece = std::min(size - total, kPieceLimit);
    const ssize_t count = RetryOnInterrupt([&] { return ::read(fd.Get(), bytes + total, piece); });
    if (count < 0) {
      const int error = errno;
      throw ErrnoError(__FILE__, __LINE__, "Unable to read from IO object: " + ErrnoText(error),
                       error);
    }
    // End of stream drops what earlier pieces of this call delivered.
    if (count == 0) return 0;
    total += static_cast<std::size_t>(count);
    if (static_cast<std::size_t>(count) < kPieceLimit || total == size) return total;
  }
}

inline std::ptrdiff_t IO::Receive(void* buffer, std::size_t size, int flags) {
  const std::size_t piece = std::min(size, kPieceLimit);
  const ssize_t count = RetryOnInterrupt([&] { return ::recv(fd.Get(), buffer, piece, flags); });
  if (count >= 0) return count;
  const int error = errno;
  if (error == EAGAIN || error == EWOULDBLOCK) return -1;
  throw ErrnoError(__FILE__, __LINE__, "Unable to read from IO object: " + ErrnoText(error), error);
}

}  // namespace orb

#endif  // EXTRUN_ORB_IO_IO_H_
