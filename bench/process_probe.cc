/*
 * Reads fault counts and peak memory of a process from the text files under /proc, and reads or
 * sets CPU affinity through the scheduler calls. The two memory probes throw BenchError when they
 * find no figure, while the affinity functions report failure through an empty list or false.
 */
#include "bench/process_probe.h"

#include <dirent.h>
#include <sched.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench/sampling.h"

namespace bench {

double PageFaults(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The command name may hold spaces; the fields after it are counted from its closing bracket.
  const std::size_t close = text.rfind(')');
  // A file that could not be opened leaves the text empty, so a process that is gone ends here
  // too.
  if (close == std::string::npos) throw BenchError("no stat for process " + std::to_string(pid));
  std::istringstream fields(text.substr(close + 2));
  // Fields 3 on: state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt.
  std::string skip;
  for (int i = 0; i < 7; ++i) fields >> skip;
  double minor = 0;
  double childMinor = 0;
  double major = 0;
  // The children's count is read only to reach the major faults behind it.
  fields >> minor >> childMinor >> major;
  return minor + major;
}

std::size_t PeakResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      // Skips the six characters of the label; the number is in units of 1024 bytes.
      std::istringstream fields(line.substr(6));
      std::size_t kibibytes = 0;
      fields >> kibibytes;
      return kibibytes * 1024;
    }
  }
  throw BenchError("no VmHWM for process " + std::to_string(pid));
}

std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  // Empty here means that the mask could not be read.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

bool PinTo(pid_t pid, const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  if (pid == 0) return sched_setaffinity(0, sizeof set, &set) == 0;
  // Linux keeps affinity per thread, so each entry of the task directory is set by itself.
  DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (tasks == nullptr) return false;
  bool all = true;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    // The call stands before `&& all` so that one failure does not keep the remaining threads from
    // being set.
    all = sched_setaffinity(static_cast<pid_t>(std::stol(entry->d_name)), sizeof set, &set) == 0 &&
          all;
  }
  closedir(tasks);
  return all;
}

}  // namespace bench
