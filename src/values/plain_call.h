// The plain method call: a request {"metNumber": n, "params": [...], "type": 2} whose
// parameters are plain values, read straight from its CBOR bytes into variant records, and its
// reply written straight from the records, without message values in between. What the plain
// form does not cover is left to the general path, which decodes the message; both give the
// same bytes.
#ifndef EXTRUN_VALUES_PLAIN_CALL_H_
#define EXTRUN_VALUES_PLAIN_CALL_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "component/variant.h"
#include "values/cbor_head.h"
#include "values/gather_buffer.h"

namespace values {

// One parameter of a plain call, pointing into the request's bytes.
struct PlainParameter {
  enum class Kind : std::uint8_t { kEmpty, kNull, kBool, kInteger, kText, kBytes, kBinary, kDate };
  Kind kind = Kind::kNull;
  bool boolean = false;
  // kInteger: the low 32 bits of the integer, as the record takes it.
  std::int32_t integer = 0;
  // kText: the UTF-8 bytes; kBytes and kBinary: the bytes.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // kDate: year, month, day, hour, minute, second (0 when missing).
  std::int32_t date[6] = {};
};

struct PlainCall {
  std::int32_t method = 0;
  // The encoded "params" array, as the reply carries it back when the parameters are not
  // replaced. Its bytes are in the form the encoder writes, so copying them is re-encoding.
  const std::uint8_t* params = nullptr;
  std::size_t paramsSize = 0;
  // How many parameters the request holds; `parameters` keeps the first of them (see
  // ParsePlainCall).
  std::size_t supplied = 0;
  std::vector<PlainParameter> parameters;
};

// Reads `body` as a plain call of type `callType` into `call` and answers true, keeping the
// first `kept` parameters in `call.parameters` (the rest are checked and counted only); false for
// anything else: another type or other members, a method number that is not an integer from 0 to
// 2^31 - 1, floats, tags, indefinite lengths, heads not in their shortest form, map keys out of
// order or twice, invalid UTF-8, nested arrays, maps other than {}, {"binary": bytes} and {"date":
// {...}} of integers, trailing bytes.
bool ParsePlainCall(const std::uint8_t* body, std::size_t size, std::int32_t callType,
                    PlainCall& call, std::size_t kept = std::numeric_limits<std::size_t>::max());

// Where a byte string lies in a body: its bytes begin at `offset` and run for `size`.
struct BytesSpan {
  std::size_t offset = 0;
  std::uint64_t size = 0;
};

// The first parameter of the plain call whose body begins with body[0, available) that is a
// byte string (bytes or {"binary": bytes}) of at least `least` bytes, once every byte before
// its own bytes is there; empty when none shows there yet. Only a guess at what ParsePlainCall
// of the whole body will find: the span may even run beyond the body.
std::optional<BytesSpan> FindLargeParameter(const std::uint8_t* body, std::size_t available,
                                            std::size_t least);

// Writes `parameter` into the zeroed record `v` as MessageValueToVariant writes the message
// value it stands for. Throws as that does. For a byte string, `copied` may be a block of
// BufferPool::AllocateHeap's that already holds its bytes: the record takes it as it is.
void PlainParameterToVariant(const PlainParameter& parameter, component::Variant& v,
                             std::uint8_t* copied = nullptr);

// Appends the CBOR of the message form of `v` (VariantToMessageValue, then EncodeCbor), or of
// `absent` (a CBOR item) when `v` has none. A binary of at least GatherBuffer::kExternalSize
// bytes is added as an external piece: it must stay in place until the frame is written.
void AppendVariantCbor(const component::Variant& v, std::uint8_t absent, GatherBuffer& out);

// The reply of a plain call, as the general path builds it from the request: {"cls_id",
// "hasRetVal", "metNumber", "params", "result", "retVal", "type"}, written in two halves around
// the encoded "params" item, which the caller appends in between. The first half ends with the
// key "params".
void AppendPlainReplyStart(std::uint64_t clsId, bool hasRetVal, std::int32_t method,
                           GatherBuffer& out);
// The second half: "result", "retVal" (the encoded item in `retVal`, which is left empty) and
// "type": `replyType`.
void AppendPlainReplyEnd(bool result, GatherBuffer& retVal, std::int32_t replyType,
                         GatherBuffer& out);

}  // namespace values

#endif  // EXTRUN_VALUES_PLAIN_CALL_H_
