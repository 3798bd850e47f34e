// Creating objects: one at a time, a thousand kept alive, and attach time against member count.
#include <sys/resource.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/components/bench_classes.h"
#include "bench/floor_peer.h"
#include "bench/host_session.h"
#include "bench/sampling.h"

namespace bench {
namespace {

using bench_component::kEchoClass;

constexpr double kKibibyte = 1024.0;
// Descriptors kept free for everything else on the platform's side.
constexpr int kSpareDescriptors = 64;

// Long enough for the threads of objects just closed to end.
constexpr std::chrono::milliseconds kSettle{300};

// Each run builds a new object, so listening and building the create message happen before Create
// starts its clock, and the destructor closes the object after the time is taken. The callback is
// accepted outside the timed span, which completes the host's second connection before the object
// goes. The session is held by reference and must outlive the task; the class name is copied,
// since callers may pass a temporary.
Task HostCreateTask(HostSession& session, const std::string& className) {
  return [&session, className] {
    BenchObject object(session, className);
    const double elapsed = object.Create();
    object.AcceptCallback();
    return elapsed;
  };
}

// The floor of one creation: the far end reads a command of the create message's size,
// connects, starts a thread, and the thread sends a frame of the description's size.
Task FloorCreateTask(FloorPeer& floor, std::size_t requestSize, std::size_t replySize) {
  // Shared rather than captured by value, so that copies of the task continue one count and the
  // lambda can raise it without being mutable. The runs listen as floorobj1, floorobj2 and so on,
  // and no name repeats within a task.
  auto counter = std::make_shared<int>(0);
  return [&floor, requestSize, replySize, counter] {
    const std::string name = "floorobj" + std::to_string(++*counter);
    // The listener has to exist before the command goes out, because the far end connects to it by
    // this name.
    peer::Listener listener(name, floor.Id());
    const values::Bytes command =
        FloorPeer::ConnectCommand(requestSize, floor.Id(), name, replySize);
    values::Bytes reply;
    // Naming, listening and building the command stay outside the time, as they do for the host in
    // BenchObject::Create.
    const Clock::time_point start = Clock::now();
    if (!floor.Commands().Send(command)) throw BenchError("the floor peer took no command");
    std::optional<peer::Connection> connection = listener.Accept();
    if (!connection) throw BenchError("the floor peer did not connect");
    FrameSocket socket(connection->Fd());
    if (!socket.Receive(reply)) throw BenchError("the floor peer's thread sent nothing");
    return NanosSince(start);
  };
}

}  // namespace

void ObjectCreation(const Settings& settings, Report& report) {
  HostSession session(settings.componentPath);
  std::size_t createSize = 0;
  std::size_t descriptionSize = 0;
  {
    // This object supplies the two sizes the floor has to imitate. Its scope ends before sampling,
    // so it is closed by then.
    BenchObject probe(session, kEchoClass);
    probe.CreateAndAccept();
    // CreateFrame holds the whole frame, including 4 bytes beyond the body; the floor's command is
    // sized by the body alone.
    createSize = probe.CreateFrame().size() - 4;
    descriptionSize = probe.DescriptionSize();
  }
  FloorPeer floor(settings.program);
  const std::vector<Task> tasks{
      HostCreateTask(session, kEchoClass),
      FloorCreateTask(floor, createSize, descriptionSize),
  };
  // The samples come back in the order of the tasks: index 0 is the host, index 1 the floor.
  const auto samples = settings.quick ? Interleave(tasks, 2, 20) : Interleave(tasks, 20, 100);
  const double host = Median(samples[0]);
  const double raw = Median(samples[1]);
  report.Add({"object creation, create message to description, median", Duration(host),
              Duration(raw) + " (connect + thread)", Ratio(host / raw), "≤ 3 x",
              Verdict(host / raw <= 3)});
}

void ManyObjects(const Settings& settings, Report& report) {
  int count = settings.quick ? 100 : 1000;
  // The platform's side holds two listeners and two connections for each object.
  rlimit limit{};
  // The full 1,000 objects need 4 * 1000 + 64 = 4064 descriptors. With a soft limit of 1024 the
  // count drops to (1024 - 64) / 4 = 240. When the limit is infinite or cannot be read, the count
  // stays as it was.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(4 * count + kSpareDescriptors) > limit.rlim_cur) {
    count = static_cast<int>((limit.rlim_cur - kSpareDescriptors) / 4);
    report.Note("The open-file limit of " + std::to_string(limit.rlim_cur) + " allows only " +
                std::to_string(count) + " live objects.");
  }
  HostSession session(settings.componentPath);
  {
    // One object is created and closed first, so that what the host allocates once for the class
    // is already in the baseline and is not charged to the objects counted below.
    BenchObject warm(session, kEchoClass);
    warm.CreateAndAccept();
  }
  std::this_thread::sleep_for(kSettle);
  const std::size_t before = ResidentBytes(session.Pid());

