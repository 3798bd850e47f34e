/*
 * Ties one dlopen reference to one object: a null handle means nothing is held, and moves, Close
 * and symbol lookup all keep to that.
 */
#include "adapter/component_library.h"

#include <dlfcn.h>

#include <utility>

#include "transport/capture.h"

namespace adapter {

ComponentLibrary::ComponentLibrary(const std::string& path)
    : handle(dlopen(path.c_str(), RTLD_LAZY)) {
  // The loader's reason is asked for only for the capture; nothing else reports it.
  if (!transport::capture::Enabled()) return;
  const char* error = handle == nullptr ? dlerror() : nullptr;
  if (handle == nullptr) loadError = error != nullptr ? error : "the loader gave no reason";
  transport::capture::RecordLibraryLoad(path, loadError);
}

ComponentLibrary::ComponentLibrary(ComponentLibrary&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), loadError(std::move(other.loadError)) {}

ComponentLibrary& ComponentLibrary::operator=(ComponentLibrary&& other) noexcept {
  // Without this test, self-assignment would close the library it is meant to keep.
  if (this != &other) {
    Close();
    handle = std::exchange(other.handle, nullptr);
    loadError = std::move(other.loadError);
  }
  return *this;
}

ComponentLibrary::~ComponentLibrary() { Close(); }

int ComponentLibrary::Close() {
  if (handle == nullptr) return 0;
  // The handle is nulled first, so the destructor after an explicit Close drops no second
  // reference.
  return dlclose(std::exchange(handle, nullptr));
}

void* ComponentLibrary::FindSymbol(const char* symbol) const {
  // On Linux a null handle equals RTLD_DEFAULT, so dlsym would search the whole process instead.
  return handle == nullptr ? nullptr : dlsym(handle, symbol);
}

}  // namespace adapter
