// The program's own exceptions: lib_exception and the two errors derived from it.
#ifndef EXTRUN_VALUES_LIB_EXCEPTION_H_
#define EXTRUN_VALUES_LIB_EXCEPTION_H_

#include <exception>
#include <string>
#include <utility>

namespace values {

// An error of the host itself; what() answers the text it was made with.
class lib_exception : public std::exception {
 public:
  explicit lib_exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Arguments of a request that do not fit the operation.
class invalid_args : public lib_exception {
 public:
  invalid_args() : lib_exception("Invalid arguments") {}
};

// A value that cannot be converted into the form the operation needs.
class conversion_error : public lib_exception {
 public:
  using lib_exception::lib_exception;
};

}  // namespace values

#endif  // EXTRUN_VALUES_LIB_EXCEPTION_H_
