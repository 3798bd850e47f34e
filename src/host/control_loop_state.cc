/*
 * Replaces the held library, opening the new one first.
 */
#include "host/control_loop_state.h"

namespace host {

void ReopenLibrary(ControlLoopState& state) {
  LibraryHandle reopened(state.componentPath);
  state.libraryHandle = std::move(reopened);
}

}  // namespace host
