/*
 * A counter object with a 32-bit value and a ticker that is started with an event name, a count
 * and an interval. Properties and methods arrive as numbers, which GetProperty, SetProperty,
 * GetParamDefault and Call map to the value or the ticker. Incoming numbers are checked before any
 * state changes, so a refused request leaves both as they were.
 */
#include "counter.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include "component/variant_helpers.h"

namespace sample {

using component::Variant;

namespace {

// The enumerators follow the row order of kProperties and kMethods; a new row needs its enumerator
// at the same place.
enum Property : long { kValue, kTicking };
enum Method : long { kAdd, kReset, kExchange, kStartTicker, kStopTicker };

const PropertyInfo kProperties[] = {
    {{u"Value", u"Wert"}, true, true},
    {{u"Ticking", u"Läuft"}, true, false},
};

// The number in each row matches how many parameters the method reads, and the flag is set for Add
// alone, which writes a result.
const MethodInfo kMethods[] = {
    {{u"Add", u"Addieren"}, 1, true},
    {{u"Reset", u"Zurücksetzen"}, 0, false},
    {{u"Exchange", u"Tauschen"}, 1, false},
    {{u"StartTicker", u"TickerStarten"}, 2, false},
    {{u"StopTicker", u"TickerStoppen"}, 0, false},
};

const long kDefaultTicks = 3;
const long kDefaultIntervalMs = 100;
// The error texts in StartTicker spell out both limits, so change them together.
const long kMaxTicks = 1000;
const long kMaxIntervalMs = 60000;

// Takes the wider type so that a number can be tested before it is narrowed.
bool FitsInt32(long long number) {
  return number >= std::numeric_limits<std::int32_t>::min() &&
         number <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

const char16_t Counter::kClassName[] = u"Counter";

Counter::Counter() : SampleObject(kClassName, kProperties, kMethods) {}

bool Counter::GetProperty(long number, Variant* out) {
  switch (number) {
    case kValue:
      component::SetInt32(out, value_);
      return true;
    case kTicking:
      component::SetBool(out, ticker_.Running());
      return true;
  }
  return false;
}

bool Counter::SetProperty(long number, const Variant& in) {
  long long incoming = 0;
  if (number != kValue) return false;
  if (!component::GetInteger(in, &incoming) || !FitsInt32(incoming)) {
    return Fail(u"Value must be a 32-bit integer");
  }
  value_ = static_cast<std::int32_t>(incoming);
  return true;
}

// Add without an amount thus counts up by 1. Exchange gets no default, since its value has to come
// from the caller.
bool Counter::GetParamDefault(long method, long position, Variant* out) {
  if (method == kAdd && position == 0) {
    component::SetInt32(out, 1);
  } else if (method == kStartTicker && position == 0) {
    component::SetInt32(out, kDefaultTicks);
  } else if (method == kStartTicker && position == 1) {
    component::SetInt32(out, kDefaultIntervalMs);
  } else {
    return false;
  }
  return true;
}

bool Counter::Call(long method, Variant* params, Variant* result) {
  switch (method) {
    case kAdd:
      return Add(params, result);
    case kReset:
      // Only the value is cleared; a running ticker goes on.
      value_ = 0;
      return true;
    case kExchange:
      return Exchange(params);
    case kStartTicker:
      return StartTicker(params);
    case kStopTicker:
      ticker_.Stop();
      return true;
  }
  return false;
}

void Counter::Stop() { ticker_.Stop(); }

bool Counter::Add(Variant* params, Variant* result) {
  long long amount = 0;
  if (!component::GetInteger(params[0], &amount))
    return Fail(u"Add: the amount must be an integer");
  const long long sum = value_ + amount;
  // Tested before value_ is assigned: at 2147483647, adding 1 fails and the counter keeps its
  // value.
  if (!FitsInt32(sum)) return Fail(u"Add: the sum does not fit in 32 bits");
  value_ = static_cast<std::int32_t>(sum);
  component::SetInt32(result, value_);
  return true;
}

bool Counter::Exchange(Variant* params) {
  long long incoming = 0;
  if (!component::GetInteger(params[0], &incoming) || !FitsInt32(incoming)) {
    return Fail(u"Exchange: the value must be a 32-bit integer");
  }
  // A parameter changed in place travels back to the platform. The record held a number, so
  // there is no buffer of the host's to take care of.
  component::SetInt32(&params[0], value_);
  // Comes last because the parameter must take the old value first: holding 5 and given 9, the
  // call hands back 5 and keeps 9.
  value_ = static_cast<std::int32_t>(incoming);
  return true;
}

bool Counter::StartTicker(Variant* params) {
  long long count = 0;
  long long intervalMs = 0;
  if (!component::GetInteger(params[0], &count) || count < 1 || count > kMaxTicks) {
    return Fail(u"StartTicker: the count must be an integer from 1 to 1000");
  }
  // An interval of 0 is accepted, while a count of 0 is refused above.
  if (!component::GetInteger(params[1], &intervalMs) || intervalMs < 0 ||
      intervalMs > kMaxIntervalMs) {
    return Fail(u"StartTicker: the interval must be from 0 to 60000 milliseconds");
  }
  // The ticker needs a host to start with; without one the call fails before touching a ticker
  // that may be running.
  if (host() == nullptr) return false;
  ticker_.Start(host(), extensionName(), u"Tick", count, std::chrono::milliseconds(intervalMs));
  return true;
}

}  // namespace sample
