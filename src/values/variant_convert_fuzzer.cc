// Fuzzes the conversions between message values and variant records.
//
// The input is taken twice: as a CBOR body whose value (and each element or member of it) goes
// into a record and back, and as a record itself (its first 64 bytes, the rest as the buffer
// a text, binary or reference record points to) that goes to a message value and back. One
// trip may change a value (an unsigned integer comes back signed, an object without "date" or
// "binary" comes back empty); a second trip must not change it again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "component/variant.h"
#include "fuzz/fuzz_check.h"
#include "values/cbor_codec.h"
#include "values/lib_exception.h"
#include "values/message.h"
#include "values/variant_convert.h"

namespace {

using component::Variant;

constexpr std::size_t kMaxArrayRecords = 64;

bool HasBuffer(const Variant& v) {
  return v.type == component::kTypeNarrowText || v.type == component::kTypeText ||
         v.type == component::kTypeBinary;
}

// ClearVariant, then the buffers it leaves alone by contract (those with a count of 0), which
// the fuzzer made itself or had made for it.
void Release(Variant& v) {
  values::ClearVariant(v);
  if (HasBuffer(v) && v.buffer.pointer != nullptr) {
    std::free(v.buffer.pointer);
    v.buffer.pointer = nullptr;
  }
}

// Zeroed records, released on every way out.
class Records {
 public:
  explicit Records(std::size_t count) : records(count) {
    if (count != 0) std::memset(records.data(), 0, count * sizeof(Variant));
  }
  ~Records() {
    for (Variant& v : records) Release(v);
  }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  Variant& operator[](std::size_t i) { return records[i]; }
  std::vector<Variant>& All() { return records; }

 private:
  std::vector<Variant> records;
};

// The record form of `m`, or nothing when it has none or the conversion refuses it (text that
// is not UTF-8, date fields that are no integers).
bool ToRecord(const values::Message& m, Variant& v) {
  try {
    return values::MessageValueToVariant(m, v);
  } catch (const values::lib_exception&) {
  } catch (const values::conversion_error&) {
  }
  return false;
}

// The message form of `v`, or nothing when it has none or its text is not UTF-16.
std::optional<values::Message> ToMessage(const Variant& v) {
  values::Message m;
  try {
    if (!values::VariantToMessageValue(v, m)) return std::nullopt;
  } catch (const values::lib_exception&) {
    return std::nullopt;
  }
  values::DumpCompact(m);
  return m;
}

// A message value that came out of a record converts again, without error, to a record that
// gives the same value.
void CheckStable(const values::Message& once) {
  Records records(1);
  FUZZ_CHECK(values::MessageValueToVariant(once, records[0]));
  const std::optional<values::Message> twice = ToMessage(records[0]);
  FUZZ_CHECK(twice.has_value());
  FUZZ_CHECK(values::EncodeCbor(*twice) == values::EncodeCbor(once));
}

void MessageTrip(const values::Message& m) {
  Records records(1);
  if (!ToRecord(m, records[0])) return;
  const std::optional<values::Message> once = ToMessage(records[0]);
  FUZZ_CHECK(once.has_value());
  CheckStable(*once);
}

void ArrayTrip(const values::Message& array) {
  Records records(array.size() < kMaxArrayRecords ? array.size() : kMaxArrayRecords);
  try {
    values::MessageArrayToVariants(array, records.All());
  } catch (const values::lib_exception&) {
  } catch (const values::conversion_error&) {
  }
  values::Message back = values::Message::array();
  values::VariantsToMessageArray(records.All(), back);
  FUZZ_CHECK(back.size() == records.All().size());
}

void FromCbor(const std::uint8_t* data, std::size_t size) {
  values::Message m;
  try {
    m = values::DecodeCbor(data, size);
  } catch (const values::SerializationError&) {
    return;
  }
  MessageTrip(m);
  if (m.is_array()) {
    ArrayTrip(m);
  } else {
    bool refused = false;
    Records none(0);
    try {
      values::MessageArrayToVariants(m, none.All());
    } catch (const values::conversion_error&) {
      refused = true;
    }
    FUZZ_CHECK(refused);
  }
  if (m.is_array() || m.is_object()) {
    for (const values::Message& element : m) MessageTrip(element);
  }
}

void* Copy(const std::uint8_t* data, std::size_t size, std::size_t zeroBytes) {
  auto* copy = static_cast<std::uint8_t*>(std::malloc(size + zeroBytes));
  FUZZ_CHECK(copy != nullptr);
  if (size != 0) std::memcpy(copy, data, size);
  std::memset(copy + size, 0, zeroBytes);
  return copy;
}

// Points a buffer record at a malloc'd copy of `rest`, with its count kept within the copy. An
// empty `rest` leaves a null pointer, whatever the count.
void AttachBuffer(const std::uint8_t* rest, std::size_t size, Variant& v) {
  if (size == 0) {
    v.buffer.pointer = nullptr;
    return;
  }
  switch (v.type) {
    case component::kTypeNarrowText:
      v.buffer.pointer = Copy(rest, size, 1);
      break;
    case component::kTypeText: {
      const std::size_t units = size / sizeof(char16_t);
      v.buffer.pointer = Copy(rest, units * sizeof(char16_t), sizeof(char16_t));
      const auto count = static_cast<std::int32_t>(v.buffer.count);
      if (count > 0 && static_cast<std::size_t>(count) > units) {
        v.buffer.count = static_cast<std::uint32_t>(units);
      }
      break;
    }
    default:
      v.buffer.pointer = Copy(rest, size, 0);
      if (v.buffer.count > size) v.buffer.count = static_cast<std::uint32_t>(size);
      break;
  }
}

void FromRecord(const std::uint8_t* data, std::size_t size) {
  const std::size_t head = size < sizeof(Variant) ? size : sizeof(Variant);
  const std::uint8_t* rest = data + head;
  const std::size_t restSize = size - head;
  Records records(2);
  Variant& v = records[0];
  std::memcpy(&v, data, head);
  if (HasBuffer(v)) {
    AttachBuffer(rest, restSize, v);
  } else if (v.type == component::kTypeReference) {
    // An empty rest makes a record that refers to itself, which clearing must survive.
    Variant& target = restSize == 0 ? v : records[1];
    if (restSize != 0) {
      target.type = component::kTypeBinary;
      target.buffer.count = static_cast<std::uint32_t>(restSize);
      target.buffer.pointer = Copy(rest, restSize, 0);
    }
    v.reference = &target;
    values::ClearVariant(v);
    FUZZ_CHECK(target.type == component::kTypeReference || target.buffer.pointer == nullptr);
    v.type = component::kTypeEmpty;
    v.reference = nullptr;
    return;
  }
  if (const std::optional<values::Message> once = ToMessage(v)) {
    Records again(1);
    if (ToRecord(*once, again[0])) {
      const std::optional<values::Message> twice = ToMessage(again[0]);
      FUZZ_CHECK(twice.has_value());
      CheckStable(*twice);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FromCbor(data, size);
  FromRecord(data, size);
  return 0;
}
