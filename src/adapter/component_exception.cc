/*
 * Turns the exception being handled into a ComponentException with a readable type name and text,
 * from which Account builds one line.
 */
#include "adapter/component_exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>
#include <utility>

namespace adapter {
namespace {

constexpr char kUnknownText[] = "Unknown exception";

std::string DemangledName(const std::type_info* type) {
  if (type == nullptr) return "an unknown type";
  int status = 0;
  // __cxa_demangle returns malloc memory, so std::free is the deleter.
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
  // The mangled name serves when demangling fails.
  return status == 0 && demangled != nullptr ? std::string(demangled.get()) : type->name();
}

}  // namespace

// The base is initialised before the members, so it copies text before text_ moves from it.
ComponentException::ComponentException(std::string typeName, std::string text, bool standard)
    : values::lib_exception(standard ? text : kUnknownText),
      typeName_(std::move(typeName)),
      text_(std::move(text)) {}

std::string ComponentException::Account(const std::string& callee) const {
  std::string account = "an exception escaped " + callee + ": " + typeName_;
  if (!text_.empty()) account += ": " + text_;
  return account;
}

ComponentException CurrentComponentException() {
  std::string typeName = DemangledName(abi::__cxa_current_exception_type());
  try {
    // Rethrowing lets the handlers tell a std::exception from anything else; with no exception
    // being handled, it would end in std::terminate.
    throw;
  } catch (const std::exception& error) {
    return ComponentException(std::move(typeName), error.what(), true);
  } catch (...) {
    return ComponentException(std::move(typeName), "", false);
  }
}

}  // namespace adapter
