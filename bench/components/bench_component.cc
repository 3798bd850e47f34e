// The benchmark's component library, written from the public component headers alone (see
// bench_classes.h for its classes).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_classes.h"
#include "component/component.h"

// Hands out component objects whose members live in plain tables and are addressed by number.
// Constructors fill the tables; a shared base class answers lookups, names and counts from them,
// and checks a method number before passing the call to a virtual function. Two methods do real
// work: one posts events from several threads, the other allocates and frees memory in a loop that
// is also exported for use without an object. A caller must set the allocator before asking for
// the extension name, and the services before posting events.
#define BENCH_EXPORT extern "C" __attribute__((visibility("default")))

namespace bench_component {
namespace {

using component::IAddInDefBase;
using component::IComponentCore;
using component::IMemoryManager;
using component::Variant;

// Gives each char one UTF-16 unit, which is right for ASCII only; the names and event texts built
// here stay within it.
std::u16string Utf16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Compares whole names, case included, so "Echo" does not match "EchoBinary". The sizes must agree
// before memcmp runs, which keeps it inside both buffers.
bool SameText(const char16_t* text, const std::u16string& name) {
  if (text == nullptr) return false;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n == name.size() && std::memcmp(text, name.data(), n * sizeof(char16_t)) == 0;
}

struct Method {
  // Indexed by the alias argument of the name queries; the two names may be equal, as in
  // EchoObject.
  std::u16string names[2];
  long params;
  bool returnsValue;
};

struct Property {
  std::u16string names[2];
};

bool InRange(long index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

// A component object whose members come from two tables; the work of a call is Invoke's.
class TableObject : public component::ComponentObject {
 public:
  bool Initialize(IAddInDefBase* services) override {
    host = services;
    return true;
  }
  bool SetAllocator(IMemoryManager* allocator) override {
    memory = allocator;
    return allocator != nullptr;
  }
  long QueryVersion() override { return 1; }
  void Shutdown() override {}

  // Copies the name into a block from the allocator that SetAllocator stored. Without an
  // allocator, or when it yields no block, `*name` is left untouched.
  bool QueryExtensionName(char16_t** name) override {
    void* block = nullptr;
    const std::size_t bytes = extensionName.size() * sizeof(char16_t);
    if (memory == nullptr || !memory->Allocate(&block, bytes)) return false;
    std::memcpy(block, extensionName.data(), bytes);
    *name = static_cast<char16_t*>(block);
    return true;
  }

  long CountProperties() override { return static_cast<long>(properties.size()); }
  // A linear scan that tries both names of a property before the next one: an absent name costs
  // 1,998 comparisons on the 999 properties of Members1999.
  long LookupProperty(const char16_t* name) override {
    for (std::size_t i = 0; i < properties.size(); ++i) {
      if (SameText(name, properties[i].names[0]) || SameText(name, properties[i].names[1])) {
        return static_cast<long>(i);
      }
    }
    return -1;
  }
  // The pointer refers to the table's own string, so it is good only while this object lives.
  const char16_t* QueryPropertyName(long number, long alias) override {
    if (!InRange(number, properties.size()) || !InRange(alias, 2)) return nullptr;
    return properties[number].names[alias].c_str();
  }
  bool ReadProperty(long number, Variant* out) override {
    if (!InRange(number, properties.size())) return false;
    // A property's value is its own number: Property7 reads as 7.
    out->type = component::kTypeInt32;
    out->int32Value = static_cast<std::int32_t>(number);
    return true;
  }
  bool WriteProperty(long, Variant*) override { return false; }
  bool CanReadProperty(long number) override { return InRange(number, properties.size()); }
  bool CanWriteProperty(long) override { return false; }

  long CountMethods() override { return static_cast<long>(methods.size()); }
  long LookupMethod(const char16_t* name) override {
    for (std::size_t i = 0; i < methods.size(); ++i) {
      if (SameText(name, methods[i].names[0]) || SameText(name, methods[i].names[1])) {
        return static_cast<long>(i);
      }
    }
    return -1;
  }
  const char16_t* QueryMethodName(long number, long alias) override {
    if (!InRange(number, methods.size()) || !InRange(alias, 2)) return nullptr;
    return methods[number].names[alias].c_str();
  }
  long CountParams(long method) override {
    return InRange(method, methods.size()) ? methods[method].params : 0;
  }
  bool QueryParamDefault(long, long, Variant*) override { return false; }
  bool ReturnsValue(long method) override {
    return InRange(method, methods.size()) && methods[method].returnsValue;
  }
  // The range check here lets overrides of Invoke trust the method number; the null result tells
  // them that the call is a procedure.
  bool InvokeProcedure(long method, Variant* params, long count) override {
    return InRange(method, methods.size()) && Invoke(method, nullptr, params, count);
  }
  bool InvokeFunction(long method, Variant* result, Variant* params, long count) override {
    return InRange(method, methods.size()) && Invoke(method, result, params, count);
  }
  void ApplyLocale(const char16_t*) override {}
  void ApplyLanguageCode(const char16_t*) override {}

 protected:
  // `result` is null for a procedure. Parameters left as they are travel back unchanged.
  virtual bool Invoke(long method, Variant* result, Variant* params, long count) {
    (void)params;
    (void)count;
    // By default a function returns its own number, so Method5 of a Members class yields 5.
    if (result != nullptr) {
      result->type = component::kTypeInt32;
      result->int32Value = static_cast<std::int32_t>(method);
    }
    return true;
  }

  IAddInDefBase* Host() const { return host; }

  // A member's position is its number. Derived constructors fill both tables, and nothing changes
  // them afterwards.
  std::vector<Method> methods;
  std::vector<Property> properties;
  std::u16string extensionName = u"Bench";

 private:
  IAddInDefBase* host = nullptr;
  IMemoryManager* memory = nullptr;
};

// Any other type counts as 0, which makes PostEvents and Churn return without doing their work.
std::int32_t IntArg(const Variant& record) {
  return record.type == component::kTypeInt32 ? record.int32Value : 0;
}

long Churn(long bytes, long times) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < times && bytes > 0; ++i) {
    // Volatile, so that the compiler keeps the block and every write.
    volatile char* const block = static_cast<volatile char*>(std::malloc(bytes));
    // A failed allocation ends the run with -1, which cannot be mistaken for a time.
    if (block == nullptr) return -1;
    // One write per 4096 bytes makes the system back the pages with memory: for 10,000 bytes the
    // offsets are 0, 4096 and 8192.
    for (long at = 0; at < bytes; at += 4096) block[at] = static_cast<char>(at);
    std::free(const_cast<char*>(block));
  }
  return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

class EchoObject : public TableObject {
 public:
  EchoObject() {
    // The order must match kEchoMethod to kChurnMethod (0 to 3), because callers use those
    // numbers.
    methods = {
        {{u"Echo", u"Echo"}, 2, false},
        {{u"EchoBinary", u"EchoBinary"}, 1, false},
        {{u"PostEvents", u"PostEvents"}, 2, true},
        {{u"Churn", u"Churn"}, 2, true},
    };
  }

