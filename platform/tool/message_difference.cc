/*
 * Compares two messages by walking them together, depth first, and stops at the first place where
 * they part. Difference lengthens the path at each level and calls itself on the members both
 * sides have; the sentence that Described builds then passes up unchanged through the callers. No
 * state is kept between calls.
 */
#include "tool/message_difference.h"

#include <algorithm>
#include <set>

#include "tool/value_notation.h"

namespace tool {
namespace {

std::string Described(const std::string& path, const std::string& captured,
                      const std::string& came) {
  return (path.empty() ? std::string("the message") : "\"" + path + "\"") + ": captured " +
         captured + ", came " + came;
}

std::optional<std::string> Difference(const values::Message& expected,
                                      const values::Message& actual, const std::string& path) {
  if (expected == actual) return std::nullopt;
  if (expected.is_object() && actual.is_object()) {
    // Both sides' keys in one sorted set, so a key that one side lacks is met at its own place in
    // the order.
    std::set<std::string> keys;
    for (const auto& [key, value] : expected.items()) keys.insert(key);
    for (const auto& [key, value] : actual.items()) keys.insert(key);
    for (const std::string& key : keys) {
      // No dot before a top-level key: "" and "k" give "k", "params[1]" and "k" give
      // "params[1].k".
      const std::string member = path.empty() ? key : path + "." + key;
      const bool inExpected = expected.contains(key);
      const bool inActual = actual.contains(key);
      if (!inExpected) return Described(member, "absent", FormatValue(actual[key]));
      if (!inActual) return Described(member, FormatValue(expected[key]), "absent");
      if (auto found = Difference(expected[key], actual[key], member)) return found;
    }
  }
  if (expected.is_array() && actual.is_array()) {
    const std::size_t common = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < common; ++i) {
      if (auto found = Difference(expected[i], actual[i], path + "[" + std::to_string(i) + "]")) {
        return found;
      }
    }
    // The shared elements are equal here, so only the length can differ: [1] against [1, 2] has
    // common 1 and reports element 1 as absent, then 2.
    const std::size_t i = common;
    const std::string element = path + "[" + std::to_string(i) + "]";
    if (i < expected.size()) return Described(element, FormatValue(expected[i]), "absent");
    if (i < actual.size()) return Described(element, "absent", FormatValue(actual[i]));
  }
  // Reached by unequal plain values and by values of different kinds, such as an array against a
  // number.
  return Described(path, FormatValue(expected), FormatValue(actual));
}

}  // namespace

std::optional<std::string> FirstDifference(const values::Message& expected,
                                           const values::Message& actual) {
  return Difference(expected, actual, "");
}

}  // namespace tool
