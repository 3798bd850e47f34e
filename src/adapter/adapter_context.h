// IAdapterContext: a hosted object's only way to its native component object.
//
// Every operation runs on the hosted object's own thread. Numbers are `int` here and `long` for
// the component: arguments are sign-extended, the component's answers are cut to `int`. Until
// an object is bound (IsBound) the operations that need one call nothing: counts and numbers
// answer 0, lookups -1, the boolean operations false, and outputs are left as they were.
//
// A failure inside one of the component's call-backs (a malformed answer of the platform, a text
// of the component that is not UTF-16) is kept by the adapter while the component runs and
// raised by the operation that called the component once that call has returned; records the
// operation made are cleared first.
#ifndef EXTRUN_ADAPTER_ADAPTER_CONTEXT_H_
#define EXTRUN_ADAPTER_ADAPTER_CONTEXT_H_

#include <memory>
#include <string>

#include "adapter/adapter_owner.h"
#include "adapter/call_records.h"
#include "adapter/strict_mode.h"
#include "values/call_reply.h"
#include "values/message.h"

namespace adapter {

// Ended with Release, never deleted (the interface has no destructor in its table): hold it
// through AdapterPtr.
class IAdapterContext {
 public:
  // Where the component's call-backs go; set before Bind.
  virtual void SetOwner(IAdapterOwner* owner) = 0;
  // Opens `libraryPath` (kept open when already open) and creates, initialises and hands the
  // allocator to an object of `className` (an empty name keeps the previous one). False for an
  // empty path, an Initialize or SetAllocator that answered false. True when the library cannot
  // be opened or creates no object; IsBound then says false.
  virtual bool Bind(const std::u16string& className, const std::u16string& libraryPath) = 0;
  virtual bool IsBound() = 0;
  // Stored for the next Bind, which applies one of the two.
  virtual void SetLocaleName(const std::u16string& locale) = 0;
  virtual void SetLanguageCode(const std::u16string& code) = 0;
  virtual long QueryVersion() = 0;
  // Replaces `name` when the component answers one; otherwise leaves it.
  virtual void QueryExtensionName(std::u16string& name) = 0;
  // Shuts the object down and destroys it through the library, which is then closed; answers
  // what dlclose answered, 0 when nothing was bound. A library without "DestroyObject" keeps
  // the object undestroyed and stays loaded. Shutdown and DestroyObject are calls into the
  // component like any other: the first failure of a call-back made in them is raised once the
  // object is destroyed.
  virtual int Unbind() = 0;
  // Unbinds when needed and frees the adapter; the last call. Never throws.
  virtual void Release() = 0;
  virtual int CountProperties() = 0;
  // Replaces `name` when the component answers a text; a null answer leaves it.
  virtual void QueryPropertyName(int number, int alias, std::u16string& name) = 0;
  virtual bool CanReadProperty(int number) = 0;
  virtual bool CanWriteProperty(int number) = 0;
  virtual int LookupProperty(const char16_t* name) = 0;
  virtual int CountMethods() = 0;
  virtual void QueryMethodName(int number, int alias, std::u16string& name) = 0;
  virtual int CountParams(int method) = 0;
  // Stores the parameter's default in `value` (an empty object when it has none) and answers
  // whether it has one.
  virtual bool QueryParamDefault(int method, int parameter, values::Message& value) = 0;
  virtual bool ReturnsValue(int method) = 0;
  virtual int LookupMethod(const char16_t* name) = 0;
  // False for -1, an unreadable property or a failed read; `value` is then unchanged.
  virtual bool ReadProperty(int number, values::Message& value) = 0;
  // Converts `value` first (a value that cannot be converted throws, whatever the number), then
  // answers false for -1 or an unwritable property, else what the component answers.
  virtual bool WriteProperty(int number, const values::Message& value) = 0;
  // Calls the method with `params` (an array, one value, or an empty value for none); missing
  // parameters take the component's defaults. `returnsValue` is what ReturnsValue answered for
  // the method, asked once by the caller: true calls it as a function, false as a procedure. Unless
  // the method has no parameters, `updated` gets the array of all parameters as the component
  // left them (it may be `params` itself); `result` gets the return value of a function. Both
  // whatever the answer. Answers what the reply tells of the call (whether it succeeded, and
  // which of `updated` and `result` it carries). Throws lib_exception("Method not found") for -1
  // and lib_exception for a negative parameter count.
  virtual values::call_reply::Outcome CallMethod(int method, bool returnsValue,
                                                 const values::Message& params,
                                                 values::Message& updated,
                                                 values::Message& result) = 0;
  // CallMethod with the parameters updated in place; answers whether the call succeeded.
  bool CallMethod(int method, bool returnsValue, values::Message& params, values::Message& result) {
    return CallMethod(method, returnsValue, params, params, result).succeeded;
  }
  // CallMethod with the records' ends given by `ends`: it fills the supplied parameters and
  // reads what the call left before the records are cleared (see CallRecords). CallMethod is
  // this with message values at both ends.
  virtual values::call_reply::Outcome CallMethodWith(int method, bool returnsValue,
                                                     CallRecords& ends) = 0;
  // Why the last Bind left no object ready for use, in words ("\"Initialize\" answered false",
  // the loader's text, ...); empty after a Bind that bound an object and handed it the
  // allocator.
  virtual const std::string& BindFailure() const = 0;

 protected:
  ~IAdapterContext() = default;
};

// Ends an adapter with Release, the only way one ends.
struct ReleaseAdapter {
  void operator()(IAdapterContext* adapter) const noexcept { adapter->Release(); }
};

// The one owner of an adapter.
using AdapterPtr = std::unique_ptr<IAdapterContext, ReleaseAdapter>;

// A new, unbound adapter without an owner, in strict mode or not.
AdapterPtr CreateAdapterNative(StrictMode strict = StrictMode::kOff);

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_ADAPTER_CONTEXT_H_
