// An exception that escaped a call into the component, as the adapter hands it on.
#ifndef EXTRUN_ADAPTER_COMPONENT_EXCEPTION_H_
#define EXTRUN_ADAPTER_COMPONENT_EXCEPTION_H_

#include <string>

#include "values/lib_exception.h"

namespace adapter {

// what() is the escaped exception's own what() ("Unknown exception" for one that is no
// std::exception), so that whoever answers the request with it answers as before; the type
// and the text are kept for the account of what the component did.
class ComponentException : public values::lib_exception {
 public:
  ComponentException(std::string typeName, std::string text, bool standard);

  // The exception's type as the C++ runtime names it, demangled ("std::runtime_error");
  // "an unknown type" when the runtime cannot tell.
  const std::string& TypeName() const { return typeName_; }
  // Its what(), empty for one that is no std::exception.
  const std::string& Text() const { return text_; }
  // "an exception escaped <callee>: <type>: <what>" (no ": <what>" without one).
  std::string Account(const std::string& callee) const;

 private:
  std::string typeName_;
  std::string text_;
};

// Inside a catch block: the exception being handled, as a ComponentException.
ComponentException CurrentComponentException();

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_COMPONENT_EXCEPTION_H_
