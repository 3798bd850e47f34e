// The hostile test component; its classes are described in hostile_component.h.
#include "hostile_component.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "component_kit.h"

using namespace testcomp;
using component::Variant;

namespace {

namespace h = testcomp::hostile;

// Every method returns a value unless named in `procedures`.
std::vector<MethodSpec> Methods(std::initializer_list<std::pair<const char16_t*, long>> specs,
                                std::initializer_list<int> procedures = {}) {
  // A method's number is its position in the list, so each list must keep the order of the
  // constants in hostile_component.h. The one name given serves for both names of the method.
  std::vector<MethodSpec> methods;
  int number = 0;
  for (const auto& [name, params] : specs) {
    bool procedure = false;
    // With {kThrow}, which is 0, "Throw" ends up as a procedure and "Narrow", number 1, stays a
    // function. An empty list makes every method a function.
    for (int p : procedures) procedure = procedure || p == number;
    methods.push_back({{name, name}, params, !procedure});
    ++number;
  }
  return methods;
}

std::string Answer(bool answer) { return answer ? "true" : "false"; }

class Aliasing : public TestObject {
 public:
  Aliasing() { methods = Methods({{u"CopyParam", 1}, {u"RefParam", 1}, {u"CopyIntoOthers", 3}}); }

 protected:
  bool Call(long method, Variant* result, Variant* params, long count) override {
    switch (method) {
      case h::aliasing::kCopyParam:
        *result = params[0];
        return true;
      case h::aliasing::kRefParam:
        // The record is cleared before its type is set. The reference points into the host's own
        // parameter array, so it holds only as long as that array does.
        Zero(*result);
        result->type = component::kTypeReference;
        result->reference = &params[0];
        return true;
      case h::aliasing::kCopyIntoOthers:
        // Starts at 1 because params[0] is the source and must keep its buffer. With three
        // parameters, four records hold the same pointer afterwards: the three parameters and the
        // result.
        for (long i = 1; i < count; ++i) {
          // Released before the assignment, which overwrites the record's pointer to the host's
          // buffer.
          ReleaseRecord(params[i]);
          params[i] = params[0];
        }
        *result = params[0];
        return true;
      default:
        return false;
    }
  }
};

class Throwing : public TestObject {
 public:
  Throwing() { methods = Methods({{u"Throw", 0}, {u"Narrow", 0}}, {h::throwing::kThrow}); }

 protected:
  bool Call(long method, Variant* result, Variant*, long) override {
    // The exception is not caught in this class, so it leaves Call and reaches whoever called it;
    // the result record stays untouched.
    if (method == h::throwing::kThrow) throw std::runtime_error(h::throwing::kThrownText);
    // sizeof counts the closing zero of the literal, so size is 3: the bytes 'a', 0xFF and 'z'.
    // The count set below is the same 3.
    const std::size_t size = sizeof h::throwing::kNarrowText - 1;
    void* block = nullptr;
    if (!Memory()->Allocate(&block, size)) return false;
    std::memcpy(block, h::throwing::kNarrowText, size);
    result->type = component::kTypeNarrowText;
    result->buffer.narrowText = static_cast<char*>(block);
    result->buffer.count = static_cast<std::uint32_t>(size);
    return true;
  }
};

class ManyParams : public TestObject {
 public:
  ManyParams() {
    methods = Methods({{u"Few", h::many_params::kCounts[0]},
                       {u"Million", h::many_params::kCounts[1]},
                       {u"TenMillion", h::many_params::kCounts[2]},
                       {u"Most", h::many_params::kCounts[3]}});
  }

 protected:
  // Ignores method and position, so even the last parameter of "Most" has a default. Call never
  // looks at its parameters; the work of a large count lies entirely with the caller.
  bool Default(long, long, Variant* out) override {
    SetInt(*out, 5);
    return true;
  }
  bool Call(long, Variant* result, Variant*, long) override {
    SetInt(*result, 1);
    return true;
  }
};

// Shared between a Late object and the thread it starts: the thread waits for `destroyed`.
struct LateState {
  std::atomic<bool> destroyed{false};
};

class Late : public TestObject {
 public:
  Late() { methods = Methods({{u"StartLate", 0}}, {h::late::kStartLate}); }
  // Sets the flag and returns without waiting for the thread, which goes on after the object is
  // gone.
  ~Late() override { state->destroyed.store(true); }

