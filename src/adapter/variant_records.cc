#include "adapter/variant_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "values/buffer_pool.h"
#include "values/variant_convert.h"

namespace adapter {
namespace {

using component::Variant;

// As in values::ClearVariant: a component that builds a cycle of references must not hang the
// host.
constexpr std::size_t kReferenceChainLimit = 64;

bool OwnsBuffer(const Variant& record) {
  return record.type == component::kTypeNarrowText || record.type == component::kTypeText ||
         record.type == component::kTypeBinary;
}

// The record whose buffer `record` stands for: itself, or the end of its chain of references.
// Null when the chain ends in a null reference or goes on too long.
Variant* Target(Variant& record) {
  Variant* target = &record;
  for (std::size_t hops = 0; target->type == component::kTypeReference; ++hops) {
    if (target->reference == nullptr || hops == kReferenceChainLimit) return nullptr;
    target = target->reference;
  }
  return target;
}

// The bytes a buffer record says its buffer holds, for the check against its block.
std::size_t CountedBytes(const Variant& record) {
  const std::size_t count = record.buffer.count;
  return record.type == component::kTypeText ? count * sizeof(char16_t) : count;
}

std::size_t HostBufferSize(const Variant& record) {
  return record.type == component::kTypeText ? (record.buffer.count + 1) * sizeof(char16_t)
                                             : record.buffer.count;
}

}  // namespace

VariantRecords::VariantRecords(std::size_t count, BlockRegistry* blocks)
    : count(count), guarded(count), blocks(blocks) {
  records.resize_zeroed(count);
  first = records.data();
  hostBuffers.resize_zeroed(count);
  // Clearing must not allocate: it runs in the destructor.
  releasing.Reserve(count);
}

VariantRecords::VariantRecords(std::size_t count, BlockRegistry* blocks, GuardParameters guard)
    : count(count), guarded(std::min(guard.parameters, count)), blocks(blocks) {
  area.emplace(guard.kept, count * sizeof(Variant));
  first = static_cast<Variant*>(area->Begin());
  hostBuffers.resize_zeroed(count);
  releasing.Reserve(count);
}

VariantRecords::~VariantRecords() {
  for (std::size_t i = 0; i < count; ++i) {
    Variant* target = Target(first[i]);
    if (target == nullptr || !OwnsBuffer(*target) || target->buffer.pointer == nullptr) continue;
    void* buffer = target->buffer.pointer;
    // An empty text or binary of the host's carries a count of 0 like one of the component's:
    // only the host's own are released. A host buffer that no record holds any more was
    // replaced, and is the component's to release.
    if (target->buffer.count == 0 &&
        std::find(hostBuffers.begin(), hostBuffers.end(), buffer) == hostBuffers.end()) {
      continue;
    }
    target->buffer.pointer = nullptr;
    releasing.push_back(buffer);
  }
  // Records that held copies of one buffer listed it once each.
  void** unique = releasing.end();
  if (releasing.size() > 1) {
    std::sort(releasing.begin(), releasing.end());
    unique = std::unique(releasing.begin(), releasing.end());
  }
  for (void** at = releasing.begin(); at != unique; ++at) {
    void* buffer = *at;
    if (blocks != nullptr) blocks->Remove(buffer);
    values::BufferPool::Free(buffer);
  }
}

bool VariantRecords::Fill(std::size_t index, const values::Message& value) {
  const bool converted = values::MessageValueToVariant(value, (*this)[index]);
  NoteHostBuffer(index);
  return converted;
}

void VariantRecords::NoteHostBuffer(std::size_t index) {
  const Variant& record = (*this)[index];
  if (!OwnsBuffer(record)) return;
  hostBuffers[index] = record.buffer.pointer;
  if (blocks != nullptr) blocks->Add(record.buffer.pointer, HostBufferSize(record));
}

std::string VariantRecords::CheckBuffers(BlockRegistry& listed,
                                         const std::function<std::string(std::size_t)>& name) {
  std::string first;
  for (std::size_t i = 0; i < count; ++i) {
    Variant* target = Target((*this)[i]);
    if (target == nullptr || !OwnsBuffer(*target) || target->buffer.pointer == nullptr) continue;
    // What the host would read: the counted bytes, or a narrow text up to its zero byte.
    const bool narrow = target->type == component::kTypeNarrowText;
    if (!narrow && target->buffer.count == 0) continue;
    std::string fault;
    const std::optional<std::size_t> size = listed.SizeOf(target->buffer.pointer);
    if (!size) {
      fault = name(i) + " holds a buffer that is not from the host's allocator: " + kFromAllocate;
    } else if (narrow) {
      if (std::memchr(target->buffer.pointer, 0, *size) == nullptr) {
        fault = name(i) + " holds a narrow text with no terminating zero inside its block of " +
                std::to_string(*size) + " bytes: " + kTerminateInside;
      }
    } else if (CountedBytes(*target) > *size) {
      fault = name(i) + " counts " + std::to_string(target->buffer.count) +
              (target->type == component::kTypeText ? " code units" : " bytes") +
              ", more than its block of " + std::to_string(*size) +
              " bytes holds: count only what the block from IMemoryManager::Allocate holds";
    }
    if (fault.empty()) continue;
    listed.KeepRefused(target->buffer.pointer);
    target->buffer.pointer = nullptr;
    if (first.empty()) first = "Strict mode: " + fault;
  }
  return first;
}

}  // namespace adapter
