/*
 * Builds the exception texts and takes them apart again: ErrnoError puts "[file:line]: " in front
 * of the operation, and MessageWithoutLocation cuts it off, so the two must agree on that format.
 */
#include "orb/io/error.h"

#include <string>
#include <string_view>
#include <utility>

namespace orb {

ErrorBase::ErrorBase(std::string text) : text(std::move(text)) {}

ErrorBase::~ErrorBase() = default;

const char* ErrorBase::what() const noexcept {
  if (text.empty()) {
    // DefaultText builds a string and may throw; an exception leaving this noexcept function would
    // end the process.
    try {
      text = DefaultText();
    } catch (...) {
      return "Generic ORB error";
    }
  }
  return text.c_str();
}

std::string ErrorBase::DefaultText() const { return "Generic ORB error"; }

SystemError::SystemError(std::string text, std::int32_t code, std::int64_t nativeCode)
    : ErrorBase(std::move(text)), code(code), nativeCode(nativeCode) {}

SystemError::~SystemError() = default;

std::string MessageWithoutLocation(const ErrorBase& error) {
  try {
    const std::string_view message = error.what();
    const std::size_t close = message.find(']');
    if (!message.starts_with('[') || close == std::string_view::npos) return std::string(message);
    // For "[a]: b" close is 2 and start 5, the "b". For "[a]:" start 5 is past size 4, where
    // substr would throw.
    const std::size_t start = close + 3;  // past "]: "
    if (start > message.size()) return {};
    return std::string(message.substr(start));
  } catch (...) {
    return {};
  }
}

SystemError ErrnoError(std::string_view file, int line, std::string_view operation, int error) {
  const std::int32_t code = ErrnoToCode(error);
  std::string text = "[";
  text.append(file);
  text.append(":").append(std::to_string(line)).append("]: ");
  text.append(operation).append(". ").append(SystemErrorText(code, error));
  return SystemError(std::move(text), code, error);
}

}  // namespace orb
