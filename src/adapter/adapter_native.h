// AdapterNative: binds one native component object and is, at the same time, the set of
// call-back interfaces and the allocator that the component is handed.
#ifndef EXTRUN_ADAPTER_ADAPTER_NATIVE_H_
#define EXTRUN_ADAPTER_ADAPTER_NATIVE_H_

#include <cxxabi.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "adapter/adapter_context.h"
#include "adapter/adapter_owner.h"
#include "adapter/block_registry.h"
#include "adapter/component_exception.h"
#include "adapter/component_library.h"
#include "adapter/guarded_area.h"
#include "component/component.h"
#include "orb/io/mutex.h"
#include "orb/io/thread_annotations.h"
#include "values/message.h"

namespace adapter {

// The order of the bases is part of the contract with the component: the object handed to
// Initialize is the IAddInDefBaseEx base at the start of the adapter.
//
// Call-backs never let an exception into the component's frames. Those of the object channel
// are served while a call into the component is under way, on whatever thread of the component
// makes them (the platform waits on the object channel for the whole call), one exchange at a
// time: the exchange lock is held from the message sent to the answer read. Made while no call
// is under way they would race the object thread's own reads: they touch nothing, answer
// failed and are reported. They keep the first failure, answer the component as failed (false,
// 0, null or nothing), and from then on answer failed without touching the channel; the
// adapter operation that called the component raises the kept failure once that call has
// returned. PostEvent may run on any thread: made inside a call, on the calling thread, it
// behaves like the others; from any other thread it keeps nothing, and a failed event is
// answered false and dropped. DescribePlatform touches no channel and is answered on any
// thread.
//
// The component may keep the interfaces it was handed, and threads of its own may use them after
// the object is gone: Release ends the component but leaves the adapter in place, retired, and
// from then on every call-back answers failed.
//
// Made with StrictMode::kOn (strict mode, for component authors: EXTRUN_STRICT=1) the adapter
// remembers every block it hands out, and a buffer the component returns that breaks the rules
// of the memory manager is reported and neither read nor released (see
// VariantRecords::CheckBuffers); the operation under way then fails with the fault's text,
// which names the member, what the component did and what it should do instead. Every text is
// read only inside its block: an extension name with no zero unit inside its block is refused
// and reported, and the object goes on without one. The parameter records of a call end at an
// inaccessible page, and a fault in it is told in the crash record as a read beyond the
// declared parameters. Without strict mode the contract stands: texts are read up to their
// terminator.
class VariantRecords;

class AdapterNative final : public component::IAddInDefBaseEx,
                            public component::IMemoryManager,
                            public IAdapterContext,
                            public component::IPlatformInfoN,
                            public component::IMsgBoxN,
                            public component::IAttachedInfoN {
 public:
  explicit AdapterNative(StrictMode strict = StrictMode::kOff);

  // Marks the current thread as the one inside a call into the component while it lives: while
  // one is, the component's threads may use the call-backs of the object channel. Leaving waits
  // for an exchange under way on another thread.
  class InCall {
   public:
    explicit InCall(AdapterNative& adapter) : adapter(adapter), previous(adapter.EnterCall()) {}
    ~InCall() { adapter.LeaveCall(previous); }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;

   private:
    AdapterNative& adapter;
    std::thread::id previous;
  };
  // Destroys the texts; an open library reference is dropped. The component object is never
  // touched here: Release unbinds first. Only adapters that were never released are destroyed.
  ~AdapterNative() override = default;
  AdapterNative(const AdapterNative&) = delete;
  AdapterNative& operator=(const AdapterNative&) = delete;

  // IAdapterContext.
  void SetOwner(IAdapterOwner* newOwner) override { owner = newOwner; }
  bool Bind(const std::u16string& name, const std::u16string& libraryPath) override;
  const std::string& BindFailure() const override { return bindFailure; }
  bool IsBound() override { return component != nullptr; }
  void SetLocaleName(const std::u16string& locale) override { localeName = locale; }
  void SetLanguageCode(const std::u16string& code) override { languageCode = code; }
  long QueryVersion() override;
  void QueryExtensionName(std::u16string& name) override;
  int Unbind() override;
  void Release() override;
  int CountProperties() override;
  void QueryPropertyName(int number, int alias, std::u16string& name) override;
  bool CanReadProperty(int number) override;
  bool CanWriteProperty(int number) override;
  int LookupProperty(const char16_t* name) override;
  int CountMethods() override;
  void QueryMethodName(int number, int alias, std::u16string& name) override;
  int CountParams(int method) override;
  bool QueryParamDefault(int method, int parameter, values::Message& value) override;
  bool ReturnsValue(int method) override;
  int LookupMethod(const char16_t* name) override;
  bool ReadProperty(int number, values::Message& value) override;
  bool WriteProperty(int number, const values::Message& value) override;
  using IAdapterContext::CallMethod;
  values::call_reply::Outcome CallMethod(int method, bool returnsValue,
                                         const values::Message& params, values::Message& updated,
                                         values::Message& result) override;
  values::call_reply::Outcome CallMethodWith(int method, bool returnsValue,
                                             CallRecords& ends) override;

  // IAddInDefBase and IAddInDefBaseEx: the component's call-backs.
  bool ReportError(unsigned short code, const char16_t* source, const char16_t* description,
                   long scode) noexcept override;
  bool ReadValue(const char16_t* name, component::Variant* value,
                 long* errorCode) noexcept override;
  bool WriteValue(const char16_t* name, component::Variant* value) noexcept override;
  bool SetProfileName(const char16_t* name) noexcept override;
  bool SetEventQueueDepth(long depth) noexcept override;
  long GetEventQueueDepth() noexcept override;
  bool PostEvent(const char16_t* source, const char16_t* message,
                 const char16_t* data) noexcept override;
  void ClearEventQueue() noexcept override;
  bool ShowStatusText(const char16_t* text) noexcept override;
  void ClearStatusText() noexcept override;
  component::IInterface* LookupInterface(int kind) noexcept override;

  // IMemoryManager: the allocator of every buffer the component hands to the host. Safe on
  // any thread.
  bool Allocate(void** block, unsigned long size) noexcept override;
  void Deallocate(void** block) noexcept override;

  // IPlatformInfoN, IMsgBoxN, IAttachedInfoN.
  const component::PlatformDescription* DescribePlatform() noexcept override;
  bool AskConfirmation(const char16_t* text, component::Variant* answer) noexcept override;
  bool ShowAlert(const char16_t* text) noexcept override;
  int QueryAttachKind() noexcept override { return 0; }

 private:
  component::IComponentMembers* Members() const;
  component::IComponentLocale* Locale() const;
  component::IComponentLanguage* Language() const;

  // CallMethodWith in strict mode: the parameter records end at a guard page. Out of line, so
  // that a call without strict mode runs through no more code than it needs.
  [[gnu::noinline]] values::call_reply::Outcome CallStrictly(int method, bool returnsValue,
                                                             std::size_t count, CallRecords& ends);
  // The rest of CallMethodWith, with `count` + 1 records: fills them, calls the method, reads
  // them back.
  values::call_reply::Outcome CallWithRecords(VariantRecords& records, int method,
                                              bool returnsValue, std::size_t count,
                                              CallRecords& ends);

  // Runs one call into the component, then raises the failure that a call-back kept while it
  // ran. Whatever the operation holds must be owned by objects that clean up as this unwinds.
  // An exception that escapes the component leaves as a ComponentException (call-backs let
  // none into the component's frames, so whatever comes out of them is the component's own).
  template <typename Call>
  auto IntoComponent(Call&& call) -> std::invoke_result_t<Call&>;
  // Runs `call`; an exception that escapes it drops the failure a call-back kept meanwhile.
  template <typename Call>
  auto Escaping(Call& call) -> std::invoke_result_t<Call&>;
  void RaiseCallbackFailure();
  // Keeps `failure` (null: none) for RaiseCallbackFailure.
  void KeepCallbackFailure(std::exception_ptr failure) REQUIRES(exchangeLock);

  // The name (alias 0) of method or property `number`, as the component gives it, for strict
  // mode's account of a fault; "method 3" when the component gives none. A member's name stays
  // while the object is bound: what the component answered then is kept until it is unbound.
  std::string MemberName(bool method, int number);
  // Drops the names MemberName kept.
  void ForgetMemberNames();
  // "the value of property Note".
  std::string PropertyValueName(int number);

  // Tells the owner of a fault of the component (trace, capture); any thread.
  void ReportFault(const std::string& fault);
  // Strict mode: throws values::lib_exception naming the first buffer in `records` that breaks
  // the memory manager's rules, after reporting it. Without strict mode nothing is made of
  // `name`: a call's namer does not fit a std::function in place, and would cost an allocation.
  template <typename Name>
  void CheckReturned(VariantRecords& records, const Name& name) {
    if (strictBlocks) CheckReturnedStrictly(records, name);
  }
  void CheckReturnedStrictly(VariantRecords& records,
                             const std::function<std::string(std::size_t)>& name);
  // Strict mode: lists the buffer the host put into `record`, a record the component keeps.
  void NoteHostBuffer(const component::Variant* record);
  // Writes the record form of `value` over `*record` (null: nothing) without releasing what it
  // held: the component owns the record and whatever it held.
  void StoreInRecord(const values::Message& value, component::Variant* record);

  // Marks the current thread as inside a call; answers the thread marked before.
  std::thread::id EnterCall();
  void LeaveCall(std::thread::id previous) EXCLUDES(exchangeLock);

  // The frame of every call-back of the object channel: answers `failed` at once after an
  // earlier failure, else runs `body` under the exchange lock and keeps what it throws. Made
  // while no call into the component is under way, the call-back `name` touches nothing: it is
  // answered `failed`, and reported.
  template <typename Result, typename Body>
  Result CallBack(const char* name, Result failed, Body&& body) noexcept;
  // Reports the call-back `name`, made outside the call it belongs to.
  void ReportStrayCallBack(const char* name) noexcept;

  // Ends what the adapter holds and links it into the list of retired adapters, once no
  // call-back on another thread is under way.
  void Retire();

  // Sends `message` as the call-back message `type` on the object channel of the owner, which
  // must be set; nothing when the owner has no object channel.
  void Send(values::Message message, std::int32_t type);
  // Reads the platform's answer to the message just sent into `reply`; false when none came.
  bool AwaitReply(values::Message& reply);
  // Sends and awaits the reply; answers its "result", false without a reply.
  bool SendForResult(values::Message message, std::int32_t type);

  IAdapterOwner* owner = nullptr;
  ComponentLibrary library;
  std::u16string className;
  std::string bindFailure;
  std::u16string localeName;
  std::u16string languageCode;
  component::IComponentCore* component = nullptr;
  // The record DescribePlatform answers, rewritten only when the platform's values changed, so
  // that a thread reading it meanwhile reads what it was handed.
  orb::Mutex describeLock;
  bool described GUARDED_BY(describeLock) = false;
  std::u16string versionText GUARDED_BY(describeLock);
  std::u16string detailText GUARDED_BY(describeLock);
  component::PlatformDescription platform GUARDED_BY(describeLock){};
  // Held from a call-back message sent on the object channel to its answer read, and while a
  // call into the component begins or ends.
  orb::Mutex exchangeLock;
  std::exception_ptr callbackFailure GUARDED_BY(exchangeLock);
  // Whether callbackFailure holds one; written with it, read without the lock once a call has
  // been left.
  std::atomic<bool> failureKept{false};
  // The thread inside a call into the component, if any: a PostEvent made on it belongs to that
  // call and fails it like any other call-back; from other threads an event only answers false.
  // Set on entering without the lock (no call-back body runs while no call is under way), and
  // given back on leaving under it, so that a call ends only after the call-back bodies it let
  // in. A thread reads it alone only to find itself.
  std::atomic<std::thread::id> callingThread{};
  // Calls being left whose thread waits for the exchange lock. A thread of the component that
  // calls back without pause would otherwise take the lock again and again before the object's
  // thread, and hold the call open for as long as it goes on: other threads let it go first.
  std::atomic<int> leavingCalls{0};
  // Strict mode's list of the blocks handed out; null when strict mode is off.
  std::unique_ptr<BlockRegistry> strictBlocks;
  // Strict mode: the mapping the parameter records of a call take, on the object thread.
  KeptGuardedArea strictArea;
  // The names MemberName asked for while the object is bound, by number.
  std::unordered_map<int, std::string> methodNames;
  std::unordered_map<int, std::string> propertyNames;
  // Call-backs that may run on other threads hold it shared while they use `owner`; Retire
  // holds it alone while it sets `released` and clears `owner`. The object thread, which alone
  // writes `owner`, reads it without the lock, so `owner` is not marked as guarded by it.
  orb::SharedMutex retireLock;
  std::atomic<bool> released{false};
  // The next older retired adapter.
  AdapterNative* nextRetired = nullptr;
};

template <typename Call>
auto AdapterNative::Escaping(Call& call) -> std::invoke_result_t<Call&> {
  try {
    return call();
  } catch (abi::__forced_unwind&) {
    // A thread being cancelled must go on unwinding.
    throw;
  } catch (...) {
    {
      const orb::MutexLock exchange(exchangeLock);
      KeepCallbackFailure(nullptr);
    }
    throw CurrentComponentException();
  }
}

// The failure is raised once the call has ended: a thread of the component that calls back
// until then can no longer add one afterwards.
template <typename Call>
auto AdapterNative::IntoComponent(Call&& call) -> std::invoke_result_t<Call&> {
  if constexpr (std::is_void_v<std::invoke_result_t<Call&>>) {
    {
      const InCall inCall(*this);
      Escaping(call);
    }
    RaiseCallbackFailure();
  } else {
    auto result = [&] {
      const InCall inCall(*this);
      return Escaping(call);
    }();
    RaiseCallbackFailure();
    return result;
  }
}

template <typename Result, typename Body>
Result AdapterNative::CallBack(const char* name, Result failed, Body&& body) noexcept {
  if (released.load()) return failed;
  if (callingThread.load() != std::this_thread::get_id()) {
    while (leavingCalls.load() != 0) std::this_thread::yield();
  }
  {
    const orb::MutexLock exchange(exchangeLock);
    if (callingThread.load() != std::thread::id()) {
      if (callbackFailure) return failed;
      try {
        return body();
      } catch (...) {
        KeepCallbackFailure(std::current_exception());
        return failed;
      }
    }
  }
  ReportStrayCallBack(name);
  return failed;
}

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_ADAPTER_NATIVE_H_
