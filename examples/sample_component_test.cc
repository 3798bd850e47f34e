// Loads the built sample component and drives its two classes the way the host does: exports
// by name, interfaces at their fixed offsets, missing parameters filled from the defaults, and a
// fake host that answers the call-backs, hands out the memory and records the events.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "component/component.h"

namespace {

using namespace component;
using namespace std::chrono_literals;

// Checks the component's classes through a fixture that loads the library afresh for each test and
// tears down whatever objects the test created. A test obtains an object from Create, calls it by
// member name through Returns, Invoke, ReadProperty or WriteProperty, and takes results apart with
// TakeText or TakeBytes, which also release the buffer. FakeHost is the shared state behind this:
// the object reports errors, posts events and allocates through it, and the tests read those
// records back. A result holding a buffer has to be released before the test ends, because
// TearDown expects the host to have no live blocks.
struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// The caller names the function pointer type, and nothing checks it against the export. A name the
// library lacks gives null, so callers assert on the result before calling through it.
template <typename Function>
Function Find(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

// Sets every byte, including the parts of the record that the current type does not use, so a
// later check of a pointer or count never reads leftovers. The tests expect a record left in this
// state to read as kTypeEmpty.
Variant Zeroed() {
  Variant v;
  std::memset(&v, 0, sizeof v);
  return v;
}

// Decides what Clear releases and what ExpectFromAllocator checks. A text or binary record with a
// count of 0 is treated as holding nothing, even if its pointer is set.
bool HoldsBuffer(const Variant& v) {
  return (v.type == kTypeNarrowText || v.type == kTypeText || v.type == kTypeBinary) &&
         v.buffer.pointer != nullptr && v.buffer.count != 0;
}

// Owns copies of the texts, so an event stays readable after the PostEvent call that delivered it
// has returned. The thread id is that of the caller of PostEvent.
struct Event {
  std::u16string source;
  std::u16string message;
  std::u16string data;
  std::thread::id thread;
};

struct ErrorReport {
  std::u16string source;
  std::u16string description;
};

// Maps null to an empty string, since constructing a string from a null pointer is undefined. A
// member name that comes back null therefore shows up as a failed comparison and not as a crash.
std::u16string Text(const char16_t* text) { return text == nullptr ? u"" : text; }

// For trace lines: the text with every unit outside ASCII shown as '?'.
std::string Ascii(const std::u16string& text) {
  // Works per UTF-16 unit: u"Gruß" becomes "Gru?", and a character made of a surrogate pair
  // becomes two question marks.
  std::string out;
  for (char16_t unit : text) out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return out;
}

// The host's side of an object: call-backs, allocator and event sink. It keeps track of every
// block it hands out, so a test can tell whether a buffer came from it and whether any is left.
class FakeHost : public IAddInDefBaseEx, public IMemoryManager {
 public:
  // Keeps only the source and the description; the code and the last argument are dropped. No lock
  // is taken here, unlike in PostEvent.
  bool ReportError(unsigned short, const char16_t* source, const char16_t* description,
                   long) override {
    errors.push_back({Text(source), Text(description)});
    return true;
  }
  bool ReadValue(const char16_t*, Variant*, long* errorCode) override {
    *errorCode = 0;
    // Every stored-value read reports that nothing was found, with the error code cleared, so an
    // object has to manage with its built-in defaults.
    return false;
  }
  bool WriteValue(const char16_t*, Variant*) override { return false; }
  bool SetProfileName(const char16_t*) override { return false; }
  bool SetEventQueueDepth(long) override { return true; }
  long GetEventQueueDepth() override { return 0; }
  bool PostEvent(const char16_t* source, const char16_t* message, const char16_t* data) override {
    // The ticker calls this from its own thread while the test thread may be waiting in
    // WaitForEvents, so the list is changed only under the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({Text(source), Text(message), Text(data), std::this_thread::get_id()});
    eventArrived_.notify_all();
    return true;
  }
  void ClearEventQueue() override {}
  bool ShowStatusText(const char16_t*) override { return true; }
  void ClearStatusText() override {}
  IInterface* LookupInterface(int) override { return nullptr; }

  // Requests two bytes more than asked and zeroes them all, so a UTF-16 text written without its
  // terminator still ends in a zero unit. A size of 0 also yields a real block that can be
  // tracked. The address is recorded only once the allocation has succeeded.
  bool Allocate(void** block, unsigned long size) override {
    if (block == nullptr) return false;
    *block = std::calloc(size + 2, 1);
    if (*block == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.insert(*block);
    return true;
  }
  void Deallocate(void** block) override {
    if (block == nullptr || *block == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The address leaves the set before the memory is freed. In the other order, another thread
      // could be given the same address by Allocate in between, and this erase would then remove
      // the entry of the new block.
      blocks_.erase(*block);
    }
    std::free(*block);
  }

  // Matches only the exact start address of a live block; a pointer into the middle of one, or one
  // already released, gives false.
  bool Owns(const void* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.count(const_cast<void*>(block)) != 0;
  }
  std::size_t LiveBlocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
  }

  // The events so far, once there are at least `count` of them or the deadline has passed.
  std::vector<Event> WaitForEvents(std::size_t count, std::chrono::seconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before the first wait and after each wake-up, so events that arrived
    // earlier are not missed and spurious wake-ups do no harm. With a deadline of 0 seconds this
    // is simply a look at the current state.
    eventArrived_.wait_for(lock, deadline, [&] { return events_.size() >= count; });
    // The copy is made while the lock is still held, so the caller can go through it while the
    // ticker keeps posting. After a timeout it may hold fewer than `count` events.
    return events_;
  }

  std::vector<ErrorReport> errors;  // written only on the thread that calls into the object

 private:
  // Guards both the events and the block set, because the component can post and allocate from
  // different threads.
  std::mutex mutex_;
  std::condition_variable eventArrived_;
  std::vector<Event> events_;  // guarded by mutex_
  std::set<void*> blocks_;     // guarded by mutex_
};

// Values as the host makes them from message values: zeroed records, buffers from malloc.
Variant HostInt(std::int32_t number) {
  Variant v = Zeroed();
  v.type = kTypeInt32;
  v.int32Value = number;
  return v;
}

Variant HostDouble(double number) {
  Variant v = Zeroed();
  v.type = kTypeDouble;
  v.doubleValue = number;
  return v;
}

Variant HostText(const std::u16string& text) {
  Variant v = Zeroed();
  v.type = kTypeText;
  // Room is made for the terminator, but the count leaves it out: u"Ann" takes 8 bytes and has a
  // count of 3. The memory comes from malloc and not from FakeHost, so Clear returns it with free.
  v.buffer.text = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  std::memcpy(v.buffer.text, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  v.buffer.count = static_cast<std::uint32_t>(text.size());
  return v;
}

Variant HostBytes(const std::vector<std::uint8_t>& bytes) {
  Variant v = Zeroed();
  v.type = kTypeBinary;
  // No buffer for no bytes: nothing releases a buffer whose count is 0.
  if (!bytes.empty()) {
    v.buffer.bytes = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(v.buffer.bytes, bytes.data(), bytes.size());
  }
  v.buffer.count = static_cast<std::uint32_t>(bytes.size());
  return v;
}

// Calendar numbers as people write them, with the full year and months from 1. It lets the test
// tables state dates without the offsets of std::tm.
struct Date {
  int year, month, day, hour, minute, second;
  bool operator==(const Date& o) const {
    return year == o.year && month == o.month && day == o.day && hour == o.hour &&
           minute == o.minute && second == o.second;
  }
};

// Lets the test framework print readable dates when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Date& d) {
  return out << d.year << "-" << d.month << "-" << d.day << " " << d.hour << ":" << d.minute << ":"
             << d.second;
}

Variant HostDate(const Date& d) {
  Variant v = Zeroed();
  v.type = kTypeDate;
  // std::tm counts years from 1900 and months from 0, so 2024-02-28 is stored as year 124, month
  // 1, day 28. Nothing is range-checked, which lets a test pass month 13 through as 12.
  v.dateValue.tm_year = d.year - 1900;
  v.dateValue.tm_mon = d.month - 1;
  v.dateValue.tm_mday = d.day;
  v.dateValue.tm_hour = d.hour;
  v.dateValue.tm_min = d.minute;
  v.dateValue.tm_sec = d.second;
  return v;
}

// Four views of one object, none of them owning it. All are null when Create could not get an
// object, so tests assert on the pointer they need first.
struct Interfaces {
  IComponentCore* core;
  IComponentMembers* members;
  IComponentLocale* locale;
  IComponentLanguage* language;
};

template <typename Interface>
Interface* At(IComponentCore* object, std::size_t offset) {
  // The cast to char* makes the offset count in bytes. A static_cast could not do this, because
  // the interface types alone do not tell the compiler how the component lays out its object.
  return reinterpret_cast<Interface*>(reinterpret_cast<char*>(object) + offset);
}

class SampleComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves all function references at load time, so an unresolved one fails here with
    // a message and not in the middle of a test. RTLD_LOCAL keeps the component's symbols from
    // serving libraries loaded later.
    library.reset(dlopen(EXTRUN_SAMPLE_COMPONENT, RTLD_NOW | RTLD_LOCAL));
    ASSERT_NE(library, nullptr) << dlerror();
    getClassObject = Find<GetClassObjectFunction>(library.get(), kGetClassObjectSymbol);
    capabilities =
        Find<SetPlatformCapabilitiesFunction>(library.get(), kSetPlatformCapabilitiesSymbol);
    destroyObject = Find<DestroyObjectFunction>(library.get(), kDestroyObjectSymbol);
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(capabilities, nullptr);
    ASSERT_NE(destroyObject, nullptr);
  }

