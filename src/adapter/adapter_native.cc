#include "adapter/adapter_native.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "values/utf.h"

namespace adapter {
namespace {

// The component object's interfaces sit at fixed offsets from the pointer GetClassObject
// stored.
constexpr std::size_t kMembersOffset = 8;
constexpr std::size_t kLocaleOffset = 16;
constexpr std::size_t kLanguageOffset = 24;

template <typename Interface>
Interface* At(component::IComponentCore* object, std::size_t offset) {
  return reinterpret_cast<Interface*>(reinterpret_cast<std::uintptr_t>(object) + offset);
}

// The trace line of a call-back made outside the call it belongs to, before its name.
constexpr char kStrayCallBackText[] =
    "A call-back of the object channel came while no call into the component was under way and "
    "was answered as failed: ";

// Retired adapters, newest first. A component's thread may still call what it was handed, so
// they are never freed; the list keeps them reachable (for a leak check, too).
std::atomic<AdapterNative*> retiredAdapters{nullptr};

}  // namespace

AdapterPtr CreateAdapterNative(StrictMode strict) { return AdapterPtr(new AdapterNative(strict)); }

AdapterNative::AdapterNative(StrictMode strict) {
  if (strict == StrictMode::kOn) strictBlocks = std::make_unique<BlockRegistry>();
}

void AdapterNative::ReportFault(const std::string& fault) {
  const orb::ReaderLock guard(retireLock);
  if (!released.load() && owner != nullptr) owner->ReportComponentFault(fault);
}

void AdapterNative::ReportStrayCallBack(const char* name) noexcept {
  try {
    ReportFault(std::string(kStrayCallBackText) + name);
  } catch (...) {
    // The answer is failed all the same.
  }
}

component::IComponentMembers* AdapterNative::Members() const {
  return At<component::IComponentMembers>(component, kMembersOffset);
}

component::IComponentLocale* AdapterNative::Locale() const {
  return At<component::IComponentLocale>(component, kLocaleOffset);
}

component::IComponentLanguage* AdapterNative::Language() const {
  return At<component::IComponentLanguage>(component, kLanguageOffset);
}

std::thread::id AdapterNative::EnterCall() {
  // No call-back body runs while no call is under way, so entering needs no lock.
  return callingThread.exchange(std::this_thread::get_id());
}

void AdapterNative::LeaveCall(std::thread::id previous) {
  // Uncontended, the lock is taken at once. Otherwise a thread of the component is inside a
  // call-back, and may take the lock again and again: it is told to let this thread go first.
  if (!exchangeLock.TryLock()) {
    leavingCalls.fetch_add(1);
    exchangeLock.Lock();
    leavingCalls.fetch_sub(1);
  }
  callingThread.store(previous, std::memory_order_release);
  exchangeLock.Unlock();
}

void AdapterNative::KeepCallbackFailure(std::exception_ptr failure) {
  callbackFailure = std::move(failure);
  failureKept.store(callbackFailure != nullptr, std::memory_order_release);
}

void AdapterNative::RaiseCallbackFailure() {
  // Leaving the call took the exchange lock after every call-back body it let in, so whatever
  // they kept is seen here without it.
  if (!failureKept.load(std::memory_order_acquire)) return;
  std::exception_ptr failure;
  {
    const orb::MutexLock exchange(exchangeLock);
    failure = std::exchange(callbackFailure, nullptr);
    failureKept.store(false, std::memory_order_relaxed);
  }
  if (failure) std::rethrow_exception(failure);
}

bool AdapterNative::Bind(const std::u16string& name, const std::u16string& libraryPath) {
  if (!name.empty()) className = name;
  bindFailure.clear();
  if (libraryPath.empty()) {
    bindFailure = "no library path";
    return false;
  }
  const std::string path = values::ToUtf8(libraryPath);
  if (!library) library = ComponentLibrary(path);
  if (!library) {
    bindFailure = "the library " + path + " did not load";
    if (!library.LoadError().empty()) bindFailure += ": " + library.LoadError();
    return true;
  }
  const auto getClassObject =
      library.Find<component::GetClassObjectFunction>(component::kGetClassObjectSymbol);
  if (getClassObject == nullptr) {
    library.Close();
    bindFailure =
        std::string("the library exports no \"") + component::kGetClassObjectSymbol + "\"";
    return true;
  }
  // A zero answer means no object, whatever the library left in the pointer.
  ForgetMemberNames();
  if (getClassObject(className.c_str(), &component) == 0) component = nullptr;
  if (component == nullptr) {
    bindFailure = std::string("\"") + component::kGetClassObjectSymbol +
                  "\" answered 0 for class " + values::ToUtf8(className);
    return true;
  }

  const auto setCapabilities = library.Find<component::SetPlatformCapabilitiesFunction>(
      component::kSetPlatformCapabilitiesSymbol);
  bool ok = true;
  bool applyLanguage = false;
  const int level = setCapabilities == nullptr ? 0 : setCapabilities(component::kHostCapabilities);
  if (setCapabilities == nullptr || level != -1) {
    ok = IntoComponent([&] { return component->Initialize(this); });
    applyLanguage = setCapabilities != nullptr && level > 2;
  }
  if (applyLanguage) {
    IntoComponent([&] { Language()->ApplyLanguageCode(languageCode.c_str()); });
  } else {
    IntoComponent([&] { Locale()->ApplyLocale(localeName.c_str()); });
  }
  if (!ok) {
    bindFailure = "\"Initialize\" answered false";
    return false;
  }
  const bool allocatorTaken = IntoComponent([&] { return component->SetAllocator(this); });
  if (!allocatorTaken) bindFailure = "\"SetAllocator\" answered false";
  return allocatorTaken;
}

long AdapterNative::QueryVersion() {
  if (!IsBound()) return 0;
  return IntoComponent([&] { return component->QueryVersion(); });
}

void AdapterNative::QueryExtensionName(std::u16string& name) {
  if (!IsBound()) return;
  char16_t* text = nullptr;
  bool answered = false;
  // A text the component answered with is released once read, also when a call-back failure
  // is raised on the way out; after a false answer the pointer is not the host's to free.
  auto release = [this, &answered](char16_t** held) {
    if (!answered) return;
    void* block = *held;
    Deallocate(&block);
  };
  std::unique_ptr<char16_t*, decltype(release)> held(&text, release);
  IntoComponent([&] {
    answered = Members()->QueryExtensionName(&text);
    return answered;
  });
  if (!answered || text == nullptr) return;
  if (strictBlocks) {
    // Read only inside its block; a name with a fault is neither read nor released, and stays
    // as it was.
    const std::string fault = strictBlocks->CheckTerminated(text, "the extension name");
    if (!fault.empty()) {
      answered = false;
      ReportFault("Strict mode: " + fault);
      return;
    }
  }
  // Without strict mode the contract stands: the name ends at its zero.
  name.assign(text);
}

int AdapterNative::Unbind() {
  if (!library || component == nullptr) return 0;
  const auto destroyObject =
      library.Find<component::DestroyObjectFunction>(component::kDestroyObjectSymbol);
  {
    // Shutdown and DestroyObject are calls into the component like any other: their call-backs
    // meet the same boundary. The object is destroyed whatever Shutdown's call-backs did; a
    // failure kept in either call is raised once both have run.
    const InCall inCall(*this);
    component->Shutdown();
    if (destroyObject != nullptr) destroyObject(&component);
  }
  component = nullptr;
  ForgetMemberNames();
  if (destroyObject == nullptr) {
    library.KeepLoaded();
    RaiseCallbackFailure();
    return 0;
  }
  const int closed = library.Close();
  RaiseCallbackFailure();
  return closed;
}

void AdapterNative::Release() {
  try {
    if (library) Unbind();
  } catch (...) {
    // A failure inside the component's last call-backs has no request left to fail.
  }
  Retire();
}

void AdapterNative::Retire() {
  {
    const orb::WriterLock guard(retireLock);
    released.store(true);
    owner = nullptr;
  }
  {
    const orb::MutexLock exchange(exchangeLock);
    KeepCallbackFailure(nullptr);
  }
  library.Close();
  className = std::u16string();
  localeName = std::u16string();
  languageCode = std::u16string();
  ForgetMemberNames();
  strictArea.Drop();
  // The platform record stays: a thread of the component may still read what it was handed.
  nextRetired = retiredAdapters.load();
  while (!retiredAdapters.compare_exchange_weak(nextRetired, this)) {
  }
}

std::string AdapterNative::MemberName(bool method, int number) {
  std::unordered_map<int, std::string>& kept = method ? methodNames : propertyNames;
  if (IsBound()) {
    const auto found = kept.find(number);
    if (found != kept.end()) return found->second;
  }
  const std::string fallback = (method ? "method " : "property ") + std::to_string(number);
  try {
    const char16_t* text = IntoComponent([&] {
      return method ? Members()->QueryMethodName(number, 0)
                    : Members()->QueryPropertyName(number, 0);
    });
    std::string name = text == nullptr ? fallback : values::ToUtf8(std::u16string(text));
    if (IsBound()) kept.emplace(number, name);
    return name;
  } catch (const std::exception&) {
    // Not kept: the next account asks again.
    return fallback;
  }
}

void AdapterNative::ForgetMemberNames() {
  std::unordered_map<int, std::string>().swap(methodNames);
  std::unordered_map<int, std::string>().swap(propertyNames);
}

int AdapterNative::CountProperties() {
  if (!IsBound()) return 0;
  return static_cast<int>(IntoComponent([&] { return Members()->CountProperties(); }));
}

void AdapterNative::QueryPropertyName(int number, int alias, std::u16string& name) {
  if (!IsBound()) return;
  const char16_t* text = IntoComponent([&] { return Members()->QueryPropertyName(number, alias); });
  if (text != nullptr) name.assign(text);
}

bool AdapterNative::CanReadProperty(int number) {
  if (!IsBound()) return false;
  return IntoComponent([&] { return Members()->CanReadProperty(number); });
}

bool AdapterNative::CanWriteProperty(int number) {
  if (!IsBound()) return false;
  return IntoComponent([&] { return Members()->CanWriteProperty(number); });
}

int AdapterNative::LookupProperty(const char16_t* name) {
  if (!IsBound()) return -1;
  return static_cast<int>(IntoComponent([&] { return Members()->LookupProperty(name); }));
}

int AdapterNative::CountMethods() {
  if (!IsBound()) return 0;
  return static_cast<int>(IntoComponent([&] { return Members()->CountMethods(); }));
}

void AdapterNative::QueryMethodName(int number, int alias, std::u16string& name) {
  if (!IsBound()) return;
  const char16_t* text = IntoComponent([&] { return Members()->QueryMethodName(number, alias); });
  if (text != nullptr) name.assign(text);
}

int AdapterNative::CountParams(int method) {
  if (!IsBound()) return 0;
  return static_cast<int>(IntoComponent([&] { return Members()->CountParams(method); }));
}

bool AdapterNative::ReturnsValue(int method) {
  if (!IsBound()) return false;
  return IntoComponent([&] { return Members()->ReturnsValue(method); });
}

int AdapterNative::LookupMethod(const char16_t* name) {
  if (!IsBound()) return -1;
  return static_cast<int>(IntoComponent([&] { return Members()->LookupMethod(name); }));
}

}  // namespace adapter
