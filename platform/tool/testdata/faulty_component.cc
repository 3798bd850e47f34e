// A component library with the faults that "extrun-platform check" must find, one class for
// each, built from the public component headers alone.
//
//   Nameless    method 1 ("Second") has no name for alias 1
//   Misleading  looking up "Zweite" gives method 0 instead of 1; "Größe" finds no property
//   Forgetful   property Setting reads back one more than was written
//   Chatty      reading property Status (the first time) makes a thread call ShowStatusText
//               20 ms later, on the object channel, while no request is under way
//   Crasher     reading property Boom, or calling Crash, raises SIGSEGV
//   Deaf        property Level accepts every write and always reads 5
//   Hollow      function Compute succeeds but leaves its result empty
//   Mute        function Name answers a text that is not UTF-16, and reports nothing
//   Brittle     calling Explode (no parameters) raises SIGSEGV
//   Singleton   only the first object of the class is ever created
//   Careless    property Note answers a text in a buffer of its own malloc, not the host's
//               allocator (the same heap, so only the host's strict mode sees it)
//   Vacant      function Lookup(key) succeeds but leaves its result empty
//   Fragile     function Initial(text) raises SIGSEGV for the empty text
//   Parrot      function Repeat(text) answers in a static buffer of its own
//   Cramped     procedure Push(value) keeps two values; the third one raises SIGSEGV
//   Leaky       function Keys answers in a buffer of its own malloc once Put stored a key
//   Escaping    function Lookup(key) lets an exception escape for a key it does not hold
//   Overreach   function Echo(value) declares one parameter and answers a second one
//   Helper      procedure Work calls ShowStatusText from a thread of its own, which it joins
//               before it returns: inside the call
//   Straggler   procedure Start (the first time) leaves a thread of its own calling
//               ShowStatusText until the host refuses one: one that comes outside any call
//   Slow        procedure Pause sleeps for 5 seconds
//   KeyValueStore  a correct class: Put(key, value), Get(key), Remove(key), Keys(), the
//               read-write property Capacity and the read-only Count
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "component/component.h"
#include "component/variant_helpers.h"

#define FAULTY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using component::Variant;

struct Member {
  const char16_t* names[2];
  long params;
  bool readable;
  bool writable;
};

bool Same(const char16_t* a, const char16_t* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::u16string(a) == std::u16string(b);
}

void SetInt(Variant* record, std::int32_t value) {
  std::memset(record, 0, sizeof *record);
  record->type = component::kTypeInt32;
  record->int32Value = value;
}

// Members come from two tables; each class overrides only where it misbehaves.
class FaultyObject : public component::ComponentObject {
 public:
  FaultyObject(const char16_t* name, std::vector<Member> methods, std::vector<Member> properties)
      : name_(name), methods_(std::move(methods)), properties_(std::move(properties)) {}
  ~FaultyObject() override { Join(); }

  bool Initialize(component::IAddInDefBase* host) override {
    host_ = host;
    return true;
  }
  bool SetAllocator(component::IMemoryManager* memory) override {
    memory_ = memory;
    return true;
  }
  long QueryVersion() override { return 1; }
  void Shutdown() override { Join(); }

  bool QueryExtensionName(char16_t** name) override {
    const std::size_t units = std::u16string(name_).size();
    void* block = nullptr;
    if (memory_ == nullptr || !memory_->Allocate(&block, static_cast<unsigned long>(units * 2))) {
      return false;
    }
    std::memcpy(block, name_, units * 2);
    *name = static_cast<char16_t*>(block);
    return true;
  }

  long CountProperties() override { return static_cast<long>(properties_.size()); }
  long LookupProperty(const char16_t* name) override { return Find(properties_, name); }
  const char16_t* QueryPropertyName(long number, long alias) override {
    return Name(properties_, number, alias);
  }
  bool ReadProperty(long, Variant*) override { return false; }
  bool WriteProperty(long, Variant*) override { return false; }
  bool CanReadProperty(long number) override {
    return Valid(properties_, number) && properties_[number].readable;
  }
  bool CanWriteProperty(long number) override {
    return Valid(properties_, number) && properties_[number].writable;
  }