  void TearDown() override {
    // Taken by reference because destroyObject gets the address of the stored pointer and is
    // expected to set it to null. Shutdown comes first, so a ticker still running is stopped
    // before its object goes away.
    for (IComponentCore*& object : objects) {
      object->Shutdown();
      destroyObject(&object);
      EXPECT_EQ(object, nullptr);
    }
    objects.clear();
    // Every block the component took from the host was handed over and released.
    EXPECT_EQ(host.LiveBlocks(), 0u);
  }

  // Creates and binds an object in the host's order; the fixture destroys it.
  Interfaces Create(const char16_t* className) {
    IComponentCore* object = nullptr;
    EXPECT_NE(getClassObject(className, &object), 0);
    if (object == nullptr) return {};
    // Registered before the binding steps, so TearDown destroys the object even if one of the
    // expectations below fails.
    objects.push_back(object);
    Interfaces found{object, At<IComponentMembers>(object, 8), At<IComponentLocale>(object, 16),
                     At<IComponentLanguage>(object, 24)};
    const int level = capabilities(kHostCapabilities);
    EXPECT_EQ(level, 3);
    // The same FakeHost is passed here and to SetAllocator, each time converted to the base class
    // that the call takes. It has to outlive the object, which keeps calling back into it.
    EXPECT_TRUE(found.core->Initialize(&host));
    // This code is what the Greeter later returns from its Language property.
    found.language->ApplyLanguageCode(u"de");
    EXPECT_TRUE(found.core->SetAllocator(&host));
    return found;
  }

