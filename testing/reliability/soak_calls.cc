/*
 * Draws pseudo-random call parameters and works out beforehand the reply that each call must
 * bring. ParameterMaker pairs the value to send with the value to expect back; CallMaker puts one
 * or two such pairs into a request and derives the reply from that same request. The draws come
 * from one generator in sequence, so an added, dropped or moved draw changes what follows for the
 * same seed. The message builders at the end hold no state and also serve the start, the stop and
 * the events of a soak object.
 */
#include "soak_calls.h"

#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include <utf8cpp/utf8.h>

#include "components/soak_component.h"

namespace reliability::soak {
namespace {

// Ranges of code points to draw texts from, and their weights: mostly letters, some of
// everything else that is a Unicode scalar value, the zero character included.
struct CodeRange {
  // Both ends belong to the range. No range may touch the surrogates 0xD800 to 0xDFFF, because
  // utf8::append throws for them.
  std::uint32_t first;
  std::uint32_t last;
  unsigned weight;
};

constexpr CodeRange kCodeRanges[] = {
    {0x20, 0x7E, 40},        // ASCII
    {0x00, 0x1F, 2},         // control characters, the zero character among them
    {0xA0, 0x24F, 15},       // Latin-1 and Latin extended
    {0x370, 0x4FF, 10},      // Greek, Cyrillic
    {0x4E00, 0x9FFF, 10},    // CJK
    {0xE000, 0xFFFF, 3},     // private use, specials, the noncharacters U+FFFE and U+FFFF
    {0x1F300, 0x1FAFF, 15},  // emoji, beyond the Basic Multilingual Plane
    {0x10000, 0x10FFFF, 5},  // any supplementary plane
};

// The weights add up to 100, so each reads as a percentage, but Text() draws below this sum and a
// changed table needs no other edit.
constexpr unsigned TotalWeight() {
  unsigned total = 0;
  for (const CodeRange& range : kCodeRanges) total += range.weight;
  return total;
}

Message DateMessage(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                    std::int64_t minute, std::int64_t second) {
  return {{"date",
           {{"year", year},
            {"month", month},
            {"day", day},
            {"hour", hour},
            {"minute", minute},
            {"second", second}}}};
}

}  // namespace

// Both ends can come out: Between(1, 16) adds 0 to 15 to 1. `low` must not exceed `high`, and
// their distance must fit a signed 64-bit number, since the subtraction is signed.
std::int64_t ParameterMaker::Between(std::int64_t low, std::int64_t high) {
  return low + static_cast<std::int64_t>(Below(static_cast<std::uint64_t>(high - low) + 1));
}

std::string ParameterMaker::Text() {
  if (Below(100) < emptyPercent) return std::string();
  const std::uint64_t sizeClass = Below(100);
  // Lengths count code points, not bytes: a text of 3000 can take up to 12000 bytes in UTF-8.
  const std::int64_t length = sizeClass < 75   ? Between(1, 16)
                              : sizeClass < 95 ? Between(17, 200)
                                               : Between(201, 3000);
  std::string text;
  for (std::int64_t i = 0; i < length; ++i) {
    // Walks the table with what is left of the pick: 45 passes ASCII (45 - 40 = 5) and the control
    // characters (5 - 2 = 3), then 3 < 15 settles on Latin. The pick is below the sum of the
    // weights, so one range takes it.
    std::uint64_t pick = Below(TotalWeight());
    for (const CodeRange& range : kCodeRanges) {
      if (pick < range.weight) {
        utf8::append(static_cast<std::uint32_t>(Between(range.first, range.last)),
                     std::back_inserter(text));
        break;
      }
      pick -= range.weight;
    }
  }
  return text;
}

values::Bytes ParameterMaker::Binary() {
  if (Below(100) < emptyPercent) return values::Bytes();
  const std::int64_t length = Below(100) < 80 ? Between(1, 64) : Between(65, 4096);
  values::Bytes bytes(static_cast<std::size_t>(length));
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

Parameter ParameterMaker::Next() {
  switch (Below(14)) {
    case 0: {
      const auto value = static_cast<std::int32_t>(random());
      return {value, value};
    }
    case 1: {
      const std::int64_t value = Between(-100, 100);
      return {value, value};
    }
    case 2: {
      // Beyond 32 bits the component gets the low 32 bits, as a signed number.
      const std::int64_t value = Between(std::numeric_limits<std::int64_t>::min() / 2,
                                         std::numeric_limits<std::int64_t>::max() / 2);
      // 6442450944, or 0x180000000, comes back as -2147483648; a value that fits 32 bits is
      // unchanged.
      return {value, static_cast<std::int32_t>(static_cast<std::uint32_t>(value))};
    }
    case 3: {
      // Takes 64 random bits as a double, which reaches subnormal numbers and negative zero as
      // well; infinities and NaNs are drawn again.
      double value = 0;
      do {
        value = std::bit_cast<double>(random());
      } while (!std::isfinite(value));
      return {value, value};
    }
    case 4: {
      // Fractions of ordinary size, such as 10 / 4 = 2.5, which random bits would seldom give.
      const double value = static_cast<double>(Between(-1000000000, 1000000000)) /
                           static_cast<double>(Between(1, 4096));
      return {value, value};
    }
    case 5: {
      const bool value = Below(2) == 1;
      return {value, value};
    }
    case 6:
      return {nullptr, nullptr};
    case 7:
      return {Message::object(), Message::object()};
    case 8:
      // An object without "date" or "binary" leaves the component's record empty.
      return {{{"note", Text()}, {"n", Between(0, 9)}}, Message::object()};
    case 9:
    case 10: {
      const std::string text = Text();
      return {text, text};
    }
    case 11: {
      // Days stop at 28 so that the date exists in every month, February included.
      const Message date = DateMessage(Between(1, 9999), Between(1, 12), Between(1, 28),
                                       Between(0, 23), Between(0, 59), Between(0, 59));
      return {date, date};
    }
    case 12: {
      const values::Bytes bytes = Binary();
      const Message binary = {{"binary", values::ByteString(bytes)}};
      // A bare byte string comes back in the binary object form.
      if (Below(2) == 0) return {values::ByteString(bytes), binary};
      return {binary, binary};
    }
    default: {
      // The bytes of a text under "binary" are taken as they are.
      const std::string text = Text();
      return {{{"binary", text}},
              {{"binary", values::ByteString(values::Bytes(text.begin(), text.end()))}}};
    }
  }
}

SoakCall CallMaker::Next(std::uint64_t seq) {
  // Calls 0, 1, 3 and 4 echo; 2 and 5 swap.
  const bool swap = (seq % 3) == 2;
  if (swap) {
    Parameter first = parameters.Next();
    Parameter second = parameters.Next();
    Message request = CallRequest(soakcomp::kSwap, {first.sent, second.sent});
    // Must be set before the reply is built, since SucceededReply copies the request, `seq`
    // included.
    request["seq"] = seq;
    // The parameters come back in reverse order, and without a return value `retVal` is an empty
    // object.
    Message reply =
        SucceededReply(request, objectId, false,
                       {std::move(second.returned), std::move(first.returned)}, Message::object());
    return {std::move(request), std::move(reply)};
  }
  Parameter value = parameters.Next();
  Message request = CallRequest(soakcomp::kEcho, Message::array({value.sent}));
  request["seq"] = seq;
  // Echo gives the value back twice, as parameter and as return value.
  Message reply =
      SucceededReply(request, objectId, true, Message::array({value.returned}), value.returned);
  return {std::move(request), std::move(reply)};
}

Message CallRequest(int method, Message params) {
  return {{"type", 2}, {"metNumber", method}, {"params", std::move(params)}};
}

Message SucceededReply(const Message& request, std::uint64_t objectId, bool hasRetVal,
                       Message params, Message retVal) {
  // Starting from a copy brings back members unknown here, such as `seq`; `type` and `params` are
  // overwritten, `metNumber` stays.
  Message reply = request;
  reply["cls_id"] = objectId;
  reply["hasRetVal"] = hasRetVal;
  reply["result"] = true;
  reply["params"] = std::move(params);
  reply["retVal"] = std::move(retVal);
  reply["type"] = 3;
  return reply;
}

// `number` counts from 0 for each thread: the third event of thread 1 carries "1:2".
Message EventMessage(std::uint64_t objectId, long thread, long number) {
  return {{"cls_id", objectId},
          {"params",
           {soakcomp::kEventSourceUtf8, soakcomp::kEventMessageUtf8,
            std::to_string(thread) + ":" + std::to_string(number)}},
          {"type", 13}};
}

}  // namespace reliability::soak