  long CountMethods() override { return static_cast<long>(methods_.size()); }
  long LookupMethod(const char16_t* name) override { return Find(methods_, name); }
  const char16_t* QueryMethodName(long number, long alias) override {
    return Name(methods_, number, alias);
  }
  long CountParams(long method) override {
    return Valid(methods_, method) ? methods_[method].params : 0;
  }
  bool QueryParamDefault(long, long, Variant*) override { return false; }
  bool ReturnsValue(long) override { return false; }
  bool InvokeProcedure(long, Variant*, long) override { return true; }
  bool InvokeFunction(long, Variant*, Variant*, long) override { return false; }

  void ApplyLocale(const char16_t*) override {}
  void ApplyLanguageCode(const char16_t*) override {}

 protected:
  static bool Valid(const std::vector<Member>& members, long number) {
    return number >= 0 && number < static_cast<long>(members.size());
  }
  static long Find(const std::vector<Member>& members, const char16_t* name) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (Same(members[i].names[0], name) || Same(members[i].names[1], name)) {
        return static_cast<long>(i);
      }
    }
    return -1;
  }
  static const char16_t* Name(const std::vector<Member>& members, long number, long alias) {
    if (!Valid(members, number) || alias < 0 || alias > 1) return nullptr;
    return members[number].names[alias];
  }

  component::IMemoryManager* Memory() { return memory_; }

  // A copy of `size` bytes in a block of the host's allocator; null without one.
  void* CopyBlock(const void* data, std::size_t size) {
    return component::CopyToHostBlock(memory_, data, size);
  }

  // Runs `work` on a thread of the object's own, joined before the object goes.
  template <typename Work>
  void StartThread(Work work) {
    Join();
    worker_ = std::thread(work);
  }
  void Join() {
    if (worker_.joinable()) worker_.join();
  }

  component::IAddInDefBase* host_ = nullptr;

 private:
  const char16_t* name_;
  std::vector<Member> methods_;
  std::vector<Member> properties_;
  component::IMemoryManager* memory_ = nullptr;
  std::thread worker_;
};

class Nameless : public FaultyObject {
 public:
  Nameless() : FaultyObject(u"Nameless", {{{u"Run", u"Laufen"}, 0}, {{u"Second", u""}, 0}}, {}) {}
};

class Misleading : public FaultyObject {
 public:
  Misleading()
      : FaultyObject(u"Misleading", {{{u"First", u"Erste"}, 0}, {{u"Second", u"Zweite"}, 0}},
                     {{{u"Size", u"Größe"}, 0, true, false}}) {}

  long LookupMethod(const char16_t* name) override {
    return Same(name, u"Zweite") ? 0 : FaultyObject::LookupMethod(name);
  }
  long LookupProperty(const char16_t* name) override {
    return Same(name, u"Größe") ? -1 : FaultyObject::LookupProperty(name);
  }
  bool ReadProperty(long, Variant* out) override {
    SetInt(out, 3);
    return true;
  }
};

class Forgetful : public FaultyObject {
 public:
  Forgetful() : FaultyObject(u"Forgetful", {}, {{{u"Setting", u"Einstellung"}, 0, true, true}}) {}

  bool ReadProperty(long, Variant* out) override {
    SetInt(out, setting_ + 1);
    return true;
  }
  bool WriteProperty(long, Variant* in) override {
    if (in->type != component::kTypeInt32) return false;
    setting_ = in->int32Value;
    return true;
  }

 private:
  std::int32_t setting_ = 0;
};

class Chatty : public FaultyObject {
 public:
  Chatty() : FaultyObject(u"Chatty", {}, {{{u"Status", u"Zustand"}, 0, true, false}}) {}

  bool ReadProperty(long, Variant* out) override {
    SetInt(out, 1);
    if (started_) return true;
    started_ = true;
    component::IAddInDefBase* host = host_;
    // Wrong: only PostEvent may be called from a thread of the component's own.
    StartThread([host] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      host->ShowStatusText(u"busy");
    });
    return true;
  }

 private:
  bool started_ = false;
};

class Crasher : public FaultyObject {
 public:
  Crasher()
      : FaultyObject(u"Crasher", {{{u"Crash", u"Absturz"}, 0}},
                     {{{u"Boom", u"Knall"}, 0, true, false}}) {}

  bool ReadProperty(long, Variant*) override {
    std::raise(SIGSEGV);
    return false;
  }
  bool InvokeProcedure(long, Variant*, long) override {
    std::raise(SIGSEGV);
    return false;
  }
};

class Deaf : public FaultyObject {
 public:
  Deaf() : FaultyObject(u"Deaf", {}, {{{u"Level", u"Stufe"}, 0, true, true}}) {}