  std::vector<std::unique_ptr<BenchObject>> objects;
  // The objects are constructed before the clock starts, so the time below covers sending, the
  // description and the callback connection, but not listening or building the messages. The
  // vector keeps them alive until the function ends, which the memory reading and the calls depend
  // on.
  for (int i = 0; i < count; ++i)
    objects.push_back(std::make_unique<BenchObject>(session, kEchoClass));
  const Clock::time_point start = Clock::now();
  for (auto& object : objects) object->CreateAndAccept();
  const double elapsed = NanosSince(start);
  const std::size_t after = ResidentBytes(session.Pid());

  const values::Message params = values::Message::array({1, "abc"});
  const values::Bytes request = BenchObject::CallFrame(bench_component::kEchoMethod, params);
  // The calls start once all objects exist and after the memory reading, so the figure describes
  // objects that have not yet served a call. An object counts as served when its reply carries the
  // same params that were sent.
  int served = 0;
  for (auto& object : objects) {
    const values::Message reply = object->Call(request);
    if (values::Member(reply, "params") == params) ++served;
  }
  // Both readings become double before the subtraction, since unsigned values would wrap if the
  // host's memory had shrunk. Growth of 48 MiB over 1,000 objects gives about 49.2 KiB each,
  // within the 64 KiB bound.
  const double perObject = (static_cast<double>(after) - static_cast<double>(before)) / count;
  const std::string label = std::to_string(count) + " live objects";
  report.Add({label + ": created, then one call each served",
              std::to_string(served) + " of " + std::to_string(count), "", "", "all",
              Verdict(served == count)});
  report.Add({label + ": time to create all",
              Duration(elapsed) + " (" + Duration(elapsed / count) + " each)", "", "", "", ""});
  report.Add({label + ": resident memory per idle object (host VmRSS " +
                  Fixed(static_cast<double>(before) / kKibibyte / kKibibyte) + " → " +
                  Fixed(static_cast<double>(after) / kKibibyte / kKibibyte) + " MiB)",
              Fixed(perObject / kKibibyte) + " KiB", "", "", "≤ 64 KiB",
              Verdict(perObject <= 64 * kKibibyte)});
  // Thrown after the rows are added, so the report already holds the figures when the run fails.
  if (served != count) throw BenchError("only " + std::to_string(served) + " objects answered");
}

void MemberGrowth(const Settings& settings, Report& report) {
  HostSession session(settings.componentPath);
  FloorPeer floor(settings.program);
  std::vector<Task> tasks;
  // Each member count adds two tasks, the host's and then its floor, so count i is found at 2 * i
  // and 2 * i + 1 in the results below.
  for (int members : bench_component::kMemberCounts) {
    const std::string className = "Members" + std::to_string(members);
    BenchObject probe(session, className);
    probe.CreateAndAccept();
    const values::Message& info = values::Member(probe.Description(), "AddnInfo");
    // Methods and properties together must match the number in the class name, because the cost
    // per member is later divided by that number.
    const int described = values::ToInt32(values::Member(info, "nMethodsActual")) +
                          values::ToInt32(values::Member(info, "nPropsActual"));
    if (described != members) {
      throw BenchError(className + " described " + std::to_string(described) + " members");
    }
    tasks.push_back(HostCreateTask(session, className));
    tasks.push_back(
        FloorCreateTask(floor, probe.CreateFrame().size() - 4, probe.DescriptionSize()));
  }
  // Reads the CPU time of the whole host process, so work on its other threads and the closing of
  // an object count too, not just the span that Create times.
  const Meter hostCpu = [&session] { return CpuNanos(session.Pid()); };
  const Metered measured = settings.quick ? InterleaveMetered(tasks, 2, 3, hostCpu)
                                          : InterleaveMetered(tasks, 40, 25, hostCpu);

  // Per member from the host's CPU time, as for parameters: a thread start's wait for the
  // scheduler is larger than what 10 members cost.
  const double cpuBase = Median(measured.perCall[0]);
  // Starts with the second count, as the class without members is the base to subtract. If that
  // base were 200 µs and an object with 1,999 members took 2,199 µs, the cost would be 1 µs per
  // member.
  std::vector<double> cpuPerItem;
  for (std::size_t i = 1; i < std::size(bench_component::kMemberCounts); ++i) {
    const int members = bench_component::kMemberCounts[i];
    const double host = Median(measured.samples[2 * i]);
    const double raw = Median(measured.samples[2 * i + 1]);
    const double cpu = Median(measured.perCall[2 * i]);
    cpuPerItem.push_back((cpu - cpuBase) / members);
    report.Add({"attach with " + std::to_string(members) +
                    " members: create to description; host CPU per object; per member",
                Duration(host) + "; " + Duration(cpu) + "; " + Duration(cpuPerItem.back()),
                Duration(raw), Ratio(host / raw), "", ""});
  }
  // kMemberCounts is 0, 10, 100, 1999: per-item figures of 10 and 1999 are [0] and [2].
  report.Add(GrowthRow("host CPU per member, 1,999 vs 10", cpuPerItem[2], cpuPerItem[0]));
  report.Note(
      "Per member: (host CPU per object with n members - without members) / n, the "
      "object's whole life (create, attach, describe, close). The class without "
      "members: create to description " +
      Duration(Median(measured.samples[0])) + " (floor " + Duration(Median(measured.samples[1])) +
      "), host CPU " + Duration(cpuBase) + ".");
}

}  // namespace bench
