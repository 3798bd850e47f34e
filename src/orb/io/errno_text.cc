#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "orb/io/error.h"

namespace orb {
namespace {

constexpr std::size_t kTextStep = 256;

// strerror_r has two forms and the C library picks one by its feature macros. The XSI form
// returns 0 or an error number, ERANGE when the buffer is too small (old glibc: -1 with errno).
[[maybe_unused]] std::optional<std::string> TextOf(int result, const std::string& buffer) {
  if (result == ERANGE || (result == -1 && errno == ERANGE)) return std::nullopt;
  return std::string(buffer.c_str());
}

// The GNU form returns the text itself, in the buffer or in static storage.
[[maybe_unused]] std::optional<std::string> TextOf(const char* result, const std::string&) {
  return std::string(result);
}

}  // namespace

std::string ErrnoText(int error) {
  std::string buffer(kTextStep, '\0');
  std::optional<std::string> text;
  while (!(text = TextOf(strerror_r(error, buffer.data(), buffer.size()), buffer))) {
    buffer.assign(buffer.size() + kTextStep, '\0');
  }
  return *text + " [Errno = " + std::to_string(error) + "]";
}

}  // namespace orb
