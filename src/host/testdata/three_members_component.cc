// A component library with one small class, "Three": three named methods, one of them with two
// parameters of which the second has a default, and two named properties. Its description is
// short enough to be compared whole.
#include "components/component_kit.h"

namespace {

using component::Variant;

class ThreeMembers : public testcomp::TestObject {
 public:
  ThreeMembers() {
    extensionName = u"Three";
    version = 300;
    methods = {
        {{u"Open", u"Öffnen"}, 0, true},
        {{u"Move", u"Bewegen"}, 2, false},
        {{u"Close", u"Schließen"}, 1, true},
    };
    properties = {
        {{u"Name", u"Bezeichnung"}, true, true},
        {{u"Size", u"Größe"}, true, false},
    };
  }

 protected:
  bool Default(long method, long position, Variant* out) override {
    if (method != 1 || position != 1) return false;
    testcomp::SetInt(*out, 5);
    return true;
  }
};

}  // namespace

TESTCOMP_EXPORT long GetClassObject(const char16_t* className, component::IComponentCore** object) {
  if (!testcomp::Same(className, u"Three")) return 0;
  *object = static_cast<component::IComponentCore*>(new ThreeMembers());
  return 1;
}

TESTCOMP_EXPORT long DestroyObject(component::IComponentCore** object) {
  delete *object;
  *object = nullptr;
  return 0;
}
