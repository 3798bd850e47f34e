// Fuzzes the capture reader. The input is taken as a whole capture file: it must be read in one
// pass and record by record alike, again after a rewind, and every accessor of every record
// must answer without reading past what the record holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "fuzz/fuzz_check.h"

namespace {

using capture::FieldKey;
using capture::Record;

// Every key a field can have: the known ones, and unknown ones on either side.
constexpr unsigned kLastKey = 32;

void Access(const Record& record) {
  capture::KindName(record.kind);
  FUZZ_CHECK(record.IsFrame() || record.channel.empty());
  if (record.Written()) FUZZ_CHECK(record.IsFrame());
  record.Incomplete();
  for (unsigned key = 0; key <= kLastKey; ++key) {
    const auto fieldKey = static_cast<FieldKey>(key);
    capture::FieldName(fieldKey);
    const auto number = record.Number(fieldKey);
    const auto signedNumber = record.Signed(fieldKey);
    FUZZ_CHECK(number.has_value() == signedNumber.has_value());
    if (number) FUZZ_CHECK(static_cast<std::uint64_t>(*signedNumber) == *number);
    const auto text = record.Text(fieldKey);
    const std::vector<std::string> texts = record.Texts(fieldKey);
    FUZZ_CHECK(text.has_value() == !texts.empty());
    if (text) FUZZ_CHECK(*text == texts.front());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const capture::Capture whole = capture::ParseCapture(data, size);
  FUZZ_CHECK(whole.error.empty() || whole.records.empty());
  for (const Record& record : whole.records) Access(record);

  capture::CaptureReader reader(data, size);
  FUZZ_CHECK(reader.Error() == whole.error);
  Record record;
  for (int pass = 0; pass < 2; ++pass) {
    std::size_t count = 0;
    while (reader.Next(record)) {
      FUZZ_CHECK(count < whole.records.size());
      const Record& expected = whole.records[count];
      FUZZ_CHECK(record.kind == expected.kind && record.time == expected.time);
      FUZZ_CHECK(record.body == expected.body && record.channel == expected.channel);
      FUZZ_CHECK(record.fields.size() == expected.fields.size());
      ++count;
      FUZZ_CHECK(reader.Count() == count);
    }
    FUZZ_CHECK(!reader.Next(record));
    FUZZ_CHECK(count == whole.records.size());
    FUZZ_CHECK(reader.Warning() == whole.warning);
    reader.Rewind();
  }
  return 0;
}
