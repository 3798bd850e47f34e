// Shared by the adapter tests: owners of adapters, which end them with Release.
#ifndef EXTRUN_ADAPTER_ADAPTER_TEST_SUPPORT_H_
#define EXTRUN_ADAPTER_ADAPTER_TEST_SUPPORT_H_

#include <memory>
#include <string>

#include "adapter/adapter_context.h"
#include "adapter/adapter_native.h"
#include "values/utf.h"

namespace adapter {

using NativePtr = std::unique_ptr<AdapterNative, ReleaseAdapter>;

inline AdapterPtr NewAdapter() { return CreateAdapterNative(); }
inline NativePtr NewNative() { return NativePtr(new AdapterNative()); }

inline std::u16string U16(const std::string& text) { return values::ToUtf16(text); }

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_ADAPTER_TEST_SUPPORT_H_
