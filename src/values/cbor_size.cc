/*
 * Computes how many bytes to reserve for a value's CBOR form without encoding it. CborSizeBound
 * starts a recursive walk at depth 1 that adds the head and content of each item. Floats count at
 * their widest, so the sum can exceed what is written.
 */
#include "values/cbor_size.h"

namespace values {
namespace {

// One initial byte and the eight bytes of a double.
constexpr std::size_t kWidestFloat = 9;
// A byte string's subtype goes out as a tag with a wide argument: at most 9 bytes.
constexpr std::size_t kWidestTag = 9;

std::size_t SizeAt(const Message& value, std::size_t depth) {
  switch (value.type()) {
    case Message::value_t::null:
    case Message::value_t::boolean:
      return 1;
    case Message::value_t::number_integer: {
      const std::int64_t number = *value.get_ptr<const Message::number_integer_t*>();
      // -1 - number is the argument of a negative integer and cannot overflow: -2^63 gives 2^63 -
      // 1.
      return CborHeadSize(number >= 0 ? static_cast<std::uint64_t>(number)
                                      : static_cast<std::uint64_t>(-1 - number));
    }
    case Message::value_t::number_unsigned:
      return CborHeadSize(*value.get_ptr<const Message::number_unsigned_t*>());
    case Message::value_t::number_float:
      return kWidestFloat;
    case Message::value_t::string: {
      const std::size_t size = value.get_ptr<const Message::string_t*>()->size();
      return CborHeadSize(size) + size;
    }
    case Message::value_t::binary: {
      const auto& bytes = *value.get_ptr<const Message::binary_t*>();
      return (bytes.has_subtype() ? kWidestTag : 0) + CborHeadSize(bytes.size()) + bytes.size();
    }
    case Message::value_t::array: {
      // Ends the recursion before a deeply nested value exhausts the stack. The size is then too
      // small, but the encoder refuses such a value anyway.
      if (depth > kNestingLimit) return 0;
      const auto& items = *value.get_ptr<const Message::array_t*>();
      std::size_t size = CborHeadSize(items.size());
      for (const Message& item : items) size += SizeAt(item, depth + 1);
      return size;
    }
    case Message::value_t::object: {
      if (depth > kNestingLimit) return 0;
      const auto& members = *value.get_ptr<const Message::object_t*>();
      std::size_t size = CborHeadSize(members.size());
      for (const auto& [key, member] : members) {
        size += CborHeadSize(key.size()) + key.size() + SizeAt(member, depth + 1);
      }
      return size;
    }
    default:
      return 0;
  }
}

}  // namespace

std::size_t CborHeadSize(std::uint64_t argument) {
  // Arguments up to 23 sit in the initial byte; larger ones add 1, 2, 4 or 8 bytes, so 24 takes 2
  // and 256 takes 3.
  if (argument < 24) return 1;
  if (argument <= 0xFF) return 2;
  if (argument <= 0xFFFF) return 3;
  if (argument <= 0xFFFFFFFF) return 5;
  return 9;
}

std::size_t CborSizeBound(const Message& value) { return SizeAt(value, 1); }

}  // namespace values
