// The capture of the tool's own host (EXTRUN_CAPTURE), read when the host fails so that the
// tool can say why: the loader's text, the reason an object did not attach, the crashing
// member and the component's frames, the malformed control message. Only the capture that the
// tool's own host wrote is read: a file of this user, not a symbolic link, that starts with the
// host's id and process id. Anything else gives no reasons. The file is read once, a record at
// a time as the host writes it: each question reads on from where the last one stopped.
#ifndef EXTRUN_TOOL_HOST_CAPTURE_H_
#define EXTRUN_TOOL_HOST_CAPTURE_H_

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "tool/capture_words.h"

namespace tool {

class HostCapture {
 public:
  // Captures into the file EXTRUN_CAPTURE names when the tool's environment sets it (the host
  // inherits it; the file is kept), otherwise into a new private temporary file that is
  // removed again with this object. Without a file, the reasons below are empty.
  HostCapture();
  HostCapture(const HostCapture&) = delete;
  HostCapture& operator=(const HostCapture&) = delete;
  ~HostCapture();

  // The file, empty when there is none.
  const std::string& Path() const { return path_; }
  // The value of EXTRUN_CAPTURE to give the host; nullopt when it inherits the tool's own.
  std::optional<std::string> HostSetting() const;
  // The host whose capture this is, once it runs: its id and process id. Until then, the
  // reasons below are empty.
  void SetHost(std::uint64_t hostId, pid_t processId);

  // The texts below are escaped for the terminal (TerminalText), each on one line.
  //
  // Why the library did not load: the loader's text of the last failed load; empty when the
  // capture does not say.
  std::string LoadFailure() const;
  // Why the last object of `className` did not attach; empty when the capture does not say.
  std::string AttachFailure(const std::string& className) const;
  // How the host failed at its end: its crash (signal, object, class, request and member, and
  // the first frames inside `library`), or why its control loop ended when that was not quit
  // or the end of the channel. Empty when the capture holds neither.
  std::string HostFailure(const std::string& library) const;
  // The accounts of the exceptions that escaped the component of object `objectId` ("an
  // exception escaped Put: std::runtime_error: ..."), oldest first.
  std::vector<std::string> EscapedExceptions(std::uint64_t objectId) const;
  // The crash record of the host's capture; nullopt when it holds none.
  std::optional<capture::Record> Crash() const;

 private:
  // Finds the host's capture, the file or the file + "." + its process id where the host took
  // that because another process held the file, and reads the records it has gained since.
  void ReadOn() const;
  void Note(const capture::Record& record) const;

  std::string path_;
  bool owned_ = false;
  std::uint64_t hostId_ = 0;
  pid_t processId_ = 0;

  // What the records read so far say; the reader holds one record at a time. Questions that
  // change nothing the tool sees read on, hence mutable.
  struct Findings {
    // The loader's text of the last failed load.
    std::string loadFailure;
    // By class: why its last object did not attach, empty when it did.
    std::map<std::string, std::string> attachFailures;
    CapturedObjects objects;
    // The first crash, and the first record that ended the host badly: a crash, or a control
    // loop end for another reason than quit or the end of the channel.
    std::optional<capture::Record> crash;
    std::optional<capture::Record> failure;
    // By object id, the accounts of the exceptions that escaped its component.
    std::map<std::uint64_t, std::vector<std::string>> escaped;
  };
  mutable std::unique_ptr<capture::CaptureReader> reader_;
  mutable Findings findings_;
};

}  // namespace tool

#endif  // EXTRUN_TOOL_HOST_CAPTURE_H_
