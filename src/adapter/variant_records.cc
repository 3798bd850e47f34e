#include "adapter/variant_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "values/variant_convert.h"

namespace adapter {
namespace {

using component::Variant;

bool OwnsBuffer(const Variant& record) {
  return record.type == component::kTypeNarrowText || record.type == component::kTypeText ||
         record.type == component::kTypeBinary;
}

}  // namespace

VariantRecords::VariantRecords(std::size_t count) : records(count), hostBuffers(count, nullptr) {
  if (count != 0) std::memset(records.data(), 0, count * sizeof(Variant));
}

VariantRecords::~VariantRecords() {
  // The empty texts and binaries the host made carry a count of 0, which ClearVariant leaves
  // alone. Free them wherever they are now (a component may have moved records around); a host
  // buffer that no record holds any more was replaced, and is the component's to release.
  for (Variant& record : records) {
    if (!OwnsBuffer(record) || record.buffer.count != 0 || record.buffer.pointer == nullptr) {
      continue;
    }
    auto own = std::find(hostBuffers.begin(), hostBuffers.end(), record.buffer.pointer);
    if (own == hostBuffers.end()) continue;
    *own = nullptr;
    std::free(record.buffer.pointer);
    record.buffer.pointer = nullptr;
  }
  for (Variant& record : records) values::ClearVariant(record);
}

bool VariantRecords::Fill(std::size_t index, const values::Message& value) {
  const bool converted = values::MessageValueToVariant(value, records[index]);
  NoteHostBuffer(index);
  return converted;
}

void VariantRecords::NoteHostBuffer(std::size_t index) {
  const Variant& record = records[index];
  if (OwnsBuffer(record)) hostBuffers[index] = record.buffer.pointer;
}

}  // namespace adapter
