// Compiles the helpers as C++11: every function in them is inline, so including them is enough.
#include "component/component.h"
#include "component/text_helpers.h"
#include "component/variant_helpers.h"
