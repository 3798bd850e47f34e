/*
 * Turns the capture file written by a host process into short reasons for its failure. The
 * constructor settles which file is used, and SetHost names the process whose records count. Each
 * question first calls ReadOn, which finds and verifies the file if needed and passes new records
 * to Note. Note folds them into the findings, from which the question is then answered. Before
 * SetHost, or without a matching file, the answers are empty.
 */
#include "tool/host_capture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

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
  // Cutting at the parenthesis before taking the base name keeps a slash later in the frame from
  // being read as part of the path.
  const std::string object = frame.substr(0, open);
  std::string text = BaseName(object) + (open == std::string::npos ? "" : frame.substr(open));
  // The address is dropped only when it follows a parenthesis. A frame without one keeps its
  // address.
  if (address != std::string::npos && address > open) {
    text = BaseName(object) + frame.substr(open, address - open);
  }
  return text;
}

// The regular file of this user at `path`; not valid for anything else, a symbolic link too.
// O_NONBLOCK: a FIFO under the name does not hold the open.
orb::UniqueFd OpenOwnFile(const std::string& path) {
  orb::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  // The checks use the open descriptor, not the path, so they describe the very file that will be
  // read even if the name is replaced meanwhile.
  if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return orb::UniqueFd();
  }
  return file;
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
  // mkstemp writes the chosen name over the X characters, so it needs a writable buffer with a
  // terminating null.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  // On failure path_ stays empty, which makes ReadOn return at once.
  if (fd < 0) return;
  ::close(fd);
  path_ = name.data();
  owned_ = true;
}

HostCapture::~HostCapture() {
  if (owned_) ::unlink(path_.c_str());
}

std::optional<std::string> HostCapture::HostSetting() const {
  // Also nullopt when no temporary file could be created, since owned_ is then false too.
  if (!owned_) return std::nullopt;
  return path_;
}

void HostCapture::SetHost(std::uint64_t hostId, pid_t processId) {
  hostId_ = hostId;
  processId_ = processId;
  // Dropping the reader and the findings together keeps one host's records from answering
  // questions about the next.
  reader_.reset();
  findings_ = Findings();
}

void HostCapture::ReadOn() const {
  if (path_.empty() || processId_ <= 0) return;
  capture::Record record;
  if (!reader_) {
    // For process 4711 and the path /tmp/c this tries /tmp/c, then /tmp/c.4711.
    for (const std::string& path : {path_, path_ + "." + std::to_string(processId_)}) {
      orb::UniqueFd file = OpenOwnFile(path);
      if (!file.Valid()) continue;
      auto reader = std::make_unique<capture::CaptureReader>(std::move(file), path);
      // Both ids must match in the very first record. An absent number compares unequal, so a
      // record lacking an id is refused.
      if (reader->Next(record) && record.kind == RecordKind::kHostStart &&
          record.Number(FieldKey::kHostId) == hostId_ &&
          record.Number(FieldKey::kProcessId) == static_cast<std::uint64_t>(processId_)) {
        reader_ = std::move(reader);
        // The check has already consumed this record, and the loop below will not return it again.
        Note(record);
        break;
      }
    }
    if (!reader_) return;  // Not yet written, or not the host's: looked for again next time.
  }
  reader_->ReadOn();
  while (reader_->Next(record)) Note(record);
}

void HostCapture::Note(const Record& record) const {
  Findings& found = findings_;
  found.objects.Note(record);
  switch (record.kind) {
    case RecordKind::kLibraryLoad:
      // An absent field is not equal to zero, so only an explicit zero counts as a failure. A
      // later successful load leaves the earlier text in place.
      if (record.Number(FieldKey::kSucceeded) == 0u) {
        found.loadFailure = record.Text(FieldKey::kError).value_or("");
      }
      return;
    case RecordKind::kObjectAttach:
      if (std::optional<std::string> className = record.Text(FieldKey::kClassName)) {
        // A success stores an empty text, which clears the reason left by an earlier object of the
        // same class.
        found.attachFailures[*className] = record.Number(FieldKey::kSucceeded) == 0u
                                               ? record.Text(FieldKey::kReason).value_or("")
                                               : "";
      }
      return;
    case RecordKind::kCrash:
      // Only the first crash is kept. It also becomes the failure unless a bad control loop end
      // came before it.
      if (!found.crash) found.crash = record;
      if (!found.failure) found.failure = record;
      return;
    case RecordKind::kControlEnd: {
      const std::string reason = record.Text(FieldKey::kReason).value_or("");
      // "quit" must match exactly, while "end of channel" may be followed by more text. A record
      // without a reason counts as a failure.
      if (!found.failure && reason != "quit" && reason.rfind("end of channel", 0) != 0) {
        found.failure = record;
      }
      return;
    }
    case RecordKind::kComponentException:
      if (std::optional<std::uint64_t> id = record.Number(FieldKey::kObjectId)) {
        // Escaped on storing, so EscapedExceptions can return the list as it is. The other texts
        // are escaped when they are returned.
        found.escaped[*id].push_back(TerminalText(record.Text(FieldKey::kReason).value_or("")));
      }
      return;
    default:
      return;
  }
}

std::string HostCapture::LoadFailure() const {
  ReadOn();
  return TerminalText(findings_.loadFailure);
}

std::string HostCapture::AttachFailure(const std::string& className) const {
  ReadOn();
  const auto found = findings_.attachFailures.find(className);
  return found != findings_.attachFailures.end() ? TerminalText(found->second) : "";
}

std::string HostCapture::HostFailure(const std::string& library) const {
  ReadOn();
  if (!findings_.failure) return "";
  const Record& record = *findings_.failure;
  // Note stores only two kinds as the failure, so whatever passes this branch is a crash.
  if (record.kind == RecordKind::kControlEnd) {
    return "its control loop ended: " + TerminalText(record.Text(FieldKey::kReason).value_or(""));
  }
  std::string text = "it crashed " + CrashPlaceText(record, findings_.objects);
  // What the host made of the fault: a read beyond the parameters of a call, say.
  if (auto reason = record.Text(FieldKey::kReason)) text += ": " + *reason;
  std::vector<std::string> inside;
  for (const std::string& frame : BacktraceFrames(record)) {
    // The loader names the library as it was opened, or as it found a bare name.
    const bool ofLibrary = frame.rfind(library + "(", 0) == 0 ||
                           frame.find("/" + BaseName(library) + "(") != std::string::npos;
    // An empty library name would match frames that begin with a parenthesis, hence the first
    // test. Later matches beyond kFramesShown are dropped.
    if (!library.empty() && ofLibrary && inside.size() < kFramesShown) {
      inside.push_back(ShortFrame(frame));
    }
  }
  for (std::size_t i = 0; i < inside.size(); ++i) {
    text += (i == 0 ? "; in the component: " : ", ") + inside[i];
  }
  // Escaped once as a whole, which covers the reason and the frames appended above.
  return TerminalText(text);
}

std::vector<std::string> HostCapture::EscapedExceptions(std::uint64_t objectId) const {
  ReadOn();
  const auto found = findings_.escaped.find(objectId);
  return found != findings_.escaped.end() ? found->second : std::vector<std::string>();
}

std::optional<capture::Record> HostCapture::Crash() const {
  ReadOn();
  return findings_.crash;
}

}  // namespace tool
