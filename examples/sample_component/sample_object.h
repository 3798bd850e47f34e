// The common base of the sample's classes: it answers everything the host asks about members
// from two constant tables (names, flags, parameter counts), keeps the host's interfaces, and
// leaves each class only its values and its calls.
//
// Copy it for a component of your own: describe the members in the tables, then implement
// GetProperty, SetProperty, GetParamDefault and Call.
#ifndef SAMPLE_COMPONENT_SAMPLE_OBJECT_H_
#define SAMPLE_COMPONENT_SAMPLE_OBJECT_H_

#include <cstddef>
#include <string>

#include "component/component.h"

namespace sample {

// Every member has two names: alias 0 is the English name, alias 1 the German one. The
// platform lists a member only when both are present.
struct PropertyInfo {
  const char16_t* names[2];
  bool readable;
  bool writable;
};

struct MethodInfo {
  const char16_t* names[2];
  long paramCount;
  bool returnsValue;
};

class SampleObject : public component::ComponentObject {
 public:
  SampleObject(const SampleObject&) = delete;
  SampleObject& operator=(const SampleObject&) = delete;
  // DestroyObject deletes through this base.
  ~SampleObject() override = default;

  // IComponentCore.
  bool Initialize(component::IAddInDefBase* host) override;
  bool SetAllocator(component::IMemoryManager* memory) override;
  long QueryVersion() override;
  void Shutdown() override;

  // IComponentMembers. The member numbers are the positions in the tables.
  bool QueryExtensionName(char16_t** name) override;
  long CountProperties() override;
  long LookupProperty(const char16_t* name) override;
  const char16_t* QueryPropertyName(long number, long alias) override;
  bool ReadProperty(long number, component::Variant* out) override;
  bool WriteProperty(long number, component::Variant* in) override;
  bool CanReadProperty(long number) override;
  bool CanWriteProperty(long number) override;
  long CountMethods() override;
  long LookupMethod(const char16_t* name) override;
  const char16_t* QueryMethodName(long number, long alias) override;
  long CountParams(long method) override;
  bool QueryParamDefault(long method, long position, component::Variant* out) override;
  bool ReturnsValue(long method) override;
  bool InvokeProcedure(long method, component::Variant* params, long count) override;
  bool InvokeFunction(long method, component::Variant* result, component::Variant* params,
                      long count) override;

  // IComponentLocale and IComponentLanguage: the host applies exactly one of them, before
  // SetAllocator. Both are kept as the object's language text.
  void ApplyLocale(const char16_t* locale) override;
  void ApplyLanguageCode(const char16_t* code) override;

 protected:
  // The tables must outlive the object; static arrays do.
  template <std::size_t kProperties, std::size_t kMethods>
  SampleObject(const char16_t* extensionName, const PropertyInfo (&properties)[kProperties],
               const MethodInfo (&methods)[kMethods])
      : extensionName_(extensionName),
        properties_(properties),
        propertyCount_(static_cast<long>(kProperties)),
        methods_(methods),
        methodCount_(static_cast<long>(kMethods)) {}

  // Called only with a valid number, for a readable or writable property, and with the
  // method's full parameter count. `out` and `result` arrive zeroed; `result` of a procedure
  // is a scratch record nobody reads. An exception counts as a failed call: it never reaches
  // the host.
  virtual bool GetProperty(long number, component::Variant* out) = 0;
  virtual bool SetProperty(long number, const component::Variant& in) = 0;
  // Leave `out` empty for a parameter without a default.
  virtual bool GetParamDefault(long method, long position, component::Variant* out) = 0;
  virtual bool Call(long method, component::Variant* params, component::Variant* result) = 0;
  // Called from Shutdown, before the object goes.
  virtual void Stop() {}

  // Null until Initialize. Safe to use from any thread for PostEvent only.
  component::IAddInDefBase* host() const { return host_; }
  // Null until SetAllocator.
  component::IMemoryManager* memory() const { return memory_; }
  const char16_t* extensionName() const { return extensionName_; }
  // The locale or language code the host applied; empty when none.
  const std::u16string& language() const { return language_; }

  // Reports a failed call to the platform, with this class as the source, and answers false,
  // so that a member can end with `return Fail(u"...")`.
  bool Fail(const char16_t* description);

 private:
  bool ValidProperty(long number) const { return number >= 0 && number < propertyCount_; }
  bool ValidMethod(long method) const { return method >= 0 && method < methodCount_; }

  const char16_t* const extensionName_;
  const PropertyInfo* const properties_;
  const long propertyCount_;
  const MethodInfo* const methods_;
  const long methodCount_;

  component::IAddInDefBase* host_ = nullptr;
  component::IMemoryManager* memory_ = nullptr;
  std::u16string language_;
};

}  // namespace sample

#endif  // SAMPLE_COMPONENT_SAMPLE_OBJECT_H_
