#include "transport/early_copy.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "values/buffer_pool.h"
#include "values/plain_call.h"

namespace transport {
namespace {

// The byte strings worth copying early: those the record's buffer comes from the pool for.
constexpr std::size_t kLeast = values::BufferPool::kLargeSize;
// A call whose byte string does not show within its first bytes is copied once it is whole.
constexpr std::size_t kLookWithin = 64 * 1024;

}  // namespace

bool EarlyCopy::MayCopy(std::size_t length) { return length >= kLeast; }

void EarlyCopy::Arrived(const std::uint8_t* body, std::size_t received, std::size_t length) {
  if (state == State::kNone) return;
  if (state == State::kLooking) {
    if (!MayCopy(length)) {
      state = State::kNone;
      return;
    }
    const std::optional<values::BytesSpan> span =
        values::FindLargeParameter(body, received, kLeast);
    if (!span) {
      if (received >= kLookWithin) state = State::kNone;
      return;
    }
    if (span->offset > length || span->size > length - span->offset) {
      state = State::kNone;
      return;
    }
    block = values::BufferPool::Process().TakeKeptHeap(static_cast<std::size_t>(span->size));
    if (block == nullptr) {
      state = State::kNone;
      return;
    }
    offset = span->offset;
    size = static_cast<std::size_t>(span->size);
    copied = 0;
    state = State::kCopying;
  }
  const std::size_t end = std::min(received, offset + size);
  if (end > offset + copied) {
    std::memcpy(block + copied, body + offset + copied, end - offset - copied);
    copied = end - offset;
  }
}

std::uint8_t* EarlyCopy::Take(std::size_t at, std::size_t count) {
  if (state != State::kCopying || at != offset || count != size || copied != size) return nullptr;
  state = State::kNone;
  std::uint8_t* const taken = block;
  block = nullptr;
  return taken;
}

void EarlyCopy::Drop() {
  values::BufferPool::Free(block);
  block = nullptr;
  state = State::kLooking;
}

}  // namespace transport
