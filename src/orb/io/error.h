// The orb library's exceptions, its error codes and the texts built from them.
#ifndef EXTRUN_ORB_IO_ERROR_H_
#define EXTRUN_ORB_IO_ERROR_H_

#include <cerrno>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <string_view>

namespace orb {

// Base of every exception the orb library throws. An empty text is replaced by DefaultText the
// first time what() is asked for it.
class ErrorBase : public std::exception {
 public:
  explicit ErrorBase(std::string text);
  ~ErrorBase() override;

  // Never throws.
  const char* what() const noexcept override;
  // "Generic ORB error".
  virtual std::string DefaultText() const;

 protected:
  mutable std::string text;
};

// A failed system call: `code` is the ORB code, `nativeCode` the errno of the call.
class SystemError : public ErrorBase {
 public:
  SystemError(std::string text, std::int32_t code, std::int64_t nativeCode);
  ~SystemError() override;

  std::int32_t code;
  std::int64_t nativeCode;
};

// The ORB code of a system error number: 0 for 0, 58 for -1 (end of file), -1 for a number that
// has no code of its own.
std::int32_t ErrnoToCode(std::int64_t error);

// "ORB system error code <code>: <text>" for a code of the table, otherwise
// "Unknown error, original error code: <nativeCode>".
std::string SystemErrorText(std::int32_t code, std::int64_t nativeCode);

// The system's text for `error`, then " [Errno = <error>]".
std::string ErrnoText(int error);

// The text of `error` without its leading "[file:line]: ". Never throws.
std::string MessageWithoutLocation(const ErrorBase& error);

// Every ORB code with its text, -1 ("Unknown error") included and 0 not. Built on first use and
// read-only afterwards.
const std::map<std::int32_t, std::string>& CodeTable();

// The exception for a system call that failed with `error`, thrown from `file`:`line`. Its text
// is "[file:line]: " + operation + ". " + SystemErrorText; pass the throw site's own __FILE__ and
// __LINE__, since the prefix names where the error was raised.
SystemError ErrnoError(std::string_view file, int line, std::string_view operation, int error);

// Repeats a system call that returns -1 with errno EINTR; any other result, and errno with it, is
// passed back untouched.
template <typename F>
auto RetryOnInterrupt(F&& call) -> decltype(call()) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace orb

#endif  // EXTRUN_ORB_IO_ERROR_H_
