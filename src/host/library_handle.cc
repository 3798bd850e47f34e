/*
 * Owns one dlopen reference and gives it back once: a move empties its source, and an empty handle
 * closes nothing.
 */
#include "host/library_handle.h"

#include <dlfcn.h>

#include <utility>

namespace host {

LibraryHandle::LibraryHandle(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_LAZY)) {}

LibraryHandle::LibraryHandle(LibraryHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

LibraryHandle& LibraryHandle::operator=(LibraryHandle&& other) noexcept {
  if (this != &other) {
    // When both handles name one library, its count goes from 2 to 1 here, never through 0.
    void* old = std::exchange(handle_, std::exchange(other.handle_, nullptr));
    if (old != nullptr) dlclose(old);
  }
  return *this;
}

void* LibraryHandle::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

LibraryHandle::~LibraryHandle() {
  if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace host