 protected:
  bool Invoke(long method, Variant* result, Variant* params, long count) override {
    // The echo methods succeed without touching their parameters, and that is the whole echo.
    if (method != kPostEventsMethod && method != kChurnMethod) return true;
    if (count < 2) return false;
    result->type = component::kTypeInt32;
    result->int32Value =
        method == kChurnMethod
            ? static_cast<std::int32_t>(Churn(IntArg(params[0]), IntArg(params[1])))
            : PostEvents(IntArg(params[0]), IntArg(params[1]));
    return true;
  }

 private:
  // Every thread builds its texts before the start, so the posting loop is PostEvent alone.
  std::int32_t PostEvents(std::int32_t threadCount, std::int32_t eachCount) {
    if (threadCount <= 0 || eachCount < 0) return 0;
    std::atomic<std::int32_t> answeredTrue{0};
    std::mutex startLock;
    // Serves both waits, the workers' and the starter's, so notify_all is needed: a single wake-up
    // could reach a worker while the starter sleeps on.
    std::condition_variable startSignal;
    int ready = 0;
    bool started = false;
    std::vector<std::thread> threads;
    for (std::int32_t i = 0; i < threadCount; ++i) {
      threads.emplace_back([&, i] {
        const std::u16string source = Utf16("Thread" + std::to_string(i));
        std::vector<std::u16string> messages;
        std::vector<std::u16string> data;
        for (std::int32_t j = 0; j < eachCount; ++j) {
          messages.push_back(Utf16("Event" + std::to_string(j)));
          data.push_back(Utf16(std::to_string(i) + ":" + std::to_string(j)));
        }
        {
          std::unique_lock<std::mutex> hold(startLock);
          ++ready;
          startSignal.notify_all();
          startSignal.wait(hold, [&] { return started; });
        }
        // Counted locally and added once at the end, so the threads do not contend for the shared
        // counter while posting.
        std::int32_t answered = 0;
        for (std::int32_t j = 0; j < eachCount; ++j) {
          if (Host()->PostEvent(source.c_str(), messages[j].c_str(), data[j].c_str())) ++answered;
        }
        answeredTrue += answered;
      });
    }
    {
      std::unique_lock<std::mutex> hold(startLock);
      // Posting starts only when all threads have their texts ready; thread start-up and text
      // building stay out of the parallel phase.
      startSignal.wait(hold, [&] { return ready == threadCount; });
      started = true;
      startSignal.notify_all();
    }
    // The threads use this call's locals by reference, so they must end before it returns.
    for (std::thread& thread : threads) thread.join();
    return answeredTrue.load();
  }
};

class ParamsObject : public TableObject {
 public:
  ParamsObject() {
    // The position in kParamCounts becomes the method number: number 3 is Params100, with 100
    // parameters.
    for (int count : kParamCounts) {
      const std::u16string name = Utf16("Params" + std::to_string(count));
      methods.push_back({{name, name}, count, false});
    }
  }
};

class MembersObject : public TableObject {
 public:
  explicit MembersObject(int memberCount) {
    // Rounds up, so methods get the odd member: 1999 gives 1000 methods and 999 properties.
    const int methodCount = (memberCount + 1) / 2;
    for (int i = 0; i < methodCount; ++i) {
      methods.push_back(
          {{Utf16("Method" + std::to_string(i)), Utf16("Methode" + std::to_string(i))}, 0, true});
    }
    for (int i = 0; i < memberCount - methodCount; ++i) {
      properties.push_back(
          {{Utf16("Property" + std::to_string(i)), Utf16("Eigenschaft" + std::to_string(i))}});
    }
  }
};

// The names accepted here must agree with kClassNames. An unknown or null name gives null.
TableObject* NewObject(const char16_t* className) {
  if (SameText(className, Utf16(kEchoClass))) return new EchoObject;
  if (SameText(className, Utf16(kParamsClass))) return new ParamsObject;
  for (int count : kMemberCounts) {
    if (SameText(className, Utf16("Members" + std::to_string(count)))) {
      return new MembersObject(count);
    }
  }
  return nullptr;
}

}  // namespace
}  // namespace bench_component

// The exported name must stay equal to kChurnSymbol, by which a process finds the loop.
BENCH_EXPORT long BenchChurnMicroseconds(long bytes, long times) {
  return bench_component::Churn(bytes, times);
}

// Returns 1 and passes ownership to the caller, who ends it with DestroyObject; on 0, `*object` is
// unchanged.
BENCH_EXPORT long GetClassObject(const char16_t* className, component::IComponentCore** object) {
  if (object == nullptr) return 0;
  bench_component::TableObject* created = bench_component::NewObject(className);
  if (created == nullptr) return 0;
  *object = static_cast<component::IComponentCore*>(created);
  return 1;
}

// Clears the caller's pointer, so a second call through it does nothing. The result is 0 either
// way and tells nothing about whether an object was deleted.
BENCH_EXPORT long DestroyObject(component::IComponentCore** object) {
  if (object == nullptr || *object == nullptr) return 0;
  delete *object;
  *object = nullptr;
  return 0;
}

BENCH_EXPORT int SetPlatformCapabilities(int) { return 2; }

BENCH_EXPORT const char16_t* GetClassNames() { return bench_component::kClassNames; }

BENCH_EXPORT int GetAttachType() { return 2; }
