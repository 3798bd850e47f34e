// A component library with one class, "Faulty", whose method "DereferenceNull" (number 1) writes
// through a null pointer: a real fault inside the component's own code, as a crash at a user's
// site would be. Method 0, "Touch", does nothing and answers true.
#include "components/component_kit.h"

namespace {

using component::Variant;

class Faulty : public testcomp::TestObject {
 public:
  Faulty() {
    extensionName = u"Faulty";
    methods = {
        {{u"Touch", u"Berühren"}, 0, true},
        {{u"DereferenceNull", u"NullDereferenzieren"}, 0, false},
    };
  }

 protected:
  bool Call(long method, Variant* result, Variant*, long) override {
    if (method == 1) WriteThroughNull();
    if (result != nullptr) testcomp::SetBool(*result, true);
    return true;
  }

 private:
  // A volatile pointer to volatile memory: the compiler can neither see the null nor drop the
  // store. The null check of the undefined-behaviour sanitizer would end the host before the
  // store faults, so it is off here: the point is the fault.
  [[gnu::noinline]] __attribute__((no_sanitize("null"))) static void WriteThroughNull() {
    volatile int* volatile target = nullptr;
    *target = 1;
  }
};

}  // namespace

TESTCOMP_EXPORT long GetClassObject(const char16_t* className, component::IComponentCore** object) {
  if (!testcomp::Same(className, u"Faulty")) return 0;
  *object = static_cast<component::IComponentCore*>(new Faulty());
  return 1;
}

TESTCOMP_EXPORT long DestroyObject(component::IComponentCore** object) {
  delete *object;
  *object = nullptr;
  return 0;
}
