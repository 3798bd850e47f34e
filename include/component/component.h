// Everything a component library needs: the value record, the host's services, the object
// interfaces and the exports. Include this one header.
#ifndef EXTRUN_COMPONENT_COMPONENT_H_
#define EXTRUN_COMPONENT_COMPONENT_H_

#include "component/component_object.h"
#include "component/exports.h"
#include "component/host_services.h"
#include "component/variant.h"

#endif  // EXTRUN_COMPONENT_COMPONENT_H_
