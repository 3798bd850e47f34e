// What every test component library shares: a call log the tests read, text and record
// helpers, and TestObject, a component object whose members come from tables.
//
// Built into each test library (hidden symbols), from the public component headers alone.
#ifndef EXTRUN_TESTING_COMPONENTS_COMPONENT_KIT_H_
#define EXTRUN_TESTING_COMPONENTS_COMPONENT_KIT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "component/component.h"

#define TESTCOMP_EXPORT extern "C" __attribute__((visibility("default")))

namespace testcomp {

using component::Variant;

// Appends one line to the library's log (TestLog) and, when the environment variable
// EXTRUN_TEST_COMPONENT_LOG names a file, to that file. Safe on any thread.
void Log(const std::string& line);
// Appends one line to the file named by EXTRUN_TEST_COMPONENT_LOG only, touching no static
// object of the library: for a detached thread that may still run while the process exits and
// the library's statics are destroyed.
void LogToFile(const std::string& line);

std::size_t Length(const char16_t* text);
bool Same(const char16_t* a, const char16_t* b);
// UTF-8 of `count` units (or up to the terminator); a lone surrogate becomes "?" and a null
// text "(null)".
std::string Utf8(const char16_t* text);
std::string Utf8(const char16_t* text, std::size_t count);
std::string Utf8(const std::u16string& text);
// UTF-16 of a UTF-8 text; malformed bytes become U+FFFD.
std::u16string Utf16(const std::string& text);

void Zero(Variant& record);
void SetInt(Variant& record, std::int32_t value);
void SetBool(Variant& record, bool value);
void SetDouble(Variant& record, double value);
// A text or binary buffer from `memory` (calloc when null). An empty text or binary gets a
// count of 0 and a pointer that is not from the heap, which the host must leave alone.
bool SetText(component::IMemoryManager* memory, Variant& record, const std::u16string& text);
bool SetBinary(component::IMemoryManager* memory, Variant& record, const std::uint8_t* bytes,
               std::size_t count);
// A deep copy of `from` with buffers of its own.
bool CopyRecord(component::IMemoryManager* memory, const Variant& from, Variant& to);
// Releases the buffer `record` holds (when it is from the heap) and zeroes the record: for a
// buffer the host handed over, or one of our own.
void ReleaseRecord(Variant& record);

// "int:5", "text:abc", "date:2024-01-15 10:30:05", "binary:3", "empty", ... for the log.
std::string Describe(const Variant& record);
std::string DescribeAll(const Variant* records, long count);

// Arguments taken from parameter records.
long LongArg(const Variant& record);  // integers, doubles (cut), decimal texts; else 0
// The record's text, null unless it is a text record.
const char16_t* TextArg(const Variant& record);

class TestObject;

// The bodies of the GetClassObject and DestroyObject exports of a test library: hands out
// `created` (answers 0 when it is null), and destroys what was handed out, each logged.
long HandOutObject(const char16_t* className, TestObject* created,
                   component::IComponentCore** object);
long DestroyHandedOutObject(component::IComponentCore** object);

struct MethodSpec {
  std::u16string names[2];
  long params;
  bool returnsValue;
};

struct PropertySpec {
  std::u16string names[2];
  bool readable;
  bool writable;
};

// A component object whose names, counts and flags come from `methods` and `properties`. It
// logs what the host calls (not the name and count queries) and hands the work to the hooks.
class TestObject : public component::ComponentObject {
 public:
  ~TestObject() override;

  bool Initialize(component::IAddInDefBase* host) override;
  bool SetAllocator(component::IMemoryManager* memory) override;
  long QueryVersion() override { return version; }
  void Shutdown() override;

  bool QueryExtensionName(char16_t** name) override;
  long CountProperties() override { return static_cast<long>(properties.size()); }
  long LookupProperty(const char16_t* name) override;
  const char16_t* QueryPropertyName(long number, long alias) override;
  bool ReadProperty(long number, Variant* out) override;
  bool WriteProperty(long number, Variant* in) override;
  bool CanReadProperty(long number) override;
  bool CanWriteProperty(long number) override;
  long CountMethods() override { return static_cast<long>(methods.size()); }
  long LookupMethod(const char16_t* name) override;
  const char16_t* QueryMethodName(long number, long alias) override;
  long CountParams(long method) override;
  bool QueryParamDefault(long method, long position, Variant* out) override;
  bool ReturnsValue(long method) override;
  bool InvokeProcedure(long method, Variant* params, long count) override;
  bool InvokeFunction(long method, Variant* result, Variant* params, long count) override;
  void ApplyLocale(const char16_t* locale) override;
  void ApplyLanguageCode(const char16_t* code) override;

 protected:
  // Hooks. `result` is null for a procedure.
  virtual bool Call(long method, Variant* result, Variant* params, long count);
  virtual bool Default(long method, long position, Variant* out);
  virtual bool Read(long number, Variant* out);
  virtual bool Write(long number, Variant* in);
  virtual void OnInitialize() {}
  virtual void OnShutdown() {}

  component::IAddInDefBaseEx* Host() const { return host; }
  component::IMemoryManager* Memory() const { return memory; }

  std::vector<MethodSpec> methods;
  std::vector<PropertySpec> properties;
  std::u16string extensionName;
  bool extensionNameAnswer = true;
  long version = 1000;
  bool initializeAnswer = true;
  bool setAllocatorAnswer = true;
  std::u16string appliedLocale;
  std::u16string appliedLanguage;

 private:
  component::IAddInDefBaseEx* host = nullptr;
  component::IMemoryManager* memory = nullptr;
};

}  // namespace testcomp

#endif  // EXTRUN_TESTING_COMPONENTS_COMPONENT_KIT_H_
