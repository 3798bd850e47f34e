// Variant records that the host owns while it hands them to a component.
#ifndef EXTRUN_ADAPTER_VARIANT_RECORDS_H_
#define EXTRUN_ADAPTER_VARIANT_RECORDS_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "adapter/block_registry.h"
#include "adapter/guarded_area.h"
#include "component/variant.h"
#include "values/inline_vector.h"
#include "values/message.h"

namespace adapter {

// A contiguous array of records, zeroed when made and cleared when the holder goes, also while
// an exception unwinds, so no buffer in them outlives the operation. Convert what the records
// hold before they go: clearing comes after every conversion.
//
// Clearing releases what each record holds by then as values::ClearVariant does (a reference
// record stands for the record it refers to), and also the zero-count buffer (an empty text or
// binary) that Fill put there when the record still holds it. A zero-count buffer the component
// put into a record is never released: it may not come from the heap. A buffer that several
// records hold (a component may copy one record into another, or refer to one) is released
// once.
class VariantRecords {
 public:
  // With `blocks`, the buffers Fill makes are listed there, and those released are forgotten.
  explicit VariantRecords(std::size_t count, BlockRegistry* blocks = nullptr);
  // Strict mode's form for a call: records 0 to `parameters` - 1 end where an inaccessible page
  // begins, so that a component that reads beyond the parameters it declared faults at once;
  // the other records lie before them. With `kept`, the records take its mapping when no other
  // records hold it; they are zeroed all the same.
  struct GuardParameters {
    std::size_t parameters;
    KeptGuardedArea* kept = nullptr;
  };
  VariantRecords(std::size_t count, BlockRegistry* blocks, GuardParameters guarded);
  ~VariantRecords();
  VariantRecords(const VariantRecords&) = delete;
  VariantRecords& operator=(const VariantRecords&) = delete;

  // Null when there are no records.
  component::Variant* Data() { return count == 0 ? nullptr : &(*this)[0]; }
  std::size_t Size() const { return count; }
  component::Variant& operator[](std::size_t index) { return first[Position(index)]; }
  // The inaccessible page after the guarded records; null for records without one.
  const void* Guard() const { return area ? area->Guard() : nullptr; }
  std::size_t GuardSize() const { return area ? area->GuardSize() : 0; }

  // Converts `value` into record `index`, which must still be as it was made (see
  // values::MessageValueToVariant), and notes the buffer the conversion made.
  bool Fill(std::size_t index, const values::Message& value);
  // Lets `convert` write record `index` (still as it was made) and notes the buffer it made, as
  // Fill does.
  template <typename Convert>
  void FillWith(std::size_t index, Convert&& convert) {
    convert((*this)[index]);
    NoteHostBuffer(index);
  }

  // Strict mode: checks the buffer of every record against `blocks` before anything reads or
  // releases it. A buffer that is no listed block, a count beyond its block, or a narrow text
  // without its zero inside its block is a fault: the record lets go of it (it is neither read
  // nor released, but kept in `blocks`) and the answer names the first fault, calling record i
  // `name(i)`. Empty when every buffer is sound.
  std::string CheckBuffers(BlockRegistry& blocks,
                           const std::function<std::string(std::size_t)>& name);

 private:
  // Notes the buffer that record `index` now holds, if any, as the host's.
  void NoteHostBuffer(std::size_t index);

  // Where record `index` lies from `first`: the guarded records come last.
  std::size_t Position(std::size_t index) const {
    return index < guarded ? count - guarded + index : index - guarded;
  }

  // A call of a few parameters keeps its records, and what clearing needs, in place.
  static constexpr std::size_t kInlineRecords = 8;

  std::size_t count;
  std::size_t guarded;
  // The records: in place, or in the guarded area.
  values::InlineVector<component::Variant, kInlineRecords> records;
  std::optional<KeptGuardedArea::Use> area;
  component::Variant* first;
  // The buffer Fill put into each record, null where it put none.
  values::InlineVector<void*, kInlineRecords> hostBuffers;
  BlockRegistry* blocks;
  // The buffers clearing releases, room for one per record made beforehand.
  values::InlineVector<void*, kInlineRecords> releasing;
};

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_VARIANT_RECORDS_H_
