// Class "Greeter": texts, dates and binary data in and out.
//
// Properties: Greeting (read and write, "Hello" at first), LastGreeting (read only), Language
// (read only, the locale or language code the host applied).
// Methods: Greet(name, punctuation = "!") answers "<Greeting>, <name><punctuation>";
// AddDays(date, days = 1) answers the date `days` days later; ReverseBytes(data) answers the
// bytes in reverse order.
#ifndef SAMPLE_COMPONENT_GREETER_H_
#define SAMPLE_COMPONENT_GREETER_H_

#include <string>

#include "sample_object.h"

namespace sample {

class Greeter : public SampleObject {
 public:
  // The class name the host asks GetClassObject for.
  static const char16_t kClassName[];

  Greeter();

 private:
  bool GetProperty(long number, component::Variant* out) override;
  bool SetProperty(long number, const component::Variant& in) override;
  bool GetParamDefault(long method, long position, component::Variant* out) override;
  bool Call(long method, component::Variant* params, component::Variant* result) override;

  bool Greet(component::Variant* params, component::Variant* result);
  bool AddDaysToDate(component::Variant* params, component::Variant* result);
  bool ReverseBytes(component::Variant* params, component::Variant* result);

  std::u16string greeting_;
  std::u16string lastGreeting_;
};

}  // namespace sample

#endif  // SAMPLE_COMPONENT_GREETER_H_