  bool ReadProperty(long, Variant* out) override {
    SetInt(out, 5);
    return true;
  }
  bool WriteProperty(long, Variant*) override { return true; }
};

// Functions without parameters, which check --call calls.
class Function : public FaultyObject {
 public:
  Function(const char16_t* name, const char16_t* method)
      : FaultyObject(name, {{{method, u"F"}, 0}}, {}) {}
  bool ReturnsValue(long) override { return true; }
};

class Hollow : public Function {
 public:
  Hollow() : Function(u"Hollow", u"Compute") {}
  bool InvokeFunction(long, Variant*, Variant*, long) override { return true; }
};

class Mute : public Function {
 public:
  Mute() : Function(u"Mute", u"Name") {}
  bool InvokeFunction(long, Variant* result, Variant*, long) override {
    // A lone low surrogate: the host cannot convert the result and fails the call, while the
    // component says nothing about it.
    static char16_t broken[] = {0xDC00, 0};
    std::memset(result, 0, sizeof *result);
    result->type = component::kTypeText;
    result->buffer.text = static_cast<char16_t*>(CopyBlock(broken, sizeof broken));
    result->buffer.count = 1;
    return result->buffer.text != nullptr;
  }
};

class Brittle : public FaultyObject {
 public:
  Brittle() : FaultyObject(u"Brittle", {{{u"Explode", u"Platzen"}, 0}}, {}) {}
  bool InvokeProcedure(long, Variant*, long) override {
    std::raise(SIGSEGV);
    return false;
  }
};

class Singleton : public FaultyObject {
 public:
  Singleton() : FaultyObject(u"Singleton", {}, {}) {}
};

class Careless : public FaultyObject {
 public:
  Careless() : FaultyObject(u"Careless", {}, {{{u"Note", u"Notiz"}, 0, true, false}}) {}

  bool ReadProperty(long, Variant* out) override {
    static const char16_t kNote[] = u"note";
    void* block = std::malloc(sizeof kNote);
    if (block == nullptr) return false;
    std::memcpy(block, kNote, sizeof kNote);
    std::memset(out, 0, sizeof *out);
    out->type = component::kTypeText;
    out->buffer.text = static_cast<char16_t*>(block);
    out->buffer.count = 4;
    return true;
  }
};

// Functions with parameters, which check calls with arguments of every kind.
class Vacant : public FaultyObject {
 public:
  Vacant() : FaultyObject(u"Vacant", {{{u"Lookup", u"Suchen"}, 1}}, {}) {}
  bool ReturnsValue(long) override { return true; }
  // Wrong: succeeds without setting the result.
  bool InvokeFunction(long, Variant*, Variant*, long) override { return true; }
};

class Fragile : public FaultyObject {
 public:
  Fragile() : FaultyObject(u"Fragile", {{{u"Initial", u"Anfang"}, 1}}, {}) {}
  bool ReturnsValue(long) override { return true; }
  bool InvokeFunction(long, Variant* result, Variant* params, long) override {
    std::u16string text;
    if (!component::GetText(params[0], &text)) return false;
    // Wrong: the empty text has no first character (the crash stands for the bad read).
    if (text.empty()) std::raise(SIGSEGV);
    return component::SetText(Memory(), result, text.substr(0, 1));
  }
};

class Parrot : public FaultyObject {
 public:
  Parrot() : FaultyObject(u"Parrot", {{{u"Repeat", u"Wiederholen"}, 1}}, {}) {}
  bool ReturnsValue(long) override { return true; }
  bool InvokeFunction(long, Variant* result, Variant* params, long) override {
    static char16_t last[64];
    std::u16string text;
    if (!component::GetText(params[0], &text)) return false;
    const std::size_t units = std::min(text.size(), sizeof last / sizeof last[0]);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(units), last);
    // Wrong: the text must be in a block of the host's allocator.
    std::memset(result, 0, sizeof *result);
    result->type = component::kTypeText;
    result->buffer.text = last;
    result->buffer.count = static_cast<std::uint32_t>(units);
    return true;
  }
};

class Cramped : public FaultyObject {
 public:
  Cramped() : FaultyObject(u"Cramped", {{{u"Push", u"Ablegen"}, 1}}, {}) {}
  bool InvokeProcedure(long, Variant* params, long) override {
    // Wrong: room for two values, and no check (the crash stands for the overrun).
    if (count_ == 2) std::raise(SIGSEGV);
    values_[count_++] = params[0].type;
    return true;
  }

