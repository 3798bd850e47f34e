// Shared by the adapter tests: an owning pointer that ends an adapter with Release.
#ifndef EXTRUN_ADAPTER_ADAPTER_TEST_SUPPORT_H_
#define EXTRUN_ADAPTER_ADAPTER_TEST_SUPPORT_H_

#include <memory>
#include <string>

#include "adapter/adapter_context.h"
#include "adapter/adapter_native.h"
#include "values/utf.h"

namespace adapter {

struct ReleaseAdapter {
  void operator()(IAdapterContext* adapter) const { adapter->Release(); }
  void operator()(AdapterNative* adapter) const { adapter->Release(); }
};
using AdapterPtr = std::unique_ptr<IAdapterContext, ReleaseAdapter>;
using NativePtr = std::unique_ptr<AdapterNative, ReleaseAdapter>;

inline AdapterPtr NewAdapter() { return AdapterPtr(CreateAdapterNative()); }
inline NativePtr NewNative() { return NativePtr(new AdapterNative()); }

inline std::u16string U16(const std::string& text) { return values::ToUtf16(text); }

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_ADAPTER_TEST_SUPPORT_H_
