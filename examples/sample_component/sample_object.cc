#include "sample_object.h"

#include "component/text_helpers.h"
#include "component/variant_helpers.h"

namespace sample {

using component::Variant;

namespace {

// The sample's own version, reported to the platform with the description.
const long kVersion = 100;

// Keeps exceptions (std::bad_alloc, mostly) on this side of the boundary: the host is not
// prepared for them, so a member that throws simply fails.
template <typename Body>
bool Guarded(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return false;
  }
}

}  // namespace

bool SampleObject::Initialize(component::IAddInDefBase* host) {
  host_ = host;
  return host != nullptr;
}

bool SampleObject::SetAllocator(component::IMemoryManager* memory) {
  memory_ = memory;
  return memory != nullptr;
}

long SampleObject::QueryVersion() { return kVersion; }

void SampleObject::Shutdown() { Stop(); }

bool SampleObject::QueryExtensionName(char16_t** name) {
  // Like every buffer handed to the host, a block from IMemoryManager::Allocate.
  return Guarded([&] { return component::NewHostText(memory_, extensionName_, name); });
}

long SampleObject::CountProperties() { return propertyCount_; }

long SampleObject::LookupProperty(const char16_t* name) {
  for (long i = 0; i < propertyCount_; ++i) {
    if (component::EqualNames(name, properties_[i].names[0]) ||
        component::EqualNames(name, properties_[i].names[1])) {
      return i;
    }
  }
  return -1;
}

const char16_t* SampleObject::QueryPropertyName(long number, long alias) {
  if (!ValidProperty(number) || alias < 0 || alias > 1) return nullptr;
  return properties_[number].names[alias];
}

bool SampleObject::ReadProperty(long number, Variant* out) {
  if (!CanReadProperty(number) || out == nullptr) return false;
  return Guarded([&] { return GetProperty(number, out); });
}

bool SampleObject::WriteProperty(long number, Variant* in) {
  if (!CanWriteProperty(number) || in == nullptr) return false;
  return Guarded([&] { return SetProperty(number, *in); });
}

bool SampleObject::CanReadProperty(long number) {
  return ValidProperty(number) && properties_[number].readable;
}

bool SampleObject::CanWriteProperty(long number) {
  return ValidProperty(number) && properties_[number].writable;
}

long SampleObject::CountMethods() { return methodCount_; }

long SampleObject::LookupMethod(const char16_t* name) {
  for (long i = 0; i < methodCount_; ++i) {
    if (component::EqualNames(name, methods_[i].names[0]) ||
        component::EqualNames(name, methods_[i].names[1])) {
      return i;
    }
  }
  return -1;
}

const char16_t* SampleObject::QueryMethodName(long number, long alias) {
  if (!ValidMethod(number) || alias < 0 || alias > 1) return nullptr;
  return methods_[number].names[alias];
}

long SampleObject::CountParams(long method) {
  return ValidMethod(method) ? methods_[method].paramCount : 0;
}

bool SampleObject::QueryParamDefault(long method, long position, Variant* out) {
  if (!ValidMethod(method) || position < 0 || position >= methods_[method].paramCount ||
      out == nullptr) {
    return false;
  }
  return Guarded([&] { return GetParamDefault(method, position, out); });
}

bool SampleObject::ReturnsValue(long method) {
  return ValidMethod(method) && methods_[method].returnsValue;
}

bool SampleObject::InvokeProcedure(long method, Variant* params, long count) {
  // The host calls InvokeFunction for every method that returns a value; called as a procedure
  // such a method would lose its result.
  if (ReturnsValue(method)) return false;
  Variant unused{};
  return InvokeFunction(method, &unused, params, count);
}

bool SampleObject::InvokeFunction(long method, Variant* result, Variant* params, long count) {
  // The host always passes as many records as CountParams said, with the missing ones filled
  // from QueryParamDefault (or left empty where there is no default).
  if (!ValidMethod(method) || count != methods_[method].paramCount || result == nullptr ||
      (count > 0 && params == nullptr)) {
    return false;
  }
  return Guarded([&] { return Call(method, params, result); });
}

void SampleObject::ApplyLocale(const char16_t* locale) {
  Guarded([&] {
    language_ = locale == nullptr ? std::u16string() : std::u16string(locale);
    return true;
  });
}

void SampleObject::ApplyLanguageCode(const char16_t* code) { ApplyLocale(code); }

bool SampleObject::Fail(const char16_t* description) {
  // The platform decides how to show the report; 0 asks for no particular treatment.
  if (host_ != nullptr) host_->ReportError(0, extensionName_, description, 0);
  return false;
}

}  // namespace sample
