#include "adapter/component_library.h"

#include <dlfcn.h>

#include <utility>

namespace adapter {

ComponentLibrary::ComponentLibrary(const std::string& path)
    : handle(dlopen(path.c_str(), RTLD_LAZY)) {}

ComponentLibrary::ComponentLibrary(ComponentLibrary&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)) {}

ComponentLibrary& ComponentLibrary::operator=(ComponentLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle = std::exchange(other.handle, nullptr);
  }
  return *this;
}

ComponentLibrary::~ComponentLibrary() { Close(); }

int ComponentLibrary::Close() {
  if (handle == nullptr) return 0;
  return dlclose(std::exchange(handle, nullptr));
}

void* ComponentLibrary::FindSymbol(const char* symbol) const {
  return handle == nullptr ? nullptr : dlsym(handle, symbol);
}

}  // namespace adapter
