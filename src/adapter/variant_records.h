// Variant records that the host owns while it hands them to a component.
#ifndef EXTRUN_ADAPTER_VARIANT_RECORDS_H_
#define EXTRUN_ADAPTER_VARIANT_RECORDS_H_

#include <cstddef>
#include <vector>

#include "component/variant.h"
#include "values/message.h"

namespace adapter {

// A contiguous array of records, zeroed when made and cleared when the holder goes, also while
// an exception unwinds, so no buffer in them outlives the operation.
//
// Clearing releases what each record holds by then as values::ClearVariant does, and also the
// zero-count buffer (an empty text or binary) that Fill put there when the record still holds
// it. A zero-count buffer the component put into a record is never released: it may not come
// from the heap.
class VariantRecords {
 public:
  explicit VariantRecords(std::size_t count);
  ~VariantRecords();
  VariantRecords(const VariantRecords&) = delete;
  VariantRecords& operator=(const VariantRecords&) = delete;

  // Null when there are no records.
  component::Variant* Data() { return records.empty() ? nullptr : records.data(); }
  std::size_t Size() const { return records.size(); }
  component::Variant& operator[](std::size_t index) { return records[index]; }

  // Converts `value` into record `index`, which must still be as it was made (see
  // values::MessageValueToVariant), and notes the buffer the conversion made.
  bool Fill(std::size_t index, const values::Message& value);
  // Lets `convert` write record `index` (still as it was made) and notes the buffer it made, as
  // Fill does.
  template <typename Convert>
  void FillWith(std::size_t index, Convert&& convert) {
    convert(records[index]);
    NoteHostBuffer(index);
  }

 private:
  // Notes the buffer that record `index` now holds, if any, as the host's.
  void NoteHostBuffer(std::size_t index);

  std::vector<component::Variant> records;
  // The buffer Fill put into each record, null where it put none.
  std::vector<void*> hostBuffers;
};

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_VARIANT_RECORDS_H_
