// A component library that notes its own loading and unloading, one line each ("loaded",
// "unloaded"), in the file named by EXTRUN_PROBE_MARK, so that a test sees whether a host's
// probe left it loaded. It exports only the two probing functions.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void Mark(const char* line) {
  const char* path = std::getenv("EXTRUN_PROBE_MARK");
  if (path == nullptr || *path == 0) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t written = write(fd, line, std::strlen(line));
  (void)written;
  close(fd);
}

__attribute__((constructor)) void MarkLoaded() { Mark("loaded\n"); }
__attribute__((destructor)) void MarkUnloaded() { Mark("unloaded\n"); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const char16_t* GetClassNames() {
  return u"Marked";
}

extern "C" __attribute__((visibility("default"))) int GetAttachType() { return 2; }
