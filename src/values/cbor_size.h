// The size of a value's CBOR encoding, known before encoding it, so that the encoder writes
// into memory reserved once instead of growing its output step by step.
#ifndef EXTRUN_VALUES_CBOR_SIZE_H_
#define EXTRUN_VALUES_CBOR_SIZE_H_

#include <cstddef>
#include <cstdint>

#include "values/message.h"

namespace values {

// Bytes of a CBOR head (major type and argument) for `argument`.
std::size_t CborHeadSize(std::uint64_t argument);

// At least the size of EncodeCbor(value): exact but for floating numbers, each counted at its
// widest encoding. Parts nested deeper than kNestingLimit are not counted (the encoder refuses
// them anyway).
std::size_t CborSizeBound(const Message& value);

}  // namespace values

#endif  // EXTRUN_VALUES_CBOR_SIZE_H_
