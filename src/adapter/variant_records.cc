#include "adapter/variant_records.h"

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
  for (std::size_t i = 0; i < records.size(); ++i) {
    Variant& record = records[i];
    if (OwnsBuffer(record) && record.buffer.count == 0 && record.buffer.pointer != nullptr &&
        record.buffer.pointer == hostBuffers[i]) {
      std::free(record.buffer.pointer);
      record.buffer.pointer = nullptr;
    }
    values::ClearVariant(record);
  }
}

bool VariantRecords::Fill(std::size_t index, const values::Message& value) {
  Variant& record = records[index];
  const bool converted = values::MessageValueToVariant(value, record);
  if (OwnsBuffer(record)) hostBuffers[index] = record.buffer.pointer;
  return converted;
}

}  // namespace adapter