  // Releases a record after a call the way the host does: whatever buffer it holds by then,
  // only when its count is not 0.
  void Clear(Variant& v) {
    if (!HoldsBuffer(v)) return;
    // Two origins meet here: parameters made by the Host functions come from malloc, while buffers
    // filled in by the component come from Allocate. Asking the host picks the matching release,
    // even when a call has replaced the buffer of a parameter.
    if (host.Owns(v.buffer.pointer)) {
      host.Deallocate(&v.buffer.pointer);
    } else {
      std::free(v.buffer.pointer);
    }
    // The type and count stay as they were, but the null pointer makes a second Clear of this
    // record do nothing.
    v.buffer.pointer = nullptr;
  }

  void Clear(std::vector<Variant>& records) {
    for (Variant& v : records) Clear(v);
  }

  // A record the component filled: its buffer must come from the host's allocator.
  void ExpectFromAllocator(const Variant& v) {
    if (HoldsBuffer(v)) {
      EXPECT_TRUE(host.Owns(v.buffer.pointer)) << "buffer not from Allocate";
    }
  }

  std::u16string TakeText(Variant& v) {
    EXPECT_EQ(v.type, kTypeText);
    ExpectFromAllocator(v);
    std::u16string text;
    // The type is tested again because EXPECT_EQ lets the function go on after a mismatch, and the
    // buffer of another type must not be read as text. The length comes from the count, not from a
    // terminator.
    if (v.type == kTypeText && v.buffer.count > 0) text.assign(v.buffer.text, v.buffer.count);
    Clear(v);
    return text;
  }

