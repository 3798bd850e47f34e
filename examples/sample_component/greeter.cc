/*
 * Implements the Greeter members behind the base class's tables. The base turns a name into a
 * table position, checks the number, the flags and the parameter count, and only then enters the
 * switches here, which pick a member by that same position. Inputs are copied out of the host's
 * records, and text and binary results go back through the host's allocator from memory(). A wrong
 * argument ends in Fail, which reports it to the host and makes the call answer false.
 */
#include "greeter.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "calendar.h"
#include "component/variant_helpers.h"

namespace sample {

using component::Variant;

namespace {

// Member numbers: the positions in the tables below.
enum Property : long { kGreeting, kLastGreeting, kLanguage };
enum Method : long { kGreet, kAddDays, kReverseBytes };

const PropertyInfo kProperties[] = {
    {{u"Greeting", u"Gruß"}, true, true},
    {{u"LastGreeting", u"LetzterGruß"}, true, false},
    {{u"Language", u"Sprache"}, true, false},
};

// The parameter count limits the indexes used on params: InvokeFunction refuses any other count,
// so params[1] exists for Greet and AddDays but not for ReverseBytes.
const MethodInfo kMethods[] = {
    {{u"Greet", u"Grüßen"}, 2, true},
    {{u"AddDays", u"TageAddieren"}, 2, true},
    {{u"ReverseBytes", u"BytesUmkehren"}, 1, true},
};

}  // namespace

const char16_t Greeter::kClassName[] = u"Greeter";

Greeter::Greeter() : SampleObject(kClassName, kProperties, kMethods), greeting_(u"Hello") {}

bool Greeter::GetProperty(long number, Variant* out) {
  switch (number) {
    case kGreeting:
      return component::SetText(memory(), out, greeting_);
    case kLastGreeting:
      return component::SetText(memory(), out, lastGreeting_);
    case kLanguage:
      return component::SetText(memory(), out, language());
  }
  return false;
}

bool Greeter::SetProperty(long number, const Variant& in) {
  // The record and its buffer are the host's: copy what is needed and keep no pointer.
  if (number == kGreeting) {
    if (!component::GetText(in, &greeting_)) return Fail(u"Greeting must be a text");
    return true;
  }
  return false;
}

// Positions count from 0, so 1 is the second parameter; the name, the date and the binary data
// have no default and answer false.
bool Greeter::GetParamDefault(long method, long position, Variant* out) {
  if (method == kGreet && position == 1) return component::SetText(memory(), out, u"!");
  if (method == kAddDays && position == 1) {
    component::SetInt32(out, 1);
    return true;
  }
  return false;
}

bool Greeter::Call(long method, Variant* params, Variant* result) {
  switch (method) {
    case kGreet:
      return Greet(params, result);
    case kAddDays:
      return AddDaysToDate(params, result);
    case kReverseBytes:
      return ReverseBytes(params, result);
  }
  return false;
}

bool Greeter::Greet(Variant* params, Variant* result) {
  std::u16string name;
  std::u16string punctuation;
  if (!component::GetText(params[0], &name)) return Fail(u"Greet: the name must be a text");
  if (!component::GetText(params[1], &punctuation))
    return Fail(u"Greet: the punctuation must be a text");
  // Stored before the result is written, so LastGreeting changes even when SetText then fails.
  lastGreeting_ = greeting_ + u", " + name + punctuation;
  return component::SetText(memory(), result, lastGreeting_);
}

// Renaming this to AddDays would hide the free function called below, since member names are found
// first.
bool Greeter::AddDaysToDate(Variant* params, Variant* result) {
  std::tm date{};
  long long days = 0;
  if (!component::GetDate(params[0], &date))
    return Fail(u"AddDays: the first parameter must be a date");
  if (!component::GetInteger(params[1], &days))
    return Fail(u"AddDays: the day count must be an integer");
  std::tm later{};
  if (!AddDays(date, days, &later)) return Fail(u"AddDays: the date is out of range");
  component::SetDate(result, later);
  return true;
}

bool Greeter::ReverseBytes(Variant* params, Variant* result) {
  std::vector<std::uint8_t> bytes;
  if (!component::GetBinary(params[0], &bytes))
    return Fail(u"ReverseBytes: the parameter must be binary");
  std::reverse(bytes.begin(), bytes.end());
  return component::SetBinary(memory(), result, bytes);
}

}  // namespace sample
