// Class "Counter": a number, a parameter by reference, and events from a worker thread.
//
// Properties: Value (read and write, 0 at first), Ticking (read only, whether a ticker runs).
// Methods: Add(amount = 1) adds to Value and answers the new Value; Reset() sets Value to 0;
// Exchange(value) stores `value` in Value and hands the previous Value back in the parameter;
// StartTicker(count = 3, interval = 100) raises `count` events "Tick" from a thread of its
// own, one every `interval` milliseconds, with data "1", "2", ...; StopTicker() ends them.
#ifndef SAMPLE_COMPONENT_COUNTER_H_
#define SAMPLE_COMPONENT_COUNTER_H_

#include <cstdint>

#include "sample_object.h"
#include "ticker.h"

namespace sample {

class Counter : public SampleObject {
 public:
  static const char16_t kClassName[];

  Counter();

 private:
  bool GetProperty(long number, component::Variant* out) override;
  bool SetProperty(long number, const component::Variant& in) override;
  bool GetParamDefault(long method, long position, component::Variant* out) override;
  bool Call(long method, component::Variant* params, component::Variant* result) override;
  // Joins the ticker's thread: after Shutdown no event may reach the host.
  void Stop() override;

  bool Add(component::Variant* params, component::Variant* result);
  bool Exchange(component::Variant* params);
  bool StartTicker(component::Variant* params);

  std::int32_t value_ = 0;
  Ticker ticker_;
};

}  // namespace sample

#endif  // SAMPLE_COMPONENT_COUNTER_H_
