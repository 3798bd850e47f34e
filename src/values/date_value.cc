/*
 * Converts dates and binary data between their C++ wrappers and the message objects {"date": ...}
 * and {"binary": ...}. Dates pass field by field, and the year and month offsets of std::tm are
 * applied on the way in and taken off again in ToTm. BinValue reads its object through BinaryData,
 * so both accept the same kinds and throw alike when the member is missing.
 */
#include "values/date_value.h"

#include <utility>

namespace values {
namespace {

// Offsets applied without a range test must wrap rather than overflow.
std::int32_t WrappingAdd(std::int32_t value, std::int32_t offset) {
  // The sum is taken unsigned, where wrapping is defined: INT32_MIN with offset -1900 gives
  // INT32_MAX - 1899.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                   static_cast<std::uint32_t>(offset));
}

std::int32_t FieldOf(const Message& inner, std::string_view name) {
  // Member throws for an absent key, so presence is tested first. A member that is present but
  // null still reaches ToInt32 and throws.
  return HasMember(inner, name) ? ToInt32(Member(inner, name)) : 0;
}

}  // namespace

DateValue::DateValue(const std::tm& t)
    : year(WrappingAdd(t.tm_year, 1900)),
      month(WrappingAdd(t.tm_mon, 1)),
      day(t.tm_mday),
      hour(t.tm_hour),
      minute(t.tm_min),
      second(t.tm_sec) {}

DateValue::DateValue(const Message& inner)
    : year(FieldOf(inner, "year")),
      month(FieldOf(inner, "month")),
      day(FieldOf(inner, "day")),
      hour(FieldOf(inner, "hour")),
      minute(FieldOf(inner, "minute")),
      second(FieldOf(inner, "second")) {}

std::tm DateValue::ToTm() const {
  std::tm t{};
  t.tm_year = WrappingAdd(year, -1900);
  t.tm_mon = WrappingAdd(month, -1);
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

Message DateValue::ToMessageValue() const {
  Message inner = Message::object();
  inner["year"] = year;
  inner["month"] = month;
  inner["day"] = day;
  inner["hour"] = hour;
  inner["minute"] = minute;
  inner["second"] = second;
  Message outer = Message::object();
  outer["date"] = std::move(inner);
  return outer;
}

// `data` is declared before `byteString` and so is initialised first: the copy is made before the
// move takes `bytes` away.
BinValue::BinValue(Bytes bytes) : data(bytes), byteString(std::move(bytes)) {}

BinValue::BinValue(const Message& object) {
  const std::span<const std::uint8_t> bytes = BinaryData(object);
  data.assign(bytes.begin(), bytes.end());
  // A text stays out of `byteString`, so ToMessageValue then carries an empty byte string.
  if (Member(object, "binary").is_binary()) byteString = data;
}

Message BinValue::ToMessageValue() const { return BinaryObject(ByteString(byteString)); }

std::span<const std::uint8_t> BinaryData(const Message& object) {
  const Message& binary = Member(object, "binary");
  if (binary.is_binary()) {
    const auto& bytes = binary.get_binary();
    return {bytes.data(), bytes.size()};
  }
  if (binary.is_string()) {
    const auto& text = binary.get_ref<const std::string&>();
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }
  return {};
}

Message BinaryObject(Message byteString) {
  Message object = Message::object();
  object["binary"] = std::move(byteString);
  return object;
}

}  // namespace values
