// The interfaces a component object implements, in the order the host calls them.
//
// A component object is one C++ object with four interface tables, at offsets 0, 8, 16 and 24
// of the pointer that GetClassObject stores: derive it from ComponentObject (or from the four
// interfaces in this order, nothing else in front of them). The host never calls the
// destructors (slots 0 and 1 of each table); it ends the object with Shutdown and then the
// library's DestroyObject.
//
// Numbers of properties, methods and parameters are `long` and count from 0; -1 means "none".
// Texts are null-terminated UTF-16. Texts the host passes in are valid only during the call.
//
// Buffer ownership across these calls:
//  - QueryExtensionName: allocate the text with IMemoryManager::Allocate; the host releases it.
//  - QueryPropertyName, QueryMethodName: the text stays yours; the host copies it at once and
//    keeps no pointer, so it must stay valid until the next call into the object.
//  - Records you fill (ReadProperty, QueryParamDefault, the result of InvokeFunction, a
//    parameter you change): buffers from IMemoryManager::Allocate; the host releases them
//    after converting the records (see variant.h).
//  - Records the host fills (WriteProperty, the parameters): the buffers are the host's.
//
// Compiles as C++11 or later and needs no other header of the host.
#ifndef EXTRUN_COMPONENT_COMPONENT_OBJECT_H_
#define EXTRUN_COMPONENT_COMPONENT_OBJECT_H_

#include "component/host_services.h"
#include "component/variant.h"

namespace component {

// The most parameters a method may have.
const long kMaxParamCount = 1999;

// Interface at offset 0: life cycle. Right after creating the object the host calls
// Initialize (skipped when SetPlatformCapabilities answered -1), then ApplyLocale or
// ApplyLanguageCode, then SetAllocator.
class IComponentCore {
 public:
  virtual ~IComponentCore() {}

  // `host` is really an IAddInDefBaseEx; it stays valid until the object is destroyed. False
  // makes the creation fail (SetAllocator is then not called).
  virtual bool Initialize(IAddInDefBase* host) = 0;
  virtual bool SetAllocator(IMemoryManager* memory) = 0;
  virtual long QueryVersion() = 0;
  // The last call before DestroyObject.
  virtual void Shutdown() = 0;
};

// Interface at offset 8: the object's properties and methods. Every member has two names,
// asked for with `alias` 0 and 1; the platform lists a member only when both are non-empty.
class IComponentMembers {
 public:
  virtual ~IComponentMembers() {}

  // Stores in `*name` a text from IMemoryManager::Allocate.
  virtual bool QueryExtensionName(char16_t** name) = 0;

  virtual long CountProperties() = 0;
  virtual long LookupProperty(const char16_t* name) = 0;
  virtual const char16_t* QueryPropertyName(long number, long alias) = 0;
  // `*out` arrives zeroed.
  virtual bool ReadProperty(long number, Variant* out) = 0;
  virtual bool WriteProperty(long number, Variant* in) = 0;
  virtual bool CanReadProperty(long number) = 0;
  virtual bool CanWriteProperty(long number) = 0;

  virtual long CountMethods() = 0;
  virtual long LookupMethod(const char16_t* name) = 0;
  virtual const char16_t* QueryMethodName(long number, long alias) = 0;
  // At most kMaxParamCount: a method with more is broken; the host describes it without its
  // defaults and fails every call of it.
  virtual long CountParams(long method) = 0;
  // `*out` arrives zeroed; leaving it empty (kTypeEmpty) means the parameter has no default.
  // The answer itself is not used.
  virtual bool QueryParamDefault(long method, long position, Variant* out) = 0;
  // Whether the host calls InvokeFunction (true) or InvokeProcedure (false) for the method.
  virtual bool ReturnsValue(long method) = 0;
  // `params` holds `count` records (null when `count` is 0). Changes to them travel back to
  // the platform, which is how parameters by reference work.
  virtual bool InvokeProcedure(long method, Variant* params, long count) = 0;
  // As InvokeProcedure; `*result` arrives zeroed and is read whatever the answer is.
  virtual bool InvokeFunction(long method, Variant* result, Variant* params, long count) = 0;
};

// Interface at offset 16: the platform's locale, applied unless the library's
// SetPlatformCapabilities answered a level above 2.
class IComponentLocale {
 public:
  virtual ~IComponentLocale() {}
  virtual void ApplyLocale(const char16_t* locale) = 0;
};

// Interface at offset 24: the platform's language code, applied instead of the locale when
// the library's SetPlatformCapabilities answered a level above 2.
class IComponentLanguage {
 public:
  virtual ~IComponentLanguage() {}
  virtual void ApplyLanguageCode(const char16_t* code) = 0;
};

// Base for a component class: the four interfaces in the order the host expects. Hand the
// host a pointer to the IComponentCore base (static_cast), never a pointer to another base.
class ComponentObject : public IComponentCore,
                        public IComponentMembers,
                        public IComponentLocale,
                        public IComponentLanguage {
 public:
  ~ComponentObject() override {}
};

}  // namespace component

#endif  // EXTRUN_COMPONENT_COMPONENT_OBJECT_H_