 private:
  std::uint16_t values_[2] = {};
  int count_ = 0;
};

class Leaky : public FaultyObject {
 public:
  Leaky()
      : FaultyObject(u"Leaky", {{{u"Put", u"Ablegen"}, 2}, {{u"Keys", u"Schluessel"}, 0}}, {}) {}
  bool ReturnsValue(long method) override { return method == 1; }
  bool InvokeProcedure(long, Variant* params, long) override {
    std::u16string key;
    if (!component::GetText(params[0], &key)) return false;
    keys_ += keys_.empty() ? key : u"," + key;
    return true;
  }
  bool InvokeFunction(long, Variant* result, Variant*, long) override {
    if (keys_.empty()) return component::SetText(Memory(), result, keys_);
    // Wrong: the text must be in a block of the host's allocator.
    void* block = std::malloc(keys_.size() * 2);
    if (block == nullptr) return false;
    std::memcpy(block, keys_.data(), keys_.size() * 2);
    std::memset(result, 0, sizeof *result);
    result->type = component::kTypeText;
    result->buffer.text = static_cast<char16_t*>(block);
    result->buffer.count = static_cast<std::uint32_t>(keys_.size());
    return true;
  }

 private:
  std::u16string keys_;
};

class Escaping : public FaultyObject {
 public:
  Escaping() : FaultyObject(u"Escaping", {{{u"Lookup", u"Suchen"}, 1}}, {}) {}
  bool ReturnsValue(long) override { return true; }
  bool InvokeFunction(long, Variant*, Variant*, long) override {
    struct MissingKey {};
    // Wrong: nothing may leave the component's frames but a return.
    throw MissingKey{};
  }
};

class Overreach : public FaultyObject {
 public:
  Overreach() : FaultyObject(u"Overreach", {{{u"Echo", u"Echo"}, 1}}, {}) {}
  bool ReturnsValue(long) override { return true; }
  bool InvokeFunction(long, Variant* result, Variant* params, long) override {
    // Wrong: the method declares one parameter, and reads a second one.
    std::memmove(result, &params[1], sizeof *result);
    return true;
  }
};

class Helper : public FaultyObject {
 public:
  Helper() : FaultyObject(u"Helper", {{{u"Work", u"Arbeiten"}, 0}}, {}) {}
  bool InvokeProcedure(long, Variant*, long) override {
    component::IAddInDefBase* host = host_;
    // The call waits for its thread, so the call-back comes during the call.
    StartThread([host] { host->ShowStatusText(u"working"); });
    Join();
    return true;
  }
};

class Straggler : public FaultyObject {
 public:
  Straggler() : FaultyObject(u"Straggler", {{{u"Start", u"Starten"}, 0}}, {}) {}
  ~Straggler() override { Stop(); }
  // Shutdown is a call like any other: the thread's call-backs are served while it runs, so the
  // thread is told to stop before it is joined.
  void Shutdown() override { Stop(); }
  bool InvokeProcedure(long, Variant*, long) override {
    if (started_) return true;
    started_ = true;
    component::IAddInDefBase* host = host_;
    std::shared_ptr<std::atomic<bool>> stopping = stopping_;
    // Wrong: the thread goes on calling back once the call returned. The host serves the
    // call-backs that come while a call is under way (this one, or a later one), so it calls
    // until one comes outside any call and is refused, or the object goes.
    StartThread([host, stopping] {
      while (!stopping->load() && host->ShowStatusText(u"late")) {
      }
    });
    return true;
  }

 private:
  void Stop() {
    stopping_->store(true);
    Join();
  }

  bool started_ = false;
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
};

class Slow : public FaultyObject {
 public:
  Slow() : FaultyObject(u"Slow", {{{u"Pause", u"Warten"}, 0}}, {}) {}
  bool InvokeProcedure(long, Variant*, long) override {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return true;
  }
};

// What a careful author writes: every argument checked, every result set, every buffer from
// the host's allocator, the store bounded by Capacity.
class KeyValueStore : public FaultyObject {
 public:
  KeyValueStore()
      : FaultyObject(u"KeyValueStore",
                     {{{u"Put", u"Ablegen"}, 2},
                      {{u"Get", u"Holen"}, 1},
                      {{u"Remove", u"Entfernen"}, 1},
                      {{u"Keys", u"Schluessel"}, 0}},
                     {{{u"Capacity", u"Kapazitaet"}, 0, true, true},
                      {{u"Count", u"Anzahl"}, 0, true, false}}) {}

