// The soak component: echoes, swaps and event threads (see soak_component.h). Built from the
// public component headers alone.
#include "soak_component.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "component/component.h"

// Provides a component for long runs: methods that hand values back in memory from the host's
// allocator, and threads that post events to the host. GetClassObject makes a SoakObject, which
// receives the host and the allocator through Initialize and SetAllocator and must have them
// before it posts events or returns buffers. Methods are looked up by name and then called by
// number, and the numbers index three parallel tables. EventThreads owns the workers and shares a
// stop flag with them under a mutex; StopEvents, Shutdown and destruction all go through its Stop.
#define SOAK_EXPORT extern "C" __attribute__((visibility("default")))

namespace soakcomp {
namespace {

using component::Variant;

// More threads than this per object are refused: a typo must not exhaust the host.
constexpr long kMaxThreads = 64;

constexpr const char16_t* kMethodNames[kMethodCount] = {u"Echo", u"Swap", u"StartEvents",
                                                        u"StopEvents"};
// Indexed by method number like the names above: entry 1, Swap, takes 2 parameters and is the one
// procedure. A new method needs an entry in all three tables.
constexpr long kParamCounts[kMethodCount] = {1, 2, 2, 0};
constexpr bool kFunctions[kMethodCount] = {true, false, true, true};

bool Same(const char16_t* a, const char16_t* b) {
  // Two nulls count as equal and a null never equals a text, which also keeps the loop from
  // reading through a null.
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  // The loop ends at the first difference or at the end of a. "Soak" against "Soa" stops at 'k'
  // against 0 and gives false.
  return *a == *b;
}

std::u16string Widen(const std::string& ascii) {
  // Each byte becomes one UTF-16 unit, which is correct for ASCII only; the callers pass digits,
  // colons and commas.
  return std::u16string(ascii.begin(), ascii.end());
}

long NumberArg(const Variant& record) {
  // A number may arrive as an integer or a double; 2.9 is cut to 2. Any other type counts as 0.
  switch (record.type) {
    case component::kTypeInt32:
    case component::kTypeInt32Alt:
      return record.int32Value;
    case component::kTypeDouble:
    case component::kTypeDoubleAlt:
      return static_cast<long>(record.doubleValue);
    default:
      return 0;
  }
}

// Event threads that post until they are stopped; the destructor stops them.
class EventThreads {
 public:
  EventThreads() = default;
  // The workers hold a pointer to this object, so it must not be copied.
  EventThreads(const EventThreads&) = delete;
  EventThreads& operator=(const EventThreads&) = delete;
  ~EventThreads() { Stop(); }

  void Start(component::IAddInDefBase* host, long threads, long pauseMicros) {
    // The old workers must be joined before counts is replaced, because they still increment it.
    Stop();
    // Cleared before the first thread starts, or each worker would leave after one event. No lock
    // is needed while no worker runs.
    stopping = false;
    counts = std::make_unique<std::atomic<long>[]>(static_cast<std::size_t>(threads));
    for (long i = 0; i < threads; ++i) {
      // Set before the thread exists, so its first increment cannot be overwritten.
      counts[i] = 0;
      workers.emplace_back([this, host, i, pauseMicros] { Post(host, i, pauseMicros); });
    }
  }

  // Joins the threads; "<n0>,<n1>,..." as soak_component.h says.
  std::string Stop() {
    {
      // Changing the flag under the mutex means a worker cannot test it, miss the notification and
      // then sleep through its whole pause.
      std::lock_guard<std::mutex> guard(lock);
      stopping = true;
    }
    wake.notify_all();
    std::string posted;
    for (std::size_t i = 0; i < workers.size(); ++i) {
      // Joined without the mutex, which a worker needs in order to leave. After the join its count
      // is final.
      workers[i].join();
      if (i != 0) posted += ',';
      posted += std::to_string(counts[i].load());
    }
    // A second Stop then finds no workers and returns an empty string.
    workers.clear();
    return posted;
  }

