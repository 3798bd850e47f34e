// Fuzzes the message layer. The input is taken both as a CBOR body and as JSON text; whatever
// decodes must encode again, decode to the same value, and dump to JSON text that parses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "values/cbor_codec.h"
#include "values/message.h"

namespace {

// The conversions a handler applies to a member; only their own error may come out.
void Convert(const values::Message& value) {
  try {
    values::ToInt32(value);
  } catch (const values::conversion_error&) {
  }
  try {
    values::ToUInt64(value);
  } catch (const values::conversion_error&) {
  }
  try {
    values::ToBool(value);
  } catch (const values::conversion_error&) {
  }
  try {
    values::ToText(value);
  } catch (const values::conversion_error&) {
  }
}

// A value that decoded or parsed: its CBOR decodes to a value with the same CBOR (byte equality
// also holds for NaN), and its compact JSON text parses.
void CheckRoundTrip(const values::Message& value) {
  const values::Bytes encoded = values::EncodeCbor(value);
  const values::Message decoded = values::DecodeCbor(encoded.data(), encoded.size());
  FUZZ_CHECK(values::EncodeCbor(decoded) == encoded);
  const std::string text = values::DumpCompact(value);
  values::ParseJsonText(text);
  Convert(value);
}

std::optional<values::Message> FromCbor(const std::uint8_t* data, std::size_t size) {
  try {
    return values::DecodeCbor(data, size);
  } catch (const values::SerializationError&) {
    return std::nullopt;
  }
}

std::optional<values::Message> FromJson(std::string_view text) {
  try {
    return values::ParseJsonText(text);
  } catch (const values::SerializationError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const std::optional<values::Message> value = FromCbor(data, size)) CheckRoundTrip(*value);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<values::Message> value = FromJson(text)) CheckRoundTrip(*value);
  return 0;
}