  bool ReturnsValue(long method) override { return method != kPut; }

  bool ReadProperty(long number, Variant* out) override {
    SetInt(out, number == kCapacity ? capacity_ : static_cast<std::int32_t>(entries_.size()));
    return true;
  }
  bool WriteProperty(long number, Variant* in) override {
    std::int32_t capacity = 0;
    if (number != kCapacity || !component::GetInt32(*in, &capacity) || capacity < 0 ||
        capacity > 1000) {
      return false;
    }
    capacity_ = capacity;
    return true;
  }

  bool InvokeProcedure(long method, Variant* params, long) override {
    std::u16string key;
    if (method != kPut || !component::GetText(params[0], &key)) return false;
    std::u16string text;
    if (!component::GetText(params[1], &text)) return false;
    if (entries_.count(key) == 0 && entries_.size() >= static_cast<std::size_t>(capacity_)) {
      return false;
    }
    entries_[key] = text;
    return true;
  }

  bool InvokeFunction(long method, Variant* result, Variant* params, long) override {
    if (method == kKeys) {
      std::u16string keys;
      for (const auto& entry : entries_) keys += (keys.empty() ? u"" : u",") + entry.first;
      return component::SetText(Memory(), result, keys);
    }
    std::u16string key;
    if (!component::GetText(params[0], &key)) return false;
    const auto found = entries_.find(key);
    if (method == kRemove) {
      const bool held = found != entries_.end();
      if (held) entries_.erase(found);
      component::SetBool(result, held);
      return true;
    }
    if (method != kGet || found == entries_.end()) return false;
    return component::SetText(Memory(), result, found->second);
  }

 private:
  enum Method : long { kPut, kGet, kRemove, kKeys };
  enum Property : long { kCapacity, kCount };
  std::int32_t capacity_ = 10;
  std::map<std::u16string, std::u16string> entries_;
};

template <typename Class>
FaultyObject* Create() {
  return new (std::nothrow) Class;
}

struct ClassEntry {
  const char16_t* name;
  FaultyObject* (*create)();
};

// Wrong: a class must give an object every time it is asked.
FaultyObject* CreateSingleton() {
  static std::atomic<bool> created{false};
  if (created.exchange(true)) return nullptr;
  return Create<Singleton>();
}

const ClassEntry kClasses[] = {
    {u"Nameless", &Create<Nameless>},   {u"Misleading", &Create<Misleading>},
    {u"Forgetful", &Create<Forgetful>}, {u"Chatty", &Create<Chatty>},
    {u"Crasher", &Create<Crasher>},     {u"Deaf", &Create<Deaf>},
    {u"Hollow", &Create<Hollow>},       {u"Mute", &Create<Mute>},
    {u"Brittle", &Create<Brittle>},     {u"Singleton", &CreateSingleton},
    {u"Careless", &Create<Careless>},   {u"Vacant", &Create<Vacant>},
    {u"Fragile", &Create<Fragile>},     {u"Parrot", &Create<Parrot>},
    {u"Cramped", &Create<Cramped>},     {u"Leaky", &Create<Leaky>},
    {u"Escaping", &Create<Escaping>},   {u"Overreach", &Create<Overreach>},
    {u"Helper", &Create<Helper>},       {u"Straggler", &Create<Straggler>},
    {u"Slow", &Create<Slow>},           {u"KeyValueStore", &Create<KeyValueStore>},
};

}  // namespace

FAULTY_EXPORT long GetClassObject(const char16_t* className, component::IComponentCore** object) {
  for (const ClassEntry& entry : kClasses) {
    if (!Same(className, entry.name)) continue;
    FaultyObject* created = entry.create();
    if (created == nullptr) return 0;
    *object = static_cast<component::IComponentCore*>(created);
    return 1;
  }
  return 0;
}

FAULTY_EXPORT long DestroyObject(component::IComponentCore** object) {
  delete static_cast<FaultyObject*>(*object);
  *object = nullptr;
  return 0;
}

FAULTY_EXPORT const char16_t* GetClassNames() {
  return u"Nameless|Misleading|Forgetful|Chatty|Crasher|Deaf|Hollow|Mute|Brittle|Singleton|"
         u"Careless|Vacant|Fragile|Parrot|Cramped|Leaky|Escaping|Overreach|Helper|Straggler|Slow|"
         u"KeyValueStore";
}

FAULTY_EXPORT int GetAttachType() { return 2; }
