#include "tool/host_capture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "orb/io/error.h"
#include "orb/io/unique_fd.h"
#include "tool/capture_words.h"
#include "tool/terminal_text.h"

namespace tool {
namespace {

using capture::FieldKey;
using capture::Record;
using capture::RecordKind;

// How many of the component's frames a crash report names.
constexpr std::size_t kFramesShown = 3;

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "lib.so(+0x27ae)" of "/path/lib.so(+0x27ae)[0x7f...]": the library's name and the offset that
// addr2line takes; the address differs from run to run.
std::string ShortFrame(const std::string& frame) {
  const std::size_t open = frame.find('(');
  const std::size_t address = frame.rfind('[');
  const std::string object = frame.substr(0, open);
  std::string text = BaseName(object) + (open == std::string::npos ? "" : frame.substr(open));
  if (address != std::string::npos && address > open) {
    text = BaseName(object) + frame.substr(open, address - open);
  }
  return text;
}

// The bytes of the regular file of this user at `path`; nullopt for anything else, a symbolic
// link too, or when it cannot be read. O_NONBLOCK: a FIFO under the name does not hold the open.
std::optional<std::vector<std::uint8_t>> ReadOwnFile(const std::string& path) {
  const orb::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = orb::RetryOnInterrupt(
        [&] { return ::read(file.Get(), bytes.data() + done, bytes.size() - done); });
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

HostCapture::HostCapture() {
  const char* chosen = std::getenv("EXTRUN_CAPTURE");
  if (chosen != nullptr && *chosen != '\0') {
    path_ = chosen;
    return;
  }
  const char* directory = std::getenv("TMPDIR");
  std::string pattern =
      std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
      "/extrun-platform-capture.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return;
  ::close(fd);
  path_ = name.data();
  owned_ = true;
}

HostCapture::~HostCapture() {
  if (owned_) ::unlink(path_.c_str());
}

std::optional<std::string> HostCapture::HostSetting() const {
  if (!owned_) return std::nullopt;
  return path_;
}

void HostCapture::SetHost(std::uint64_t hostId, pid_t processId) {
  hostId_ = hostId;
  processId_ = processId;
}

capture::Capture HostCapture::Read() const {
  if (path_.empty() || processId_ <= 0) return {};
  for (const std::string& path : {path_, path_ + "." + std::to_string(processId_)}) {
    const std::optional<std::vector<std::uint8_t>> bytes = ReadOwnFile(path);
    if (!bytes) continue;
    capture::Capture capture = capture::ParseCapture(bytes->data(), bytes->size());
    if (!capture.records.empty() && capture.records.front().kind == RecordKind::kHostStart &&
        capture.records.front().Number(FieldKey::kHostId) == hostId_ &&
        capture.records.front().Number(FieldKey::kProcessId) ==
            static_cast<std::uint64_t>(processId_)) {
      return capture;
    }
  }
  return {};
}

std::string HostCapture::LoadFailure() const {
  const capture::Capture capture = Read();
  std::string failure;
  for (const Record& record : capture.records) {
    if (record.kind == RecordKind::kLibraryLoad && record.Number(FieldKey::kSucceeded) == 0u) {
      failure = record.Text(FieldKey::kError).value_or("");
    }
  }
  return TerminalText(failure);
}

std::string HostCapture::AttachFailure(const std::string& className) const {
  const capture::Capture capture = Read();
  std::string failure;
  for (const Record& record : capture.records) {
    if (record.kind == RecordKind::kObjectAttach &&
        record.Text(FieldKey::kClassName) == className) {
      failure = record.Number(FieldKey::kSucceeded) == 0u
                    ? record.Text(FieldKey::kReason).value_or("")
                    : "";
    }
  }
  return TerminalText(failure);
}

std::string HostCapture::HostFailure(const std::string& library) const {
  const capture::Capture capture = Read();
  const CapturedObjects objects = CapturedObjects::Of(capture);
  for (const Record& record : capture.records) {
    if (record.kind == RecordKind::kCrash) {
      std::string text = "it crashed " + CrashPlaceText(record, objects);
      // What the host made of the fault: a read beyond the parameters of a call, say.
      if (auto reason = record.Text(FieldKey::kReason)) text += ": " + *reason;
      std::vector<std::string> inside;
      for (const std::string& frame : BacktraceFrames(record)) {
        // The loader names the library as it was opened, or as it found a bare name.
        const bool ofLibrary = frame.rfind(library + "(", 0) == 0 ||
                               frame.find("/" + BaseName(library) + "(") != std::string::npos;
        if (!library.empty() && ofLibrary && inside.size() < kFramesShown) {
          inside.push_back(ShortFrame(frame));
        }
      }
      for (std::size_t i = 0; i < inside.size(); ++i) {
        text += (i == 0 ? "; in the component: " : ", ") + inside[i];
      }
      return TerminalText(text);
    }
    if (record.kind == RecordKind::kControlEnd) {
      const std::string reason = record.Text(FieldKey::kReason).value_or("");
      if (reason != "quit" && reason.rfind("end of channel", 0) != 0) {
        return "its control loop ended: " + TerminalText(reason);
      }
    }
  }
  return "";
}

std::vector<std::string> HostCapture::EscapedExceptions(std::uint64_t objectId) const {
  std::vector<std::string> accounts;
  for (const Record& record : Read().records) {
    if (record.kind == RecordKind::kComponentException &&
        record.Number(FieldKey::kObjectId) == objectId) {
      accounts.push_back(TerminalText(record.Text(FieldKey::kReason).value_or("")));
    }
  }
  return accounts;
}

std::optional<capture::Record> HostCapture::Crash() const {
  for (Record& record : Read().records) {
    if (record.kind == RecordKind::kCrash) return std::move(record);
  }
  return std::nullopt;
}

}  // namespace tool