 protected:
  bool Call(long, Variant*, Variant*, long) override {
    // Both pointers are fetched here, while the object exists. The thread must not touch `this`,
    // so it captures plain copies of them.
    component::IAddInDefBaseEx* host = Host();
    component::IMemoryManager* memory = Memory();
    // This copy keeps the flag alive after the object's own pointer is gone. Reading it through
    // the object would mean reading destroyed memory.
    std::shared_ptr<LateState> shared = state;
    std::thread([host, memory, shared] {
      while (!shared->destroyed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Give the host time to finish ending the object.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Variant value;
      Zero(value);
      long error = 7;
      auto* box = static_cast<component::IMsgBoxN*>(host->LookupInterface(0));
      void* block = nullptr;
      // The answers are appended in the order of the calls, so moving a call also moves its place
      // in the logged line. A null message box counts as "false".
      std::string line = "Late answers";
      line += " " + Answer(host->ShowStatusText(u"late"));
      line += " " + Answer(host->ReadValue(u"late", &value, &error));
      line += " " + std::to_string(host->GetEventQueueDepth());
      line += " " + Answer(host->PostEvent(u"late", u"event", u"data"));
      line += " " + Answer(host->SetEventQueueDepth(3));
      line += " " + Answer(box != nullptr && box->ShowAlert(u"late"));
      line += " " + Answer(memory->Allocate(&block, 8));
      // The host may quit, and the library's log die, as soon as this line is in the file.
      LogToFile(line);
    }).detach();
    return true;
  }

 private:
  std::shared_ptr<LateState> state = std::make_shared<LateState>();
};

class Strict : public TestObject {
 public:
  Strict() {
    methods = Methods({{u"Foreign", 0},
                       {u"Overcount", 0},
                       {u"Unterminated", 0},
                       {u"Inside", 0},
                       {u"Well", 0},
                       {u"ForeignParam", 1},
                       {u"Defaulted", 1},
                       {u"Put", 1}},
                      {h::strict::kForeignParam, h::strict::kPut});
    properties = {{{u"Unterminated", u"Unterminated"}, true, false}};
  }

 protected:
  bool Default(long method, long, Variant* out) override {
    if (method != h::strict::kDefaulted) return false;
    // The description asks first: the object must attach.
    if (defaultsGiven++ == 0) return SetText(Memory(), *out, u"d");
    return Unterminated(*out);
  }

  bool Read(long number, Variant* out) override {
    return number == h::strict::kUnterminatedProperty && Unterminated(*out);
  }

  bool Call(long method, Variant* result, Variant* params, long) override {
    static char16_t foreign[] = u"static";
    void* block = nullptr;
    switch (method) {
      case h::strict::kForeign:
        SetForeign(*result, foreign);
        return true;
      case h::strict::kForeignParam:
        ReleaseRecord(params[0]);
        SetForeign(params[0], foreign);
        return true;
      case h::strict::kOvercount:
        if (!Memory()->Allocate(&block, 4)) return false;
        result->type = component::kTypeText;
        result->buffer.text = static_cast<char16_t*>(block);
        result->buffer.count = 1000;
        return true;
      case h::strict::kUnterminated:
        return Unterminated(*result);
      case h::strict::kInside:
        if (!Memory()->Allocate(&block, 16)) return false;
        result->type = component::kTypeText;
        result->buffer.text = static_cast<char16_t*>(block) + 1;
        result->buffer.count = 2;
        return true;
      case h::strict::kWell:
        return SetText(Memory(), *result, u"fine");
      case h::strict::kDefaulted:
        SetInt(*result, 1);
        return true;
      case h::strict::kPut: {
        // One record beyond the declared parameter.
        const volatile Variant* beyond = params + 1;
        return beyond->type != 0xFFFF;
      }
      default:
        return false;
    }
  }

 private:
  int defaultsGiven = 0;

  // Allocate adds two zero bytes, which the component may overwrite: its block is 5 bytes.
  bool Unterminated(Variant& record) {
    void* block = nullptr;
    if (!Memory()->Allocate(&block, 3)) return false;
    std::memset(block, 'x', 5);
    record.type = component::kTypeNarrowText;
    record.buffer.narrowText = static_cast<char*>(block);
    record.buffer.count = 3;
    return true;
  }

  // The count of 6 is the length of "static" without its closing zero, so a caller must pass a
  // text of at least 6 units. The text has to outlive the call, as the static array in Call does.
  static void SetForeign(Variant& record, char16_t* text) {
    Zero(record);
    record.type = component::kTypeText;
    record.buffer.text = text;
    record.buffer.count = 6;
  }
};

// What a thread of the component gets when it calls the object channel's call-backs.
std::string OffThreadAnswers(component::IAddInDefBaseEx* host) {
  Variant value;
  Zero(value);
  long error = 7;
  auto* box = static_cast<component::IMsgBoxN*>(host->LookupInterface(0));
  auto* info = static_cast<component::IPlatformInfoN*>(host->LookupInterface(1));
  std::string line;
  line += Answer(host->ShowStatusText(u"from a thread"));
  line += " " + Answer(host->ReadValue(u"name", &value, &error));
  line += " " + std::to_string(host->GetEventQueueDepth());
  line += " " + Answer(host->SetEventQueueDepth(3));
  line += " " + Answer(host->ReportError(1, u"source", u"description", 0));
  line += " " + Answer(box != nullptr && box->ShowAlert(u"alert"));
  line +=
      " " + std::string(info != nullptr && info->DescribePlatform() != nullptr ? "set" : "null");
  return line;
}

class OffThread : public TestObject {
 public:
  OffThread() {
    methods = Methods({{u"CallFromThread", 0}, {u"CallLater", 0}},
                      {h::off_thread::kCallFromThread, h::off_thread::kCallLater});
  }
  ~OffThread() override {
    // Destroying a std::thread that is still joinable ends the process, so the destructor waits
    // for a pending "CallLater" first.
    if (later.joinable()) later.join();
  }

