// The exports of the full test component; its classes are described in full_component.h.
#include "full_component.h"

#include <vector>

#include "full_classes.h"

using namespace testcomp;

// The name is logged before the lookup, so a refused name also shows up in the log; for one,
// `*object` is left untouched and the answer is 0. A new class needs a branch here and its name in
// kFullClassNames.
TESTCOMP_EXPORT long GetClassObject(const char16_t* className, component::IComponentCore** object) {
  Log("GetClassObject " + Utf8(className));
  TestObject* created = nullptr;
  if (Same(className, main_class::kName)) {
    created = NewMainObject();
  } else if (Same(className, callbacks_class::kName)) {
    created = NewCallbacksObject(false);
  } else if (Same(className, bind_depth_class::kName)) {
    created = NewCallbacksObject(true);
  } else if (Same(className, kMembers1999Name)) {
    created = NewGeneratedObject(1000, 999);
  } else if (Same(className, kMembers2000Name)) {
    // 1000 methods plus 1000 properties make the 2000 members of the name; the branch above stops
    // one property short, at 1999.
    created = NewGeneratedObject(1000, 1000);
  } else if (Same(className, kEmptyName)) {
    created = NewEmptyObject();
  }
  if (created == nullptr) return 0;
  *object = static_cast<component::IComponentCore*>(created);
  return 1;
}

TESTCOMP_EXPORT long DestroyObject(component::IComponentCore** object) {
  return DestroyHandedOutObject(object);
}

TESTCOMP_EXPORT int SetPlatformCapabilities(int capabilities) {
  Log("SetPlatformCapabilities " + std::to_string(capabilities));
  // The answer is the same whatever `capabilities` holds.
  return 2;
}

// Points at a constant array inside the library, so the caller must not free it or use it after
// unloading.
TESTCOMP_EXPORT const char16_t* GetClassNames() { return kFullClassNames; }

TESTCOMP_EXPORT int GetAttachType() { return static_cast<int>(kFullAttachType); }
