// The fuzzing test component (library extrun_test_component_fuzzing): its one class, "Fuzzing",
// fills the records of every call from a recipe that the fuzzer hands it beforehand through the
// export FuzzRecipe, loaded into the fuzzer's own process.
//
// Methods "Fill0" to "Fill8" are functions of 0 to 8 parameters. For each parameter record and
// then the result, the recipe picks: keep what the host put there; a value of any type code
// without a buffer; a buffer of its own from the host's allocator (a narrow text, a text or
// binary data, counted within the block); a copy of an earlier record (two records, one
// buffer); a reference record to any record; and, in strict mode, a broken form (a pointer into
// the middle of one of its blocks, a count beyond a block, a static buffer) that only strict
// mode can take safely. Every block it allocates is held by one sound record, so the host
// releases each of them; a host buffer it replaces it releases itself.
//
// Property "Value" (readable and writable) and the default of every parameter are one record
// filled the same way. The extension name is a block from the recipe's bytes: an even number of
// them, so that a zero unit ends it, or in strict mode also an odd number or a static text,
// which may have no zero unit inside its block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "component_kit.h"

using namespace testcomp;
using component::Variant;

namespace {

struct Recipe {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool strict = false;
};
Recipe recipe;

// The recipe's bytes in turn; 0 once it is used up.
class Reader {
 public:
  std::uint8_t Next() { return at < recipe.size ? recipe.data[at++] : 0; }
  std::uint16_t Next16() { return static_cast<std::uint16_t>(Next() | Next() << 8); }

 private:
  std::size_t at = 0;
};

bool IsBufferType(std::uint16_t type) {
  return type == component::kTypeNarrowText || type == component::kTypeText ||
         type == component::kTypeBinary;
}

struct Block {
  std::uint8_t* start;
  std::size_t size;  // what Allocate gave: the size asked for and two zero bytes
};

class Fuzzing : public TestObject {
 public:
  Fuzzing() {
    for (long i = 0; i <= 8; ++i) {
      const std::u16string name = u"Fill" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      methods.push_back({{name, name}, i, true});
    }
    properties.push_back({{u"Value", u"Value"}, true, true});
  }

  bool QueryExtensionName(char16_t** name) override {
    static char16_t foreign[] = {u'n', u'o', u'z', u'e', u'r', u'o'};
    Reader reader;
    const std::uint8_t form = reader.Next();
    if (recipe.strict && form % 4 == 3) {
      *name = foreign;
      return true;
    }
    std::size_t asked = reader.Next() % 32;
    if (!recipe.strict || form % 4 != 2) asked &= ~std::size_t{1};
    void* block = nullptr;
    if (!Memory()->Allocate(&block, asked)) return false;
    auto* bytes = static_cast<std::uint8_t*>(block);
    for (std::size_t i = 0; i < asked; ++i) bytes[i] = reader.Next();
    // An odd block of non-zero bytes has no zero unit inside it.
    if (asked % 2 == 1) bytes[asked] = 0xFF;
    *name = static_cast<char16_t*>(block);
    return true;
  }

 protected:
  bool Call(long, Variant* result, Variant* params, long count) override {
    std::vector<Variant*> records;
    for (long i = 0; i < count; ++i) records.push_back(&params[i]);
    records.push_back(result);
    return Fill(records);
  }

  bool Read(long, Variant* out) override { return Fill({out}); }
  bool Write(long, Variant*) override { return true; }
  bool Default(long, long, Variant* out) override { return Fill({out}); }

 private:
  // Fills `records` from the recipe; answers what the recipe says the call answers.
  bool Fill(const std::vector<Variant*>& records) {
    Reader reader;
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < records.size(); ++i) {
      Variant& record = *records[i];
      const int kind = reader.Next() % 6;
      if (kind == 0) continue;
      ReleaseHostBuffer(record);
      Zero(record);
      if (kind == 1) {
        SetScalar(reader, record);
      } else if (kind == 2) {
        if (!SetOwnBuffer(reader, record, blocks)) Zero(record);
      } else if (kind == 3 || (kind == 5 && (!recipe.strict || blocks.empty()))) {
        if (i != 0) record = *records[reader.Next() % i];
      } else if (kind == 4) {
        record.type = component::kTypeReference;
        record.reference = records[reader.Next() % records.size()];
      } else {
        SetBroken(reader, record, blocks);
      }
    }
    return reader.Next() % 2 == 0;
  }

  // The host's buffer in a record the component is about to overwrite is the component's to
  // release; none of the records made so far holds it.
  void ReleaseHostBuffer(Variant& record) {
    if (!IsBufferType(record.type) || record.buffer.pointer == nullptr) return;
    void* block = record.buffer.pointer;
    Memory()->Deallocate(&block);
    record.buffer.pointer = nullptr;
  }

  static void SetScalar(Reader& reader, Variant& record) {
    std::uint16_t type = reader.Next16();
    if (IsBufferType(type) || type == component::kTypeReference) type = component::kTypeInt32;
    for (std::uint8_t& byte : record.valueBytes) byte = reader.Next();
    record.type = type;
  }

  bool SetOwnBuffer(Reader& reader, Variant& record, std::vector<Block>& blocks) {
    const std::size_t asked = reader.Next() % 64;
    void* block = nullptr;
    if (!Memory()->Allocate(&block, asked)) return false;
    auto* bytes = static_cast<std::uint8_t*>(block);
    // The last two bytes stay zero: a narrow text ends inside its block.
    for (std::size_t i = 0; i < asked; ++i) bytes[i] = reader.Next();
    const std::size_t size = asked + 2;
    static constexpr std::uint16_t kTypes[] = {component::kTypeNarrowText, component::kTypeText,
                                               component::kTypeBinary};
    record.type = kTypes[reader.Next() % 3];
    record.buffer.pointer = block;
    const std::size_t units = record.type == component::kTypeText ? size / 2 : size;
    // At least 1: a buffer with a count of 0 the host leaves to the component.
    record.buffer.count = static_cast<std::uint32_t>(1 + reader.Next() % units);
    blocks.push_back({bytes, size});
    return true;
  }

  static void SetBroken(Reader& reader, Variant& record, const std::vector<Block>& blocks) {
    static char16_t foreign[] = u"static";
    const Block& block = blocks[reader.Next() % blocks.size()];
    record.type = reader.Next() % 2 == 0 ? component::kTypeText : component::kTypeBinary;
    switch (reader.Next() % 3) {
      case 0:
        record.buffer.pointer = block.start + 1 + reader.Next() % (block.size - 1);
        record.buffer.count = 1;
        break;
      case 1:
        record.buffer.pointer = block.start;
        record.buffer.count = static_cast<std::uint32_t>(block.size + 1 + reader.Next16());
        break;
      default:
        record.buffer.text = foreign;
        record.buffer.count = 6;
        break;
    }
  }
};

}  // namespace

TESTCOMP_EXPORT void FuzzRecipe(const std::uint8_t* data, std::size_t size, bool strict) {
  recipe = {data, size, strict};
}

TESTCOMP_EXPORT long GetClassObject(const char16_t* className, component::IComponentCore** object) {
  return HandOutObject(className, new Fuzzing(), object);
}

TESTCOMP_EXPORT long DestroyObject(component::IComponentCore** object) {
  return DestroyHandedOutObject(object);
}

TESTCOMP_EXPORT const char16_t* GetClassNames() { return u"Fuzzing"; }

TESTCOMP_EXPORT int GetAttachType() { return 2; }
