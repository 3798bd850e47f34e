// The program's own exceptions: lib_exception and the errors derived from it.
//
//   lib_exception            an error of the host itself
//     invalid_args           arguments of a request that do not fit the operation
//     conversion_error       a value that cannot take the form an operation needs
//       SerializationError   a value that cannot be encoded, or bytes or text that cannot be
//                            decoded or parsed into a value
//
// A caller that only needs to know that a message could not be read or used catches
// conversion_error.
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

// A value of the wrong kind for a conversion ("Not an integer", "Not a bool", "Invalid
// arguments"), a member that is missing (the text names the key), or a value that is not an
// object where one is needed.
class conversion_error : public lib_exception {
 public:
  using lib_exception::lib_exception;
};

// A value that cannot be encoded (nested deeper than the limit, a text that is not UTF-8), a
// CBOR body that does not decode, JSON text that does not parse.
class SerializationError : public conversion_error {
 public:
  using conversion_error::conversion_error;
};

}  // namespace values

#endif  // EXTRUN_VALUES_LIB_EXCEPTION_H_
