// The two ends of a method call's variant records: how the supplied parameters get into them,
// and what is read from them before they are cleared. The message values of the general path
// are one pair of ends; the plain call, which reads and writes CBOR bytes straight, is another.
// CallMethodWith drives both alike: the order in which they read, and what the reply carries
// (values::call_reply), are decided there for every route.
#ifndef EXTRUN_ADAPTER_CALL_RECORDS_H_
#define EXTRUN_ADAPTER_CALL_RECORDS_H_

#include <cstddef>

#include "adapter/variant_records.h"
#include "component/variant.h"
#include "values/call_reply.h"

namespace adapter {

class CallRecords {
 public:
  // Converts the supplied parameters into the first `count` of `records` (as many as there are
  // of both, each record still as it was made, through VariantRecords::Fill or FillWith) and
  // answers how many were supplied; the records from that number on get the component's
  // defaults.
  virtual std::size_t Fill(VariantRecords& records, std::size_t count) = 0;
  // What the call left, once the strict mode has checked the records' buffers, read in this
  // order whatever the component answered: the result record (a function only), then the
  // `count` parameter records (a method with parameters only). Each is read also when the
  // reply does not carry it (`carried` false), so that a conversion that throws fails the call
  // on every route. What these throw leaves the call; the records are cleared all the same.
  virtual void ReadResult(const component::Variant& result, bool carried) = 0;
  virtual void ReadParameters(const component::Variant* records, std::size_t count,
                              bool carried) = 0;
  // The end of the call, with what its reply tells, while the records still hold what the
  // component left; also for a call that did not reach a component (no object is bound: the
  // outcome is values::call_reply::kNotReached, and nothing was read).
  virtual void Returned(const values::call_reply::Outcome& outcome) = 0;

 protected:
  ~CallRecords() = default;
};

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_CALL_RECORDS_H_
