// The host's services as a component sees them: the call-back interface handed to
// IComponentCore::Initialize, the allocator handed to IComponentCore::SetAllocator, and the
// further interfaces found through IAddInDefBaseEx::LookupInterface.
//
// Contract for component authors:
//  - All texts are null-terminated UTF-16. Texts you pass in stay yours: the host converts them
//    during the call and keeps no pointer. A null text is taken for the empty text.
//  - Call every operation except PostEvent on the thread that called into your object, while
//    that call is running: the platform is waiting for the host only then. PostEvent may be
//    called from any thread at any time.
//  - Every buffer you hand to the host (the name from QueryExtensionName, buffers in records
//    you fill) must be a block from IMemoryManager::Allocate, and a text must end with its zero
//    inside that block; release with IMemoryManager::Deallocate the blocks the host hands you.
//    Neither malloc/free nor static buffers: the host in strict mode refuses them.
//  - The interface pointers stay valid until your object is destroyed.
//
// Compiles as C++11 or later and needs no other header of the host.
#ifndef EXTRUN_COMPONENT_HOST_SERVICES_H_
#define EXTRUN_COMPONENT_HOST_SERVICES_H_

#include <cstddef>
#include <cstdint>

#include "component/variant.h"

namespace component {

// Call-backs into the host. The first two virtual slots are the destructor pair; never delete
// the host's object.
class IAddInDefBase {
 public:
  virtual ~IAddInDefBase() {}

  // Reports an error to the platform; `scode` travels as its low 32 bits. Answers the
  // platform's verdict, false when it gave none.
  virtual bool ReportError(unsigned short code, const char16_t* source, const char16_t* description,
                           long scode) = 0;
  // Asks the platform for the stored value `name` and writes it over `*value` without
  // releasing what the record held; a buffer it now holds is yours to release. `*errorCode`
  // is always set to 0.
  virtual bool ReadValue(const char16_t* name, Variant* value, long* errorCode) = 0;
  // Stores `*value` under `name` on the platform's side; the record stays yours.
  virtual bool WriteValue(const char16_t* name, Variant* value) = 0;
  virtual bool SetProfileName(const char16_t* name) = 0;
  virtual bool SetEventQueueDepth(long depth) = 0;
  virtual long GetEventQueueDepth() = 0;
  // Sends an external event to the platform without waiting; the one call-back allowed from
  // any thread at any time.
  virtual bool PostEvent(const char16_t* source, const char16_t* message, const char16_t* data) = 0;
  virtual void ClearEventQueue() = 0;
  virtual bool ShowStatusText(const char16_t* text) = 0;
  virtual void ClearStatusText() = 0;
};

// The kinds that IAddInDefBaseEx::LookupInterface accepts.
const int kInterfaceMsgBox = 0;        // IMsgBoxN
const int kInterfacePlatformInfo = 1;  // IPlatformInfoN
const int kInterfaceAttachedInfo = 2;  // IAttachedInfoN

// Common base of the interfaces found by kind. It declares no virtual function, so it adds no
// slot to the interfaces derived from it.
class IInterface {
 protected:
  ~IInterface() {}
};

// What the object passed to Initialize really is. Convert the answer of LookupInterface to the
// interface of the kind asked for with static_cast; any kind not listed above answers null.
class IAddInDefBaseEx : public IAddInDefBase {
 public:
  virtual IInterface* LookupInterface(int kind) = 0;
};

// The allocator for every buffer the component hands to the host.
class IMemoryManager {
 public:
  virtual ~IMemoryManager() {}

  // Stores in `*block` a zero-filled block of `size` + 2 bytes, so that a UTF-16 text of n
  // units asked for with size 2n is already terminated. False when `block` is null or the heap
  // is exhausted (then `*block` is null).
  virtual bool Allocate(void** block, unsigned long size) = 0;
  // Releases `*block`; null is ignored. `*block` is not reset.
  virtual void Deallocate(void** block) = 0;
};

// Message boxes shown by the platform (kind kInterfaceMsgBox). No destructor slots: the first
// operation is slot 0.
class IMsgBoxN : public IInterface {
 public:
  // On the platform's yes, sets `*answer` to the boolean true and answers true; otherwise
  // answers false and leaves `*answer` as it was.
  virtual bool AskConfirmation(const char16_t* text, Variant* answer) = 0;
  virtual bool ShowAlert(const char16_t* text) = 0;

 protected:
  ~IMsgBoxN() {}
};

// The record answered by IPlatformInfoN::DescribePlatform; it belongs to the host.
struct PlatformDescription {
  const char16_t* version;  // the platform's version text
  const char16_t* detail;   // always the empty text
  std::int32_t applicationType;
};

static_assert(offsetof(PlatformDescription, version) == 0, "PlatformDescription layout");
static_assert(offsetof(PlatformDescription, detail) == 8, "PlatformDescription layout");
static_assert(offsetof(PlatformDescription, applicationType) == 16, "PlatformDescription layout");
static_assert(sizeof(PlatformDescription) == 24, "PlatformDescription layout");

// The platform's description (kind kInterfacePlatformInfo). No destructor slots.
class IPlatformInfoN : public IInterface {
 public:
  // The record and its texts stay valid until the next call or the end of your object.
  virtual const PlatformDescription* DescribePlatform() = 0;

 protected:
  ~IPlatformInfoN() {}
};

// How the object is attached (kind kInterfaceAttachedInfo). No destructor slots.
class IAttachedInfoN : public IInterface {
 public:
  // This host always answers 0.
  virtual int QueryAttachKind() = 0;

 protected:
  ~IAttachedInfoN() {}
};

}  // namespace component

#endif  // EXTRUN_COMPONENT_HOST_SERVICES_H_
