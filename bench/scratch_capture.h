// A capture file for one benchmark part, in a directory of its own under /tmp: made with the
// object, removed with the file when it goes.
#ifndef EXTRUN_BENCH_SCRATCH_CAPTURE_H_
#define EXTRUN_BENCH_SCRATCH_CAPTURE_H_

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "bench/sampling.h"

namespace bench {

class ScratchCapture {
 public:
  // `name` names the directory: /tmp/<name>.XXXXXX. Throws BenchError.
  explicit ScratchCapture(const std::string& name) : directory_("/tmp/" + name + ".XXXXXX") {
    if (::mkdtemp(directory_.data()) == nullptr) throw BenchError("no directory for the capture");
    path_ = directory_ + "/session.capture";
  }
  ~ScratchCapture() {
    ::unlink(path_.c_str());
    ::rmdir(directory_.c_str());
  }
  ScratchCapture(const ScratchCapture&) = delete;
  ScratchCapture& operator=(const ScratchCapture&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

}  // namespace bench

#endif  // EXTRUN_BENCH_SCRATCH_CAPTURE_H_
