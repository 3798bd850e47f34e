// The control loop's reference to the component library.
#ifndef EXTRUN_HOST_LIBRARY_HANDLE_H_
#define EXTRUN_HOST_LIBRARY_HANDLE_H_

#include "adapter/component_library.h"

namespace host {

// Keeps the library loaded while no object holds it; a failed dlopen leaves it empty. The
// host never looks a symbol up through it. Replace a held handle by move assignment from a
// handle opened first, so that a library opened again under the same path is never unloaded
// in between.
using LibraryHandle = adapter::ComponentLibrary;

}  // namespace host

#endif  // EXTRUN_HOST_LIBRARY_HANDLE_H_
