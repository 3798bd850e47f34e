// Ownership of one handle returned by dlopen.
#ifndef EXTRUN_HOST_LIBRARY_HANDLE_H_
#define EXTRUN_HOST_LIBRARY_HANDLE_H_

#include <string>

namespace host {

// Keeps a library loaded while it is held; closes it on destruction. A failed dlopen leaves a
// null handle, which closes nothing. Replace a held handle by move assignment from a handle
// opened first, so that a library opened again under the same path is never unloaded between.
class LibraryHandle {
 public:
  LibraryHandle() = default;
  // Opens `path` with RTLD_LAZY and no other flag; the reason of a failure is not fetched.
  explicit LibraryHandle(const std::string& path);
  LibraryHandle(LibraryHandle&& other) noexcept;
  LibraryHandle& operator=(LibraryHandle&& other) noexcept;
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  ~LibraryHandle();

  bool IsLoaded() const { return handle_ != nullptr; }
  // Forgets the handle without closing it: the library stays loaded until the process ends.
  void Abandon() { handle_ = nullptr; }
  // The address of the library's export `name`; null when it has none or nothing is loaded.
  void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace host

#endif  // EXTRUN_HOST_LIBRARY_HANDLE_H_
