// One reference to a component library, taken with dlopen.
#ifndef EXTRUN_ADAPTER_COMPONENT_LIBRARY_H_
#define EXTRUN_ADAPTER_COMPONENT_LIBRARY_H_

#include <string>

namespace adapter {

// Holds the library loaded until Close, KeepLoaded or destruction. dlopen counts references,
// so closing drops only this one; the library stays loaded while anyone else holds it.
class ComponentLibrary {
 public:
  ComponentLibrary() = default;
  // Opens `path` with RTLD_LAZY; a failed open leaves the object empty. The load is recorded
  // in the session capture.
  explicit ComponentLibrary(const std::string& path);
  ComponentLibrary(ComponentLibrary&& other) noexcept;
  ComponentLibrary& operator=(ComponentLibrary&& other) noexcept;
  ComponentLibrary(const ComponentLibrary&) = delete;
  ComponentLibrary& operator=(const ComponentLibrary&) = delete;
  ~ComponentLibrary();

  explicit operator bool() const { return handle != nullptr; }

  // The exported function `symbol`, or null when the library is empty or lacks it.
  template <typename Function>
  Function Find(const char* symbol) const {
    return reinterpret_cast<Function>(FindSymbol(symbol));
  }

  // Drops the reference and answers what dlclose answered; 0 when none was held.
  int Close();

  // The loader's text for an open that failed while capturing was on; empty otherwise.
  const std::string& LoadError() const { return loadError; }

  // Gives the reference up without closing: for a library whose object could not be destroyed,
  // whose code must stay mapped for as long as the process runs.
  void KeepLoaded() { handle = nullptr; }

 private:
  void* FindSymbol(const char* symbol) const;

  void* handle = nullptr;
  std::string loadError;
};

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_COMPONENT_LIBRARY_H_
