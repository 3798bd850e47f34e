// Wrappers for the values that have no direct message form: dates and binary data.
#ifndef EXTRUN_VALUES_DATE_VALUE_H_
#define EXTRUN_VALUES_DATE_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>

#include "values/message.h"

namespace values {

// A value that the platform sees as an object of a fixed shape.
class JValue {
 public:
  virtual Message ToMessageValue() const = 0;
  virtual ~JValue() = default;
};

// A calendar date and time of day, as the message form {"date": {"year", "month", "day",
// "hour", "minute", "second"}} carries it. Values are kept as given, never range-checked or
// normalised.
class DateValue : public JValue {
 public:
  DateValue() = default;
  // Takes the date and time-of-day fields; tm_wday, tm_yday, tm_isdst and the rest are ignored.
  explicit DateValue(const std::tm& t);
  // `inner` is the value of the member "date". Each field present is taken with ToInt32 (which
  // throws conversion_error for a kind that is no integer); absent fields, or an `inner` that is
  // not an object, give 0.
  explicit DateValue(const Message& inner);

  // The other fields are 0 and tm_zone is null.
  std::tm ToTm() const;
  // {"date": {...six integer members...}}.
  Message ToMessageValue() const override;

  std::int32_t year = 0;   // the full year, such as 2024
  std::int32_t month = 0;  // 1 to 12
  std::int32_t day = 0;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
};

// Binary data, as the message form {"binary": byte string} carries it. `data` is what the
// component sees; `byteString` is what the message carries.
class BinValue : public JValue {
 public:
  // Both sequences become copies of `bytes`.
  explicit BinValue(Bytes bytes);
  // Takes the member "binary" of `object` (conversion_error when it is missing): a byte string
  // gives both sequences; a text gives its UTF-8 bytes, undecoded, as `data` only; any other
  // kind leaves both empty.
  explicit BinValue(const Message& object);

  // {"binary": byteString}.
  Message ToMessageValue() const override;

  Bytes data;
  Bytes byteString;
};

// The bytes that BinValue(object) would take as `data`, without copying them: they stay valid
// while `object` is unchanged. conversion_error when "binary" is missing.
std::span<const std::uint8_t> BinaryData(const Message& object);

// {"binary": byteString}, taking the byte string value over.
Message BinaryObject(Message byteString);

}  // namespace values

#endif  // EXTRUN_VALUES_DATE_VALUE_H_
