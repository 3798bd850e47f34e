// Fuzzes the component boundary: the records a component returns from a method call, a
// property read or a parameter default, and the extension name it answers, converted and
// released by the adapter. The fuzzing test component fills the parameter records and the
// result from a recipe (see testing/components/fuzzing_component.cc): any type code, counts,
// buffers of its own, copies of and references to other records, and in strict mode buffers
// that break the allocator's rules. Whatever it returns must be converted and released without
// a sanitizer report, and without a leak.
//
// Input: byte 0 selects strict mode (bit 0) and the operation (bits 1 and 2: a method call, a
// property read, a parameter default, the extension name), byte 1 the method (its parameter
// count, 0 to 8); then, for each parameter, a byte that picks what the host passes in (an integer,
// a text, an empty text, binary data, null, or nothing from there on, so that the rest are
// defaults); the bytes left are the recipe.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "adapter/adapter_native.h"
#include "adapter/adapter_owner.h"
#include "fuzz/fuzz_check.h"
#include "values/message.h"
#include "values/utf.h"

namespace {

const char kLibrary[] = EXTRUN_TEST_COMPONENT_FUZZING;
using RecipeFunction = void (*)(const std::uint8_t*, std::size_t, bool);

// An object without channels: call-backs find nobody to talk to.
class Owner final : public adapter::IAdapterOwner {
 public:
  bool HasObjectChannel() const override { return false; }
  std::uint32_t SendObjectMessage(values::Message, std::int32_t) override { return 0; }
  std::uint32_t ReadObjectChannel(values::Message&) override { return 0; }
  std::uint32_t SendCallbackMessage(const values::Message&, int) override { return 0; }
  std::int64_t EventQueueDepth() const override { return 0; }
  void SetEventQueueDepth(std::int64_t) override {}
  void ReportComponentFault(const std::string&) override {}
};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
  std::uint8_t Next() { return at < size ? data[at++] : 0; }
  const std::uint8_t* Rest() const { return data + at; }
  std::size_t RestSize() const { return size - at; }

 private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

// One bound adapter for each mode, kept for the whole run: strict mode is chosen when an
// adapter is made.
adapter::AdapterNative& BoundAdapter(bool strict) {
  static Owner owner;
  static adapter::AdapterNative* adapters[2] = {nullptr, nullptr};
  adapter::AdapterNative*& bound = adapters[strict ? 1 : 0];
  if (bound == nullptr) {
    bound =
        new adapter::AdapterNative(strict ? adapter::StrictMode::kOn : adapter::StrictMode::kOff);
    bound->SetOwner(&owner);
    FUZZ_CHECK(bound->Bind(u"Fuzzing", values::ToUtf16(kLibrary)));
    FUZZ_CHECK(bound->IsBound());
  }
  return *bound;
}

values::Message Parameter(Input& input, std::uint8_t kind) {
  switch (kind) {
    case 0:
      return static_cast<std::int64_t>(input.Next()) - 128;
    case 1: {
      std::string text(input.Next() % 16, 'a');
      for (char& letter : text) letter = static_cast<char>('a' + input.Next() % 26);
      return text;
    }
    case 2:
      return "";
    case 3: {
      values::Bytes bytes(input.Next() % 16);
      for (std::uint8_t& byte : bytes) byte = input.Next();
      return values::ByteString(std::move(bytes));
    }
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static void* library = dlopen(kLibrary, RTLD_NOW);
  FUZZ_CHECK(library != nullptr);
  static const auto setRecipe = reinterpret_cast<RecipeFunction>(dlsym(library, "FuzzRecipe"));
  FUZZ_CHECK(setRecipe != nullptr);

  Input input(data, size);
  const std::uint8_t modes = input.Next();
  const bool strict = (modes & 1) != 0;
  const int operation = (modes >> 1) % 4;
  const int method = input.Next() % 9;
  values::Message params = values::Message::array();
  for (int i = 0; i < method; ++i) {
    const std::uint8_t kind = input.Next() % 6;
    if (kind == 5) break;
    params.push_back(Parameter(input, kind));
  }
  setRecipe(input.Rest(), input.RestSize(), strict);
  adapter::AdapterNative& adapter = BoundAdapter(strict);
  values::Message result = values::Message::object();
  try {
    if (operation == 1) {
      adapter.ReadProperty(0, result);
    } else if (operation == 2) {
      adapter.QueryParamDefault(method, 0, result);
    } else if (operation == 3) {
      std::u16string name;
      adapter.QueryExtensionName(name);
      result = values::ToUtf8(name);
    } else {
      adapter.CallMethod(method, adapter.ReturnsValue(method), params, result);
    }
    values::DumpCompact(params);
    values::DumpCompact(result);
  } catch (const std::exception&) {
    // Text that is not UTF-16, or a fault that strict mode reported: the request fails.
  }
  return 0;
}
