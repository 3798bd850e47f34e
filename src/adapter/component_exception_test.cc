/*
 * Throws one exception of each kind through Caught and compares the resulting what() and Account
 * with the expected texts. The table covers both handlers of CurrentComponentException: standard
 * exceptions keep their own text, other types get the fixed one.
 */
#include "adapter/component_exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace adapter {
namespace {

// Has no std::exception base, so it reaches the catch-all handler.
struct Custom {};

ComponentException Caught(const std::function<void()>& thrower) {
  try {
    thrower();
  } catch (...) {
    // The call must stay inside the handler, where an exception is still current.
    return CurrentComponentException();
  }
  // Reached only when thrower returns normally; the empty type name then matches no expected
  // account.
  return ComponentException("", "", false);
}

// The account names the exception's type as the runtime demangles it; what() stays what the
// request's error reply has always carried.
TEST(ComponentExceptionTest, NamesTheTypeAndKeepsTheReplyText) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::string what;
    std::string account;
  };
  const Case cases[] = {
      {"a standard exception", [] { throw std::runtime_error("out of ideas"); }, "out of ideas",
       "an exception escaped Put: std::runtime_error: out of ideas"},
      {"a derived standard exception", [] { throw std::out_of_range("past the end"); },
       "past the end", "an exception escaped Put: std::out_of_range: past the end"},
      {"an integer", [] { throw 42; }, "Unknown exception", "an exception escaped Put: int"},
      {"a class of the component's own", [] { throw Custom(); }, "Unknown exception",
       "an exception escaped Put: adapter::(anonymous namespace)::Custom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ComponentException escaped = Caught(c.thrower);
    EXPECT_EQ(escaped.what(), c.what);
    EXPECT_EQ(escaped.Account("Put"), c.account);
  }
}

}  // namespace
}  // namespace adapter