 protected:
  bool Call(long method, Variant*, Variant*, long) override {
    component::IAddInDefBaseEx* host = Host();
    if (method == h::off_thread::kCallFromThread) {
      std::string answers;
      // Joined at once, which makes it valid for the thread to write to a local by reference. The
      // calling thread is blocked meanwhile, so a call-back that waited for it would never return.
      std::thread([host, &answers] { answers = OffThreadAnswers(host); }).join();
      Log("OffThread answers " + answers);
      return true;
    }
    // Assigning to a joinable std::thread would end the process. A second "CallLater" therefore
    // waits until the first thread has made its call and logged it.
    if (later.joinable()) later.join();
    later = std::thread([host] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Log("OffThread later " + Answer(host->ShowStatusText(u"later")));
    });
    return true;
  }

 private:
  std::thread later;
};

class Exiter : public TestObject {
 public:
  Exiter() { methods = Methods({{u"Exit", 1}}, {h::exiter::kExit}); }

 protected:
  // std::exit does not return, so there is no answer to give. It runs exit handlers and static
  // destructors while other threads, such as those of Poster, keep running.
  bool Call(long, Variant*, Variant* params, long) override { std::exit(LongArg(params[0])); }
};

class Poster : public TestObject {
 public:
  Poster() { methods = Methods({{u"StartPosting", 0}}, {h::poster::kStartPosting}); }

 protected:
  bool Call(long, Variant*, Variant*, long) override {
    component::IAddInDefBaseEx* host = Host();
    for (int i = 0; i < 2; ++i) {
      // The threads capture only the host pointer and are detached, so destroying the object does
      // not stop them. Each further call adds two more.
      std::thread([host] {
        for (;;) host->PostEvent(u"poster", u"tick", u"data");
      }).detach();
    }
    return true;
  }
};

class Flood : public TestObject {
 public:
  Flood() { methods = Methods({{u"StartFlood", 0}}, {h::flood::kStartFlood}); }
  ~Flood() override { Stop(); }

 protected:
  bool Call(long, Variant*, Variant*, long) override {
    component::IAddInDefBaseEx* host = Host();
    // One worker per object: a second "StartFlood" succeeds without starting another. Overwriting
    // the joinable thread would end the process.
    if (worker.joinable()) return true;
    // The worker reads `stop` through `this`, so it must be joined before the object's members go
    // away; the destructor calls Stop for that.
    worker = std::thread([this, host] {
      const std::u16string data(64 * 1024, u'x');
      while (!stop.load()) host->PostEvent(u"flood", u"wave", data.c_str());
    });
    return true;
  }
  void OnShutdown() override {
    Stop();
    // Logged after the join, so once this line appears the worker posts no more events.
    Log("Flood stopped");
  }

 private:
  // The flag is set before the join, or the worker would never leave its loop. A second run, from
  // the destructor after OnShutdown, finds nothing to join. The flag is never cleared, so a worker
  // started later ends at once.
  void Stop() {
    stop.store(true);
    if (worker.joinable()) worker.join();
  }

  std::atomic<bool> stop{false};
  std::thread worker;
};

class StrictName : public TestObject {
 public:
  bool QueryExtensionName(char16_t** name) override {
    void* block = nullptr;
    if (name == nullptr || !Memory()->Allocate(&block, 3)) return false;
    std::memset(block, 'A', 5);
    *name = static_cast<char16_t*>(block);
    return true;
  }
};

TestObject* NewObject(const char16_t* name) {
  if (Same(name, h::aliasing::kName)) return new Aliasing();
  if (Same(name, h::throwing::kName)) return new Throwing();
  if (Same(name, h::many_params::kName)) return new ManyParams();
  if (Same(name, h::late::kName)) return new Late();
  if (Same(name, h::strict::kName)) return new Strict();
  if (Same(name, h::off_thread::kName)) return new OffThread();
  if (Same(name, h::exiter::kName)) return new Exiter();
  if (Same(name, h::poster::kName)) return new Poster();
  if (Same(name, h::flood::kName)) return new Flood();
  if (Same(name, h::strict_name::kName)) return new StrictName();
  return nullptr;
}

}  // namespace

TESTCOMP_EXPORT long GetClassObject(const char16_t* className, component::IComponentCore** object) {
  return HandOutObject(className, NewObject(className), object);
}

TESTCOMP_EXPORT long DestroyObject(component::IComponentCore** object) {
  return DestroyHandedOutObject(object);
}

TESTCOMP_EXPORT const char16_t* GetClassNames() {
#ifdef TESTCOMP_LONE_SURROGATE
  // 0xD800 is a high surrogate and needs a low one after it; 'B' is none, so it stays unpaired.
  // The array is static because the caller receives a pointer to it.
  static const char16_t names[] = {u'A', u'|', 0xD800, u'B', 0};
  return names;
#else
  return h::kHostileClassNames;
#endif
}

TESTCOMP_EXPORT int GetAttachType() { return 2; }
