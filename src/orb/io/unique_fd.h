// orb::UniqueFd: the one owner of one file descriptor.
#ifndef EXTRUN_ORB_IO_UNIQUE_FD_H_
#define EXTRUN_ORB_IO_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace orb {

// Closes the descriptor it holds when destroyed or reset; -1 holds nothing. Move-only: a moved
// descriptor leaves -1 behind, so that exactly one owner closes it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

  // Closes the held descriptor, if any (the result of close is ignored), and holds `fd` instead.
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  // Gives up the descriptor without closing it; the caller owns it from then on.
  [[nodiscard]] int Release() noexcept { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

}  // namespace orb

#endif  // EXTRUN_ORB_IO_UNIQUE_FD_H_