  std::vector<std::uint8_t> TakeBytes(Variant& v) {
    EXPECT_EQ(v.type, kTypeBinary);
    ExpectFromAllocator(v);
    std::vector<std::uint8_t> bytes;
    if (v.type == kTypeBinary && v.buffer.count > 0) {
      bytes.assign(v.buffer.bytes, v.buffer.bytes + v.buffer.count);
    }
    Clear(v);
    return bytes;
  }

  // Calls a method as the host does: the supplied parameters first, then every missing one
  // from QueryParamDefault; `params` ends up with all records, which the caller clears.
  bool Invoke(IComponentMembers* members, const char16_t* name, std::vector<Variant>& params,
              Variant* result) {
    // Looking the method up on each call means both names and any letter case the component
    // accepts can be used here.
    const long method = members->LookupMethod(name);
    EXPECT_GE(method, 0) << "no method " << Ascii(name);
    const std::size_t count = static_cast<std::size_t>(members->CountParams(method));
    // Parameters beyond the count are not passed; the host releases them at once.
    for (std::size_t i = count; i < params.size(); ++i) Clear(params[i]);
    // Splits given from missing parameters: Greet takes two, so with only u"Ann" supplied this is
    // 1, and the loop below asks for the default of index 1.
    const std::size_t supplied = std::min(params.size(), count);
    // Also cuts off surplus records, which is why their buffers had to be cleared above. New
    // records start zeroed, so a parameter without a default reaches the method as empty.
    params.resize(count, Zeroed());
    for (std::size_t i = supplied; i < params.size(); ++i) {
      members->QueryParamDefault(method, static_cast<long>(i), &params[i]);
    }
    Variant* records = count > 0 ? params.data() : nullptr;
    *result = Zeroed();
    // Functions and procedures have separate entry points. For a procedure the result stays in its
    // zeroed state.
    if (members->ReturnsValue(method)) {
      return members->InvokeFunction(method, result, records, static_cast<long>(count));
    }
    return members->InvokeProcedure(method, records, static_cast<long>(count));
  }

  // Invokes, expects success, clears the parameters and hands back the result.
  Variant Returns(IComponentMembers* members, const char16_t* name, std::vector<Variant> params) {
    Variant result = Zeroed();
    EXPECT_TRUE(Invoke(members, name, params, &result));
    Clear(params);
    return result;
  }

  // The returned record still owns its buffer, if it has one; text properties are passed on to
  // TakeText, which releases it.
  Variant ReadProperty(IComponentMembers* members, const char16_t* name) {
    Variant out = Zeroed();
    EXPECT_TRUE(members->ReadProperty(members->LookupProperty(name), &out));
    ExpectFromAllocator(out);
    return out;
  }

  // Hands back the outcome without expecting success, since tests also try writes that must be
  // refused. The value is released either way.
  bool WriteProperty(IComponentMembers* members, const char16_t* name, Variant value) {
    const bool ok = members->WriteProperty(members->LookupProperty(name), &value);
    Clear(value);
    return ok;
  }

  // Declared first so that it is destroyed last: the function pointers below and the code of the
  // objects are valid only while the library stays loaded.
  LibraryHandle library;
  GetClassObjectFunction getClassObject = nullptr;
  SetPlatformCapabilitiesFunction capabilities = nullptr;
  DestroyObjectFunction destroyObject = nullptr;
  FakeHost host;
  std::vector<IComponentCore*> objects;
};

