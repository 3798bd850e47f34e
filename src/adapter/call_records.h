// The two ends of a method call's variant records: how the supplied parameters get into them,
// and what is read from them before they are cleared. The message values of the general path
// are one pair of ends; the plain call, which reads and writes CBOR bytes straight, is another.
#ifndef EXTRUN_ADAPTER_CALL_RECORDS_H_
#define EXTRUN_ADAPTER_CALL_RECORDS_H_

#include <cstddef>

#include "adapter/variant_records.h"
#include "component/variant.h"

namespace adapter {

class CallRecords {
 public:
  // Converts the supplied parameters into the first `count` of `records` (as many as there are
  // of both, each record still as it was made, through VariantRecords::Fill or FillWith) and
  // answers how many were supplied; the records from that number on get the component's
  // defaults.
  virtual std::size_t Fill(VariantRecords& records, std::size_t count) = 0;
  // Reads what the call left, whatever `ok`: the `count` parameter records (none when the
  // method has no parameters) and the result record (null for a procedure), once the strict
  // mode has checked their buffers. Not called when no object is bound. What this throws leaves
  // the call; the records are cleared all the same.
  virtual void Returned(const component::Variant* records, std::size_t count,
                        const component::Variant* result, bool ok) = 0;

 protected:
  ~CallRecords() = default;
};

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_CALL_RECORDS_H_
