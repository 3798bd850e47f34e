// Values for the tests of the message layer: the examples of RFC 8949, Appendix A, with what the
// message layer makes of each: the decoded value, and the value that comes back from a component
// that echoes it as a method parameter.
#ifndef EXTRUN_VALUES_TESTING_CBOR_EXAMPLES_H_
#define EXTRUN_VALUES_TESTING_CBOR_EXAMPLES_H_

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "values/message.h"

namespace values::examples {

// The bytes written as hexadecimal digits; spaces are ignored.
inline Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  // The first digit of a pair waits here until the second arrives; -1 means none is waiting. A
  // digit still waiting at the end is dropped, so the text needs an even number of them.
  int high = -1;
  for (const char c : hex) {
    if (c == ' ') continue;
    // Setting bit 0x20 folds capitals to small letters: 'F' (0x46) becomes 'f' (0x66), and 'f' -
    // 'a' + 10 is 15. Other characters are not detected, so callers must pass hexadecimal digits
    // and spaces only. The cast is there because isdigit is undefined for negative char values.
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      // For "1a" this joins 1 << 4 and 10 to 26.
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  return bytes;
}

// `depth` arrays nested in one another, built without recursion.
inline Message NestedArrays(std::size_t depth) {
  // This is the innermost array, and the loop wraps it depth - 1 times: a depth of 3 gives [[[]]].
  // Depths 0 and 1 both give [].
  Message value = Message::array();
  for (std::size_t i = 1; i < depth; ++i) {
    Message outer = Message::array();
    // Moving the value in keeps each step cheap; a copy would walk the whole nest built so far,
    // level by level.
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

// The helpers in StandardExamples fill this by position, so a new member belongs at the end, with
// a default. When `refused` is set, `value` and `echoed` hold nothing to compare with.
struct CborExample {
  std::string diagnostic;  // the example's diagnostic notation
  std::string hex;         // its encoding
  Message value;           // decoded
  Message echoed;          // the value after a trip into a component's record and back
  bool preferred = false;  // the encoder writes `value` as exactly these bytes
  bool refused = false;    // the frame does not decode
};

// Each call builds the table anew. A row whose `preferred` is false still has to decode to
// `value`; only the way back gives other bytes.
inline std::vector<CborExample> StandardExamples() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // NaN is unequal to itself, so a plain == on the doubles fails for the NaN rows; they need a
  // check of their own.
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // Arrays and maps have no record form: the component gets an empty record and gives back the
  // empty value.
  const Message kEmpty = Message::object();
  // For values that survive the trip through a record unchanged. The copy is made before `v` is
  // moved from. Floats show what `preferred` means: the encoder writes 100000.0 in the four-byte
  // form, which holds it exactly, and 1.1 in the eight-byte form, but 1.5 never in the two-byte
  // form of the example, so that row passes false.
  const auto same = [](std::string d, std::string hex, Message v, bool preferred = true) {
    Message echoed = v;
    return CborExample{std::move(d), std::move(hex), std::move(v), std::move(echoed), preferred};
  };
  // For values that a record changes. An integer keeps its low 32 bits, read as signed:
  // 1000000000000 is 0xE8D4A51000, of which 0xD4A51000 remains, and that is -727379968. In the
  // same way 18446744073709551615 becomes -1.
  const auto echo = [](std::string d, std::string hex, Message v, Message echoed,
                       bool preferred = true) {
    return CborExample{std::move(d), std::move(hex), std::move(v), std::move(echoed), preferred};
  };
  // The two nulls only fill the places of `value` and `echoed`; the last argument sets `refused`.
  const auto refused = [](std::string d, std::string hex) {
    return CborExample{std::move(d), std::move(hex), nullptr, nullptr, false, true};
  };
  const auto bytes = [](Bytes b) { return Message::binary(std::move(b)); };
  // A byte string goes into a component bare but comes back wrapped in an object with the single
  // member "binary", so rows with byte strings pair `bytes` with `binary`.
  const auto binary = [&](Bytes b) { return Message::object({{"binary", bytes(std::move(b))}}); };
  Message oneTo25 = Message::array();
  // Twenty-five elements are more than the 23 that fit into the head byte, so the definite form
  // starts with 98 19, the count in a byte of its own.
  for (std::uint64_t i = 1; i <= 25; ++i) oneTo25.push_back(i);
  // Shared by the five rows that write the same arrays with definite and indefinite lengths in
  // different places: the decoded value must not depend on the form.
  const Message nested = Message::array({1u, Message::array({2u, 3u}), Message::array({4u, 5u})});
  // Some rows show what decoding does to forms a message value cannot hold. Integers outside the
  // 64-bit ranges become decimal text: 3bffffffffffffffff stands for -1 - 18446744073709551615,
  // hence "-18446744073709551616". Other tags are dropped and their content kept, undefined
  // becomes null, and integer map keys become text, so {1: 2, 3: 4} gets the keys "1" and "3". The
  // pieces of an indefinite string are joined: h'0102' and h'030405' give five bytes. These rows
  // are not `preferred`, since the encoder does not restore the original form.
  return {
      same("0", "00", 0u),
      same("1", "01", 1u),
      same("10", "0a", 10u),
      same("23", "17", 23u),
      same("24", "1818", 24u),
      same("25", "1819", 25u),
      same("100", "1864", 100u),
      same("1000", "1903e8", 1000u),
      same("1000000", "1a000f4240", 1000000u),
      echo("1000000000000", "1b03bf811f8396f15a", 1000000000000u, -727379968),
      echo("18446744073709551615", "1bffffffffffffffff", 18446744073709551615u, -1),
      same("18446744073709551616", "c249010000000000000000", "18446744073709551616", false),
      same("-18446744073709551616", "3bffffffffffffffff", "-18446744073709551616", false),
      same("-18446744073709551617", "c349010000000000000000", "-18446744073709551617", false),
      same("-1", "20", -1),
      same("-10", "29", -10),
      same("-100", "3863", -100),
      same("-1000", "3903e7", -1000),
      same("0.0", "f90000", 0.0, false),
      same("-0.0", "f98000", -0.0, false),
      same("1.0", "f93c00", 1.0, false),
      same("1.1", "fb3ff199999999999a", 1.1),
      same("1.5", "f93e00", 1.5, false),
      same("65504.0", "f97bff", 65504.0, false),
      same("100000.0", "fa47c35000", 100000.0),
      same("3.4028234663852886e+38", "fa7f7fffff", 3.4028234663852886e+38),
      same("1.0e+300", "fb7e37e43c8800759c", 1.0e+300),
      same("5.960464477539063e-8", "f90001", 5.960464477539063e-8, false),
      same("0.00006103515625", "f90400", 0.00006103515625, false),
      same("-4.0", "f9c400", -4.0, false),
      same("-4.1", "fbc010666666666666", -4.1),
      same("Infinity (half)", "f97c00", kInf, false),
      same("NaN (half)", "f97e00", kNan, false),
      same("-Infinity (half)", "f9fc00", -kInf, false),
      same("Infinity (single)", "fa7f800000", kInf),
      same("NaN (single)", "fa7fc00000", kNan, false),
      same("-Infinity (single)", "faff800000", -kInf),
      same("Infinity (double)", "fb7ff0000000000000", kInf, false),
      same("NaN (double)", "fb7ff8000000000000", kNan),
      same("-Infinity (double)", "fbfff0000000000000", -kInf, false),
      same("false", "f4", false),
      same("true", "f5", true),
      same("null", "f6", nullptr),
      same("undefined", "f7", nullptr, false),
      refused("simple(16)", "f0"),
      refused("simple(255)", "f8ff"),
      same("0(\"2013-03-21T20:04:00Z\")", "c074323031332d30332d32315432303a30343a30305a",
           "2013-03-21T20:04:00Z", false),
      same("1(1363896240)", "c11a514b67b0", 1363896240u, false),
      same("1(1363896240.5)", "c1fb41d452d9ec200000", 1363896240.5, false),
      echo("23(h'01020304')", "d74401020304", bytes({1, 2, 3, 4}), binary({1, 2, 3, 4}), false),
      echo("24(h'6449455446')", "d818456449455446", bytes({0x64, 0x49, 0x45, 0x54, 0x46}),
           binary({0x64, 0x49, 0x45, 0x54, 0x46}), false),
      same("32(\"http://www.example.com\")", "d82076687474703a2f2f7777772e6578616d706c652e636f6d",
           "http://www.example.com", false),
      echo("h''", "40", bytes({}), binary({})),
      echo("h'01020304'", "4401020304", bytes({1, 2, 3, 4}), binary({1, 2, 3, 4})),
      same("\"\"", "60", ""),
      same("\"a\"", "6161", "a"),
      same("\"IETF\"", "6449455446", "IETF"),
      same("\"\\\"\\\\\"", "62225c", "\"\\"),
      same("\"\\u00fc\"", "62c3bc", "\xC3\xBC"),
      same("\"\\u6c34\"", "63e6b0b4", "\xE6\xB0\xB4"),
      same("\"\\ud800\\udd51\"", "64f0908591", "\xF0\x90\x85\x91"),
      echo("[]", "80", Message::array(), kEmpty),
      echo("[1, 2, 3]", "83010203", Message::array({1u, 2u, 3u}), kEmpty),
      echo("[1, [2, 3], [4, 5]]", "8301820203820405", nested, kEmpty),
      echo("[1, 2, ..., 25]", "98190102030405060708090a0b0c0d0e0f101112131415161718181819", oneTo25,
           kEmpty),
      echo("{}", "a0", Message::object(), kEmpty),
      echo("{1: 2, 3: 4}", "a201020304", Message::object({{"1", 2u}, {"3", 4u}}), kEmpty, false),
      echo("{\"a\": 1, \"b\": [2, 3]}", "a26161016162820203",
           Message::object({{"a", 1u}, {"b", Message::array({2u, 3u})}}), kEmpty),
      echo("[\"a\", {\"b\": \"c\"}]", "826161a161626163",
           Message::array({"a", Message::object({{"b", "c"}})}), kEmpty),
      echo("{\"a\": \"A\", ..., \"e\": \"E\"}", "a56161614161626142616361436164614461656145",
           Message::object({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}, {"e", "E"}}), kEmpty),
      echo("(_ h'0102', h'030405')", "5f42010243030405ff", bytes({1, 2, 3, 4, 5}),
           binary({1, 2, 3, 4, 5}), false),
      same("(_ \"strea\", \"ming\")", "7f657374726561646d696e67ff", "streaming", false),
      echo("[_ ]", "9fff", Message::array(), kEmpty, false),
      echo("[_ 1, [2, 3], [_ 4, 5]]", "9f018202039f0405ffff", nested, kEmpty, false),
      echo("[_ 1, [2, 3], [4, 5]]", "9f01820203820405ff", nested, kEmpty, false),
      echo("[1, [2, 3], [_ 4, 5]]", "83018202039f0405ff", nested, kEmpty, false),
      echo("[1, [_ 2, 3], [4, 5]]", "83019f0203ff820405", nested, kEmpty, false),
      echo("[_ 1, 2, ..., 25]", "9f0102030405060708090a0b0c0d0e0f101112131415161718181819ff",
           oneTo25, kEmpty, false),
      echo("{_ \"a\": 1, \"b\": [_ 2, 3]}", "bf61610161629f0203ffff",
           Message::object({{"a", 1u}, {"b", Message::array({2u, 3u})}}), kEmpty, false),
      echo("[\"a\", {_ \"b\": \"c\"}]", "826161bf61626163ff",
           Message::array({"a", Message::object({{"b", "c"}})}), kEmpty, false),
      echo("{_ \"Fun\": true, \"Amt\": -2}", "bf6346756ef563416d7421ff",
           Message::object({{"Fun", true}, {"Amt", -2}}), kEmpty, false),
  };
}

}  // namespace values::examples

#endif  // EXTRUN_VALUES_TESTING_CBOR_EXAMPLES_H_
