// extrun_capture_reader_bench: the peak memory of `extrun-platform capture show`, `capture show
// --json`, `capture stats` and `replay` on a capture of many small records, against the same
// commands on a capture of one session start and no more (the tool's own floor). The capture is
// written here: a session start, then count-objects requests and their replies on the control
// channel, then the end of the control loop, so that replay runs it against a real host.
//
// Usage: extrun_capture_reader_bench [--records=N] [--tool=PATH] [--host=PATH] [--no-replay]
// (default: 2000000 records, the build's extrun-platform and extrun).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "values/cbor_codec.h"
#include "values/message.h"
#include "wire/capture_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

namespace format = wire::capture_format;

void Put(Bytes& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutRecord(std::string& file, format::RecordKind kind, std::uint64_t time,
               const Bytes& payload) {
  Bytes record;
  Put(record, format::kRecordHeaderSize - 4 + payload.size(), 4);
  record.push_back(static_cast<std::uint8_t>(kind));
  Put(record, 0, 3);
  Put(record, time, 8);
  record.insert(record.end(), payload.begin(), payload.end());
  file.append(record.begin(), record.end());
}

void PutField(Bytes& payload, format::FieldKey key, const Bytes& value) {
  payload.push_back(static_cast<std::uint8_t>(key));
  Put(payload, value.size(), 4);
  payload.insert(payload.end(), value.begin(), value.end());
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Number(std::uint64_t value) {
  Bytes bytes;
  Put(bytes, value, 8);
  return bytes;
}

Bytes FramePayload(const std::string& channel, const Bytes& body) {
  Bytes payload;
  Put(payload, body.size(), 4);
  Put(payload, channel.size(), 2);
  payload.insert(payload.end(), channel.begin(), channel.end());
  payload.insert(payload.end(), body.begin(), body.end());
  return payload;
}

// A session start, `records - 2` frames (requests and replies by turns) and the loop's end.
void WriteCapture(const std::string& path, std::size_t records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string file(std::begin(format::kMagic), std::end(format::kMagic));
  Bytes version;
  Put(version, format::kVersion, 4);
  file.append(version.begin(), version.end());
  Bytes start;
  PutField(start, format::FieldKey::kHostId, Number(1));
  PutField(start, format::FieldKey::kProcessId, Number(1));
  PutField(start, format::FieldKey::kVersion, Text("bench"));
  for (const char* argument : {"extrun", "ctl", "1"}) {
    PutField(start, format::FieldKey::kArgument, Text(argument));
  }
  std::uint64_t time = 1000;
  PutRecord(file, format::RecordKind::kHostStart, time, start);
  const Bytes request = FramePayload("ctl", values::EncodeCbor({{"type", 35}}));
  const Bytes reply =
      FramePayload("ctl", values::EncodeCbor({{"type", 36}, {"result", true}, {"count", 0}}));
  for (std::size_t i = 0; i + 2 < records; ++i) {
    PutRecord(file, i % 2 == 0 ? format::RecordKind::kFrameRead : format::RecordKind::kFrameWritten,
              time += 1000, i % 2 == 0 ? request : reply);
    if (file.size() > (1 << 20)) {
      out << file;
      file.clear();
    }
  }
  // A request without its reply would leave the replay waiting: the frames come in pairs.
  if (records % 2 == 1) PutRecord(file, format::RecordKind::kFrameRead, time += 1000, request);
  Bytes end;
  PutField(end, format::FieldKey::kReason, Text("end of channel"));
  PutRecord(file, format::RecordKind::kControlEnd, time + 1000, end);
  out << file;
}

struct Run {
  long peakKiB = 0;
  double seconds = 0;
  int status = -1;
};

// Runs `arguments` with its output thrown away; its peak resident memory from wait4.
Run Measure(const std::vector<std::string>& arguments, const std::string& host) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("EXTRUN_HOST", host.c_str(), 1);
    ::setenv("EXTRUN_TRACE_DIR", "", 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Run run;
  int status = 0;
  struct rusage usage = {};
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    run.peakKiB = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return run;
}

std::string Option(int argc, char** argv, const std::string& name, const std::string& otherwise) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(name + "=", 0) == 0) return argument.substr(name.size() + 1);
  }
  return otherwise;
}

bool Flag(int argc, char** argv, const std::string& name) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == name) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t records = std::stoul(Option(argc, argv, "--records", "2000000"));
  const std::string tool = Option(argc, argv, "--tool", EXTRUN_PLATFORM_TOOL);
  const std::string host = Option(argc, argv, "--host", EXTRUN_HOST_PROGRAM);
  // A directory of its own: names in a shared /tmp could be another user's links.
  std::string directory = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                          "/extrun_capture_reader_bench.XXXXXX";
  if (::mkdtemp(directory.data()) == nullptr) {
    std::perror("extrun_capture_reader_bench: no directory for the captures");
    return 1;
  }
  const std::string many = directory + "/many.capture";
  const std::string few = directory + "/few.capture";
  WriteCapture(many, records);
  WriteCapture(few, 2);
  std::ifstream sized(many, std::ios::binary | std::ios::ate);
  std::printf("%zu records, %.1f MB; peak resident memory of the tool (ru_maxrss)\n\n", records,
              static_cast<double>(sized.tellg()) / 1e6);
  std::printf(
      "| command | %zu records | 2 records | ratio | time |\n| --- | --- | --- | --- | --- |\n",
      records);
  struct Command {
    const char* name;
    std::vector<std::string> words;
  };
  std::vector<Command> commands = {{"capture show", {"capture", "show"}},
                                   {"capture show --json", {"capture", "show", "--json"}},
                                   {"capture stats", {"capture", "stats"}}};
  if (!Flag(argc, argv, "--no-replay")) commands.push_back({"replay", {"replay"}});
  int failed = 0;
  for (const Command& command : commands) {
    std::vector<std::string> arguments = {tool};
    arguments.insert(arguments.end(), command.words.begin(), command.words.end());
    std::vector<std::string> floor = arguments;
    arguments.push_back(many);
    floor.push_back(few);
    const Run run = Measure(arguments, host);
    const Run base = Measure(floor, host);
    std::printf("| %s | %.1f MiB | %.1f MiB | %.2f x | %.1f s |\n", command.name,
                static_cast<double>(run.peakKiB) / 1024, static_cast<double>(base.peakKiB) / 1024,
                base.peakKiB > 0 ? static_cast<double>(run.peakKiB) / base.peakKiB : 0.0,
                run.seconds);
    if (run.status != 0 || base.status != 0) {
      std::printf("  (%s exited with %d and %d)\n", command.name, run.status, base.status);
      failed = 1;
    }
  }
  std::remove(many.c_str());
  std::remove(few.c_str());
  ::rmdir(directory.c_str());
  return failed;
}