 private:
  void Post(component::IAddInDefBase* host, long thread, long pauseMicros) {
    const std::string prefix = std::to_string(thread) + ":";
    // j numbers the attempts and counts the accepted events. If the host refuses "0:1", the next
    // event is still "0:2", and the total ends one lower than the attempts.
    for (long j = 0;; ++j) {
      const std::u16string data = Widen(prefix + std::to_string(j));
      // Posted outside the mutex, so a slow host call holds up neither the other workers nor the
      // setting of the stop flag.
      if (host->PostEvent(kEventSource, kEventMessage, data.c_str())) ++counts[thread];
      std::unique_lock<std::mutex> guard(lock);
      // This wait is the pause, cut short by Stop. With a pause of 0 the flag is still tested
      // after each event, and a worker stopped at once has tried to post at least one.
      if (wake.wait_for(guard, std::chrono::microseconds(pauseMicros),
                        [this] { return stopping; })) {
        return;
      }
    }
  }

  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  std::vector<std::thread> workers;
  std::unique_ptr<std::atomic<long>[]> counts;
};

// Holds the host and the allocator as plain pointers that it never deletes. It has no properties,
// so those queries give fixed refusals.
class SoakObject : public component::ComponentObject {
 public:
  bool Initialize(component::IAddInDefBase* newHost) override {
    host = newHost;
    return true;
  }
  bool SetAllocator(component::IMemoryManager* newMemory) override {
    memory = newMemory;
    return true;
  }
  long QueryVersion() override { return 1; }
  // Returns once the workers are joined, so none of them calls the host afterwards.
  void Shutdown() override { events.Stop(); }

  bool QueryExtensionName(char16_t** name) override {
    static const char16_t kExtension[] = u"Soak";
    void* block = nullptr;
    // The size includes the terminating zero: 5 units for "Soak". Without an allocator the call
    // fails.
    if (memory == nullptr || !memory->Allocate(&block, sizeof(kExtension))) return false;
    std::memcpy(block, kExtension, sizeof(kExtension));
    *name = static_cast<char16_t*>(block);
    return true;
  }
  long CountProperties() override { return 0; }
  long LookupProperty(const char16_t*) override { return -1; }
  const char16_t* QueryPropertyName(long, long) override { return nullptr; }
  bool ReadProperty(long, Variant*) override { return false; }
  bool WriteProperty(long, Variant*) override { return false; }
  bool CanReadProperty(long) override { return false; }
  bool CanWriteProperty(long) override { return false; }
  long CountMethods() override { return kMethodCount; }
  long LookupMethod(const char16_t* name) override {
    for (int i = 0; i < kMethodCount; ++i) {
      if (Same(name, kMethodNames[i])) return i;
    }
    return -1;
  }
  const char16_t* QueryMethodName(long number, long alias) override {
    if (!Known(number) || alias < 0 || alias > 1) return nullptr;
    return kMethodNames[number];
  }
  long CountParams(long method) override { return Known(method) ? kParamCounts[method] : 0; }
  bool QueryParamDefault(long, long, Variant*) override { return false; }
  bool ReturnsValue(long method) override { return Known(method) && kFunctions[method]; }
  bool InvokeProcedure(long method, Variant* params, long count) override {
    if (method != kSwap || count < 2) return false;
    // The records change places whole, buffer pointers included, so nothing is allocated or
    // copied.
    std::swap(params[0], params[1]);
    return true;
  }
  bool InvokeFunction(long method, Variant* result, Variant* params, long count) override {
    switch (method) {
      case kEcho:
        return count >= 1 && Copy(params[0], *result);
      case kStartEvents: {
        // A missing argument counts as 0. Zero threads is accepted: it ends the running ones,
        // starts none and returns true.
        const long threads = count >= 1 ? NumberArg(params[0]) : 0;
        const long pause = count >= 2 ? NumberArg(params[1]) : 0;
        // Tested before Start, so a refused request leaves the running threads alone.
        if (threads < 0 || threads > kMaxThreads || pause < 0) return false;
        events.Start(host, threads, pause);
        result->type = component::kTypeBool;
        result->boolValue = 1;
        return true;
      }
      case kStopEvents:
        return SetText(events.Stop(), *result);
      default:
        return false;
    }
  }
  void ApplyLocale(const char16_t*) override {}
  void ApplyLanguageCode(const char16_t*) override {}