TEST_F(SampleComponentTest, LibraryListsItsClassesAndCreatesOnlyThose) {
  auto classNames = Find<GetClassNamesFunction>(library.get(), kGetClassNamesSymbol);
  auto attachType = Find<GetAttachTypeFunction>(library.get(), kGetAttachTypeSymbol);
  ASSERT_NE(classNames, nullptr);
  ASSERT_NE(attachType, nullptr);
  EXPECT_EQ(std::u16string(classNames()), u"Greeter|Counter");
  EXPECT_EQ(attachType(), 2);
  // A lower level than the one Create passes is answered with that same level, here 2, where
  // Create expects 3.
  EXPECT_EQ(capabilities(2), 2);

  IComponentCore* object = nullptr;
  // An unknown class and a null output pointer both give 0, and the unknown class leaves the
  // output null. That null object is then used to see that destroyObject answers -1.
  EXPECT_EQ(getClassObject(u"Nobody", &object), 0);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(getClassObject(u"Greeter", nullptr), 0);
  EXPECT_EQ(destroyObject(&object), -1);
}

struct ExpectedProperty {
  std::u16string names[2];
  bool readable;
  bool writable;
};

// A true entry in `defaults` means the parameter at that position may be left out; the length of
// the vector is the expected parameter count.
struct ExpectedMethod {
  std::u16string names[2];
  std::vector<bool> defaults;  // one per parameter
  bool returnsValue;
};

struct ExpectedClass {
  const char16_t* name;
  std::vector<ExpectedProperty> properties;
  std::vector<ExpectedMethod> methods;
};

// Changes only a to z, which is enough because it is applied to the names at index 0, all of them
// ASCII. The German names are looked up only as spelled.
std::u16string Upper(std::u16string text) {
  for (char16_t& unit : text) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  }
  return text;
}

// The members as the README lists them: numbers are positions, alias 1 is the German name.
const ExpectedClass kExpectedClasses[] = {
    {u"Greeter",
     {{{u"Greeting", u"Gruß"}, true, true},
      {{u"LastGreeting", u"LetzterGruß"}, true, false},
      {{u"Language", u"Sprache"}, true, false}},
     {{{u"Greet", u"Grüßen"}, {false, true}, true},
      {{u"AddDays", u"TageAddieren"}, {false, true}, true},
      {{u"ReverseBytes", u"BytesUmkehren"}, {false}, true}}},
    {u"Counter",
     {{{u"Value", u"Wert"}, true, true}, {{u"Ticking", u"Läuft"}, true, false}},
     {{{u"Add", u"Addieren"}, {true}, true},
      {{u"Reset", u"Zurücksetzen"}, {}, false},
      {{u"Exchange", u"Tauschen"}, {false}, false},
      {{u"StartTicker", u"TickerStarten"}, {true, true}, false},
      {{u"StopTicker", u"TickerStoppen"}, {}, false}}},
};

TEST_F(SampleComponentTest, EveryMemberHasBothNamesAndIsFoundByEither) {
  for (const ExpectedClass& expected : kExpectedClasses) {
    SCOPED_TRACE(Ascii(expected.name));
    Interfaces object = Create(expected.name);
    ASSERT_NE(object.members, nullptr);
    IComponentMembers* members = object.members;

    char16_t* extension = nullptr;
    ASSERT_TRUE(members->QueryExtensionName(&extension));
    EXPECT_TRUE(host.Owns(extension));
    EXPECT_EQ(std::u16string(extension), expected.name);
    // The name was allocated from the host for the caller, so it is handed back here; otherwise
    // TearDown would count it as a live block.
    host.Deallocate(reinterpret_cast<void**>(&extension));

    ASSERT_EQ(members->CountProperties(), static_cast<long>(expected.properties.size()));
    for (long i = 0; i < members->CountProperties(); ++i) {
      const ExpectedProperty& property = expected.properties[i];
      SCOPED_TRACE(i);
      for (long alias = 0; alias < 2; ++alias) {
        EXPECT_EQ(Text(members->QueryPropertyName(i, alias)), property.names[alias]);
        EXPECT_EQ(members->LookupProperty(property.names[alias].c_str()), i);
      }
      EXPECT_EQ(members->LookupProperty(Upper(property.names[0]).c_str()), i);
      EXPECT_EQ(members->CanReadProperty(i), property.readable);
      EXPECT_EQ(members->CanWriteProperty(i), property.writable);
    }
    // An index equal to the count is the first one out of range and must give null, while an
    // unknown name must give -1.
    EXPECT_EQ(members->QueryPropertyName(members->CountProperties(), 0), nullptr);
    EXPECT_EQ(members->LookupProperty(u"NoSuchMember"), -1);

    ASSERT_EQ(members->CountMethods(), static_cast<long>(expected.methods.size()));
    for (long i = 0; i < members->CountMethods(); ++i) {
      const ExpectedMethod& method = expected.methods[i];
      SCOPED_TRACE(i);
      for (long alias = 0; alias < 2; ++alias) {
        EXPECT_EQ(Text(members->QueryMethodName(i, alias)), method.names[alias]);
        EXPECT_EQ(members->LookupMethod(method.names[alias].c_str()), i);
      }
      EXPECT_EQ(members->LookupMethod(Upper(method.names[0]).c_str()), i);
      EXPECT_EQ(members->ReturnsValue(i), method.returnsValue);
      ASSERT_EQ(members->CountParams(i), static_cast<long>(method.defaults.size()));
      for (std::size_t p = 0; p < method.defaults.size(); ++p) {
        Variant value = Zeroed();
        // The record goes in zeroed, so a type other than kTypeEmpty afterwards means that the
        // component supplied a default.
        members->QueryParamDefault(i, static_cast<long>(p), &value);
        EXPECT_EQ(value.type != kTypeEmpty, method.defaults[p]) << "parameter " << p;
        ExpectFromAllocator(value);
        Clear(value);
      }
    }
    EXPECT_EQ(members->QueryMethodName(members->CountMethods(), 1), nullptr);
    EXPECT_EQ(members->LookupMethod(u"NoSuchMember"), -1);
  }
}

