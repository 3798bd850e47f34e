// Factories of the full test component's classes (see full_component.h).
#ifndef EXTRUN_TESTING_COMPONENTS_FULL_CLASSES_H_
#define EXTRUN_TESTING_COMPONENTS_FULL_CLASSES_H_

#include "component_kit.h"

namespace testcomp {

TestObject* NewMainObject();
TestObject* NewCallbacksObject(bool setDepthAtBind);
TestObject* NewGeneratedObject(long methodCount, long propertyCount);
TestObject* NewEmptyObject();

}  // namespace testcomp

#endif  // EXTRUN_TESTING_COMPONENTS_FULL_CLASSES_H_
