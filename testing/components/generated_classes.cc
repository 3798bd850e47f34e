// Classes "Members1999", "Members2000" and "Empty" of the full test component.
#include <string>

#include "full_classes.h"

namespace testcomp {
namespace {

using component::Variant;

// Call and Read answer with the number of the member asked for, so a caller can tell that the
// right one was reached: method 1234 answers 1234.
class GeneratedObject : public TestObject {
 public:
  GeneratedObject(long methodCount, long propertyCount) {
    extensionName = u"Generated";
    for (long i = 0; i < methodCount; ++i) {
      methods.push_back(
          {{Utf16("Method" + std::to_string(i)), Utf16("Methode" + std::to_string(i))}, 0, true});
    }
    for (long i = 0; i < propertyCount; ++i) {
      // The flags make each property readable and not writable, which is why the class overrides
      // Read and leaves Write alone.
      properties.push_back(
          {{Utf16("Property" + std::to_string(i)), Utf16("Eigenschaft" + std::to_string(i))},
           true,
           false});
    }
  }

 protected:
  bool Call(long method, Variant* result, Variant*, long) override {
    // A null result record is tolerated: the call still succeeds, only without a number to show
    // for it.
    if (result != nullptr) SetInt(*result, static_cast<std::int32_t>(method));
    return true;
  }
  bool Read(long number, Variant* out) override {
    SetInt(*out, static_cast<std::int32_t>(number));
    return true;
  }
};

class EmptyObject : public TestObject {
 public:
  EmptyObject() { extensionNameAnswer = false; }
};

}  // namespace

TestObject* NewGeneratedObject(long methodCount, long propertyCount) {
  return new GeneratedObject(methodCount, propertyCount);
}

TestObject* NewEmptyObject() { return new EmptyObject(); }

}  // namespace testcomp