TEST_F(SampleComponentTest, GreeterGreetsWithItsGreetingAndTheDefaultPunctuation) {
  IComponentMembers* greeter = Create(u"Greeter").members;
  ASSERT_NE(greeter, nullptr);

  Variant language = ReadProperty(greeter, u"Language");
  EXPECT_EQ(TakeText(language), u"de");

  // Only the name is given, so the punctuation comes from its default "!", and "Hello" is the
  // greeting before anything has been written. Below, both are replaced, and the German names must
  // reach the same members.
  Variant greeting = Returns(greeter, u"Greet", {HostText(u"Ann")});
  EXPECT_EQ(TakeText(greeting), u"Hello, Ann!");
  Variant last = ReadProperty(greeter, u"LastGreeting");
  EXPECT_EQ(TakeText(last), u"Hello, Ann!");

  EXPECT_TRUE(WriteProperty(greeter, u"Gruß", HostText(u"Grüß dich")));
  greeting = Returns(greeter, u"Grüßen", {HostText(u"Bob"), HostText(u"?")});
  EXPECT_EQ(TakeText(greeting), u"Grüß dich, Bob?");
  // A write to a read-only property is refused by its return value alone; the check after it shows
  // that no error report is made.
  EXPECT_FALSE(WriteProperty(greeter, u"LastGreeting", HostText(u"x")));
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(SampleComponentTest, GreeterAddsDaysAcrossMonthsYearsAndLeapDays) {
  IComponentMembers* greeter = Create(u"Greeter").members;
  ASSERT_NE(greeter, nullptr);

  struct Case {
    const char* name;
    Date date;
    std::optional<Variant> days;  // none: the default, one day
    Date expected;
  };
  // The 400-year case uses 400 * 365 = 146000 days plus 97 leap days, 146097 in all, because three
  // of the four century years have no leap day. A floating number is accepted as long as it is
  // whole.
  const Case kCases[] = {
      {"default one day onto a leap day", {2024, 2, 28, 10, 30, 5}, {}, {2024, 2, 29, 10, 30, 5}},
      {"into a new year", {1999, 12, 31, 23, 59, 58}, HostInt(1), {2000, 1, 1, 23, 59, 58}},
      {"back over a leap day", {2024, 3, 1, 0, 0, 0}, HostInt(-1), {2024, 2, 29, 0, 0, 0}},
      {"1900 has no leap day", {1900, 2, 28, 0, 0, 0}, HostInt(1), {1900, 3, 1, 0, 0, 0}},
      {"a whole 400-year cycle", {2000, 1, 1, 0, 0, 0}, HostInt(146097), {2400, 1, 1, 0, 0, 0}},
      {"a year back before 1970",
       {1969, 12, 31, 12, 0, 0},
       HostInt(-365),
       {1968, 12, 31, 12, 0, 0}},
      {"days as a whole floating number",
       {2024, 1, 1, 0, 0, 0},
       HostDouble(31.0),
       {2024, 2, 1, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Variant> params = {HostDate(c.date)};
    if (c.days) params.push_back(*c.days);
    // The records can be copied freely here, because dates and numbers hold no buffers.
    Variant later = Returns(greeter, u"AddDays", params);
    ASSERT_EQ(later.type, kTypeDate);
    const std::tm& t = later.dateValue;
    EXPECT_EQ((Date{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec}),
              c.expected);
  }
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(SampleComponentTest, GreeterReversesBytesIntoAHostBuffer) {
  IComponentMembers* greeter = Create(u"Greeter").members;
  ASSERT_NE(greeter, nullptr);

  Variant reversed = Returns(greeter, u"ReverseBytes", {HostBytes({1, 2, 3, 0, 255})});
  // The zero in the middle shows that the length is taken from the count and that the data is not
  // handled as a terminated string.
  EXPECT_EQ(TakeBytes(reversed), (std::vector<std::uint8_t>{255, 0, 3, 2, 1}));

  // An empty result gets no buffer: the host would never release one with a count of 0.
  Variant empty = Returns(greeter, u"ReverseBytes", {HostBytes({})});
  EXPECT_EQ(empty.type, kTypeBinary);
  EXPECT_EQ(empty.buffer.count, 0u);
  EXPECT_EQ(empty.buffer.pointer, nullptr);
}

TEST_F(SampleComponentTest, CounterAddsExchangesByReferenceAndResets) {
  IComponentMembers* counter = Create(u"Counter").members;
  ASSERT_NE(counter, nullptr);

  // Leaving out the parameter adds the default of 1 to a counter that starts at 0; adding 5 then
  // gives 6.
  EXPECT_EQ(Returns(counter, u"Add", {}).int32Value, 1);
  Variant sum = Returns(counter, u"Add", {HostInt(5)});
  EXPECT_EQ(sum.type, kTypeInt32);
  EXPECT_EQ(sum.int32Value, 6);

  std::vector<Variant> params = {HostInt(10)};
  Variant unused = Zeroed();
  // Invoke is called directly because Exchange writes the old value, 6, back into its parameter.
  // Returns works on its own copy of the records, so that value would be lost.
  ASSERT_TRUE(Invoke(counter, u"Exchange", params, &unused));
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].type, kTypeInt32);
  EXPECT_EQ(params[0].int32Value, 6);
  EXPECT_EQ(ReadProperty(counter, u"Value").int32Value, 10);

  Returns(counter, u"Reset", {});
  EXPECT_EQ(ReadProperty(counter, u"Wert").int32Value, 0);
  EXPECT_TRUE(WriteProperty(counter, u"Value", HostInt(std::numeric_limits<std::int32_t>::max())));
  EXPECT_EQ(ReadProperty(counter, u"Value").int32Value, std::numeric_limits<std::int32_t>::max());
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(SampleComponentTest, WrongArgumentsFailWithAnErrorReport) {
  Interfaces greeter = Create(u"Greeter");
  Interfaces counter = Create(u"Counter");
  ASSERT_NE(greeter.members, nullptr);
  ASSERT_NE(counter.members, nullptr);
  // Puts the counter at the largest 32-bit value, so that adding 1 in the overflow case below
  // cannot fit. The last check of the test expects this value unchanged after all the failed
  // calls.
  ASSERT_TRUE(WriteProperty(counter.members, u"Value", HostInt(2147483647)));

  struct Case {
    const char* name;
    IComponentMembers* members;
    const char16_t* source;
    const char16_t* method;
    std::vector<Variant> params;
  };
  std::vector<Case> cases;
  cases.push_back({"name not a text", greeter.members, u"Greeter", u"Greet", {HostInt(42)}});
  cases.push_back({"date not a date", greeter.members, u"Greeter", u"AddDays", {HostText(u"x")}});
  cases.push_back({"date out of range",
                   greeter.members,
                   u"Greeter",
                   u"AddDays",
                   {HostDate({2024, 13, 1, 0, 0, 0})}});
  cases.push_back({"days with a fraction",
                   greeter.members,
                   u"Greeter",
                   u"AddDays",
                   {HostDate({2024, 1, 1, 0, 0, 0}), HostDouble(1.5)}});
  cases.push_back(
      {"bytes not binary", greeter.members, u"Greeter", u"ReverseBytes", {HostText(u"abc")}});
  cases.push_back({"sum overflows", counter.members, u"Counter", u"Add", {HostInt(1)}});
  cases.push_back({"no ticks", counter.members, u"Counter", u"StartTicker", {HostInt(0)}});
  cases.push_back({"negative interval",
                   counter.members,
                   u"Counter",
                   u"StartTicker",
                   {HostInt(1), HostInt(-1)}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports pile up in the host, so they are dropped before each case to let the count of
    // exactly one refer to this call.
    host.errors.clear();
    Variant result = Zeroed();
    EXPECT_FALSE(Invoke(c.members, c.method, c.params, &result));
    // Parameters remain the caller's to release after a failed call too.
    Clear(c.params);
    EXPECT_EQ(result.type, kTypeEmpty);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].source, c.source);
    EXPECT_FALSE(host.errors[0].description.empty());
  }
  EXPECT_FALSE(WriteProperty(greeter.members, u"Greeting", HostInt(1)));
  EXPECT_FALSE(WriteProperty(counter.members, u"Value", HostText(u"1")));
  EXPECT_EQ(ReadProperty(counter.members, u"Value").int32Value, 2147483647);
}

TEST_F(SampleComponentTest, TickerPostsNumberedEventsFromItsOwnThread) {
  IComponentMembers* counter = Create(u"Counter").members;
  ASSERT_NE(counter, nullptr);

  // The defaults: three ticks, 100 ms apart.
  Returns(counter, u"StartTicker", {});
  const std::vector<Event> events = host.WaitForEvents(3, 10s);
  ASSERT_EQ(events.size(), 3u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].source, u"Counter");
    EXPECT_EQ(events[i].message, u"Tick");
    // The data is the tick number as a single digit counted from 1, so the three events carry "1",
    // "2" and "3" in order.
    EXPECT_EQ(events[i].data, std::u16string(1, static_cast<char16_t>(u'1' + i)));
    EXPECT_NE(events[i].thread, std::this_thread::get_id());
  }

  const auto deadline = std::chrono::steady_clock::now() + 10s;
  bool ticking = true;
  // The third event can arrive while the ticker thread is still finishing, so Ticking is polled
  // for up to ten seconds and not expected to be false at once.
  while (ticking && std::chrono::steady_clock::now() < deadline) {
    ticking = ReadProperty(counter, u"Ticking").boolValue != 0;
    if (ticking) std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(ticking);
  // Asking for a fourth event with no waiting time returns what is there now, which shows that the
  // ticker stopped after three.
  EXPECT_EQ(host.WaitForEvents(4, 0s).size(), 3u);
}

TEST_F(SampleComponentTest, ShutdownEndsARunningTickerWithoutWaitingForIt) {
  Interfaces counter = Create(u"Counter");
  ASSERT_NE(counter.members, nullptr);

  // With 60000 ms between ticks, a Shutdown that sat out even one interval would far exceed the
  // ten seconds allowed below.
  Returns(counter.members, u"StartTicker", {HostInt(1000), HostInt(60000)});
  EXPECT_NE(ReadProperty(counter.members, u"Ticking").boolValue, 0);

  // Run on another thread so that the test can put a time limit on it. TearDown calls Shutdown on
  // the same object again, so a second call has to be harmless.
  auto shutdown = std::async(std::launch::async, [&] { counter.core->Shutdown(); });
  ASSERT_EQ(shutdown.wait_for(10s), std::future_status::ready) << "Shutdown waits for the ticks";
  EXPECT_EQ(ReadProperty(counter.members, u"Ticking").boolValue, 0);
  // No tick has been posted, as the first one is due only after a full interval.
  EXPECT_TRUE(host.WaitForEvents(1, 0s).empty());
}

}  // namespace
