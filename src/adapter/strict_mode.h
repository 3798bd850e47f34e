// Whether an adapter checks what its component hands over: strict mode, for component authors
// (see AdapterNative). Chosen once, at the host's start, and given to each adapter it makes.
#ifndef EXTRUN_ADAPTER_STRICT_MODE_H_
#define EXTRUN_ADAPTER_STRICT_MODE_H_

namespace adapter {

enum class StrictMode : bool { kOff, kOn };

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_STRICT_MODE_H_