 private:
  static bool Known(long method) { return method >= 0 && method < kMethodCount; }

  // A buffer for the host from its allocator; an empty one stays null with a count of 0.
  bool Buffer(const void* data, std::size_t size, Variant& to) {
    // After the assignment in Copy this still points at the source's buffer. Clearing it first
    // means a failed allocation does not leave two records sharing one block.
    to.buffer.pointer = nullptr;
    to.buffer.count = 0;
    if (size == 0) return true;
    void* block = nullptr;
    if (memory == nullptr || !memory->Allocate(&block, size)) return false;
    std::memcpy(block, data, size);
    to.buffer.pointer = block;
    return true;
  }

  bool Copy(const Variant& from, Variant& to) {
    // Settles plain values such as numbers in one step; the buffer types below then get a block of
    // their own.
    to = from;
    switch (from.type) {
      case component::kTypeText: {
        // A null text counts as empty whatever its count says. The count is in UTF-16 units, so 5
        // units need 10 bytes.
        const std::size_t units = from.buffer.text == nullptr ? 0 : from.buffer.count;
        if (!Buffer(from.buffer.text, units * sizeof(char16_t), to)) return false;
        to.buffer.count = static_cast<std::uint32_t>(units);
        return true;
      }
      case component::kTypeBinary: {
        const std::size_t bytes = from.buffer.bytes == nullptr ? 0 : from.buffer.count;
        if (!Buffer(from.buffer.bytes, bytes, to)) return false;
        to.buffer.count = static_cast<std::uint32_t>(bytes);
        return true;
      }
      case component::kTypeNarrowText: {
        const char* text = from.buffer.narrowText == nullptr ? "" : from.buffer.narrowText;
        // Measured up to the terminating zero, not taken from the count. The zero is copied and
        // counted, so a null text becomes 1 byte.
        const std::size_t bytes = std::strlen(text) + 1;
        if (!Buffer(text, bytes, to)) return false;
        to.buffer.count = static_cast<std::uint32_t>(bytes);
        return true;
      }
      case component::kTypeReference:
        return false;
      default:
        return true;
    }
  }

  bool SetText(const std::string& ascii, Variant& to) {
    const std::u16string text = Widen(ascii);
    // The result record may hold anything on entry, so it is cleared before its type is set.
    std::memset(&to, 0, sizeof(to));
    to.type = component::kTypeText;
    if (!Buffer(text.data(), text.size() * sizeof(char16_t), to)) return false;
    // Counted in units and without a terminating zero: "12,11" gives 5.
    to.buffer.count = static_cast<std::uint32_t>(text.size());
    return true;
  }

  component::IAddInDefBase* host = nullptr;
  component::IMemoryManager* memory = nullptr;
  // Declared last and so destroyed first, which joins the workers before the other members go.
  EventThreads events;
};

}  // namespace
}  // namespace soakcomp

SOAK_EXPORT long GetClassObject(const char16_t* className, component::IComponentCore** object) {
  // The name must match exactly. For any other name, or null, the caller's pointer is left
  // untouched.
  if (!soakcomp::Same(className, soakcomp::kClassNames)) return 0;
  *object = static_cast<component::IComponentCore*>(new soakcomp::SoakObject());
  return 1;
}

SOAK_EXPORT long DestroyObject(component::IComponentCore** object) {
  // Cast back to the concrete class so that its destructor runs, and with it the one that stops
  // any remaining threads.
  delete static_cast<soakcomp::SoakObject*>(*object);
  *object = nullptr;
  return 0;
}

SOAK_EXPORT const char16_t* GetClassNames() { return soakcomp::kClassNames; }

SOAK_EXPORT int GetAttachType() { return 2; }
