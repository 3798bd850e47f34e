// Writes the seed corpora of the fuzz targets: the messages the tests exchange, as the byte
// streams, CBOR bodies, JSON texts and variant records each target reads.
//
// Usage: extrun_fuzz_seeds <corpus dir>; each target's seeds go to <corpus dir>/<target>/.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "component/variant.h"
#include "peer/chunks.h"
#include "peer/protocol.h"
#include "values/cbor_codec.h"
#include "values/date_value.h"
#include "values/message.h"

namespace {

using values::Bytes;
using values::Message;

// One corpus file: `name` is the file name inside the target's directory and `bytes` is its exact
// content. Names have to be distinct within one target, because WriteSeeds truncates on open and a
// second seed of the same name would replace the first.
struct Seed {
  std::string name;
  Bytes bytes;
};

// Builds a new buffer from copies of the parts, so a caller may pass the variable it assigns to,
// as in `all = Append({all, ...})`. Each such step copies everything gathered so far, which is
// acceptable for seeds of this size.
Bytes Append(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Shifts the bytes out lowest first, so the result is little-endian on any machine: 300 (0x12c)
// gives 2c 01 00 00.
Bytes Length(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
}

// The prefix counts the body alone, not its own four bytes. The body is not inspected, so
// malformed CBOR can be framed here too.
Bytes FrameOf(const Bytes& body) {
  return Append({Length(static_cast<std::uint32_t>(body.size())), body});
}

// Goes through the encoder, so it suits only messages the encoder accepts; broken bodies are
// written as bytes and passed to FrameOf.
Bytes Frame(const Message& message) { return FrameOf(values::EncodeCbor(message)); }

Bytes Frames(const std::vector<Message>& messages) {
  Bytes all;
  for (const Message& message : messages) all = Append({all, Frame(message)});
  return all;
}

// Chunk frames of `text` cut into `pieces` of bytes, whatever characters that cuts. Such a chunk
// is not valid UTF-8, which the encoder refuses, so the frames are put together by hand.
Bytes CutUtf8Chunks(const std::string& text, std::size_t pieces) {
  // Encodes a text with head 0x78, which is followed by a one-byte length. The value must
  // therefore stay within 255 bytes; a longer one would get a length that does not match its
  // content.
  const auto item = [](std::string_view value) {
    Bytes bytes = {0x78, static_cast<std::uint8_t>(value.size())};
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
  };
  Bytes all;
  // Rounds up so that `pieces` chunks always cover the text: 10 bytes in 4 pieces gives size 3 and
  // chunks of 3, 3, 3 and 1.
  const std::size_t size = (text.size() + pieces - 1) / pieces;
  for (std::size_t k = 0; k < pieces; ++k) {
    // Rounding up can use up the text early: 10 bytes in 7 pieces gives size 2, and the last piece
    // would start at 12. Clamping the start to the text's size yields an empty chunk there, where
    // substr would otherwise throw.
    const std::string piece = text.substr(std::min(text.size(), k * size), size);
    // 0xa4 opens a map of exactly four pairs, so adding a member means changing this head. `count`
    // and `num` are written as bare bytes, which CBOR reads as integers only up to 23; the type 39
    // is past that and needs the 0x18 head. Chunk numbers start at 1.
    all = Append({all, FrameOf(Append({{0xa4},
                                       item("chunk"),
                                       item(piece),
                                       item("count"),
                                       {static_cast<std::uint8_t>(pieces)},
                                       item("num"),
                                       {static_cast<std::uint8_t>(k + 1)},
                                       item("type"),
                                       {0x18, 39}}))});
  }
  return all;
}

// What is cut up is the message's JSON text, not its CBOR encoding. `startNum` exists for
// sequences whose numbering does not begin at 1, such as the seed chunks_from_0.
Bytes Chunks(const Message& message, std::size_t pieces, std::uint32_t startNum = 1) {
  return Frames(peer::ChunkFrames(values::DumpCompact(message), pieces, startNum));
}

// `size` must not exceed the size of `bytes`; there is no clamping, and the end iterator would
// pass the end of the buffer.
Bytes Prefix(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Nesting of `depth` one-element arrays around 0, as CBOR.
Bytes DeepArray(std::size_t depth) {
  // 0x81 is the head of an array with one element, so a depth of 2 gives 81 81 00, that is [[0]].
  // Writing the heads directly avoids building and encoding a nested Message.
  Bytes body(depth, 0x81);
  body.push_back(0x00);
  return body;
}

// Control messages, as the end-to-end tests send them.
const Message kInit = {{"type", 0},
                       {"version", "8.3.24"},
                       {"AppInfo", {{"AppType", 1}, {"path", "/nonexistent/component.so"}}}};
// Differs from kInit in carrying the path at the top level and having no AppInfo.
const Message kInitTopPath = {{"type", 0}, {"path", "/nonexistent/other.so"}};
const Message kSetPath = {{"type", 33}, {"path", "/nonexistent/component.so"}};
const Message kSetPathMissing = {{"type", 33}};
const Message kCount = {{"type", 35}};
const Message kListClasses = {{"type", 37}, {"addntype", 2}};
const Message kListClassesOther = {{"type", 37}, {"addntype", 1}};
// The designated initializers have to follow the order in which the struct declares its fields.
// ControlLoopSeeds edits copies of this message through its encoded member names, such as
// `langCode` and `cls_name`.
const Message kCreate = peer::CreateMessage({.className = "Main",
                                             .locale = "de_DE",
                                             .langCode = "de",
                                             .channel = "obj1",
                                             .callbackChannel = "cb1"});
const Message kNothing = {{"type", 10}};
const Message kQuit = {{"type", 12}};

// Object requests 2 to 28, with the members the site tests use.
std::vector<std::pair<std::string, Message>> Requests() {
  const Message date = {
      {"date",
       {{"year", 2024}, {"month", 1}, {"day", 15}, {"hour", 10}, {"minute", 30}, {"second", 5}}}};
  // These names become file names, with a prefix in MessageSeeds, so they must be unique.
  // RequestHandlerSeeds also recognises "finish" by its name: renaming it here would put that
  // request in the middle of the combined seed.
  return {
      {"call_double_first", {{"type", 2}, {"metNumber", 1}, {"params", {5, "a"}}}},
      {"call_echo_date", {{"type", 2}, {"metNumber", 5}, {"params", {date}}}},
      {"call_with_defaults", {{"type", 2}, {"metNumber", 2}, {"params", {1}}}},
      {"call_make_value", {{"type", 2}, {"metNumber", 7}, {"params", {13}}}},
      {"call_no_params_member", {{"type", 2}, {"metNumber", 13}}},
      {"call_change_type", {{"type", 2}, {"metNumber", 4}, {"params", {1.5}}}},
      {"call_fail", {{"type", 2}, {"metNumber", 6}, {"params", {0}}}},
      {"describe", {{"type", 4}}},
      {"set_counter", {{"type", 6}, {"propNumber", 0}, {"value", 41}}},
      {"set_value_binary",
       {{"type", 6},
        {"propNumber", 1},
        {"value", values::BinaryObject(values::ByteString({0, 255, 16}))}}},
      {"get_value", {{"type", 8}, {"propNumber", 1}}},
      {"finish", {{"type", 10}}},
      {"returns_value", {{"type", 18}, {"metNumber", 1}}},
      {"property_name", {{"type", 20}, {"propNumber", 0}, {"alias", 1}}},
      {"method_name", {{"type", 22}, {"metNumber", 0}, {"alias", 0}}},
      {"find_property", {{"type", 24}, {"property", "Counter"}}},
      {"find_method", {{"type", 26}, {"method", "Echo"}}},
      {"param_default", {{"type", 28}, {"metNumber", 2}, {"paramPos", 2}}},
      {"chunk_type", {{"type", 39}}},
      {"invalid_operation", {{"type", 3}}},
      {"metnumber_text", {{"type", 18}, {"metNumber", "1"}}},
  };
}

std::vector<Seed> FrameReaderSeeds() {
  // Well-formed streams come first, followed by ones that break a single rule each or take an
  // unusual form. In cut_body the prefix announces 40 bytes and 10 follow; half_length stops after
  // two of the four prefix bytes; empty_frame puts a zero-length frame ahead of a normal one.
  std::vector<Seed> seeds = {
      {"init", Frame(kInit)},
      {"set_path", Frame(kSetPath)},
      {"count", Frame(kCount)},
      {"list_classes", Frame(kListClasses)},
      {"create", Frame(kCreate)},
      {"session", Frames({kInit, kSetPath, kCount, kListClasses, kCreate, kNothing, kQuit})},
      {"chunks_3", Chunks(kCreate, 3)},
      {"chunks_1", Chunks(kInit, 1)},
      {"chunks_from_0", Append({Chunks(kInit, 3, 0), Chunks(kCount, 1)})},
      {"chunks_then_other",
       Append({Frame(peer::ChunkFrames(values::DumpCompact(kInit), 2)[0]), Frame(kCount)})},
      {"chunks_cut_utf8",
       CutUtf8Chunks(values::DumpCompact({{"type", 0}, {"version", "Grüße 😀"}}), 7)},
      {"chunk_bytes", Frame({{"type", 39},
                             {"count", 1},
                             {"num", 1},
                             {"chunk", values::ByteString({'e', '3', '0', '='})}})},
      {"chunk_comment", Frames(peer::ChunkFrames("/* c */ {\"type\": 35} // end", 2))},
      {"cut_body", Append({Length(40), Prefix(values::EncodeCbor(kInit), 10)})},
      {"empty_frame", Append({Length(0), Frame(kCount)})},
      {"half_length", Bytes{7, 0}},
      {"not_a_map", FrameOf(values::EncodeCbor(Message::array({1, 2})))},
      {"no_type", Frame({{"a", 1}})},
      {"type_text", Frame({{"type", "0"}})},
      {"tagged", FrameOf(Append({Bytes{0xd9, 0xd9, 0xf7}, values::EncodeCbor(kCount)}))},
      {"half_float_type", FrameOf(Bytes{0xa1, 0x64, 't', 'y', 'p', 'e', 0xf9, 0x50, 0x60})},
      {"deep", FrameOf(DeepArray(1030))},
  };
  // Joins all object requests into a single stream, so one input takes the reader through many
  // frames in a row.
  Bytes requests;
  for (const auto& [name, request] : Requests()) requests = Append({requests, Frame(request)});
  seeds.push_back({"requests", requests});
  return seeds;
}

// Seeds here are bare message bodies without a length prefix, some in CBOR and some in JSON. The
// notation appears only in the file name, not in the bytes.
std::vector<Seed> MessageSeeds() {
  std::vector<Seed> seeds;
  // The type number is the only thing that tells these file names apart, so a message added here
  // needs a type not yet in the list.
  for (const Message& m : {kInit, kSetPath, kListClasses, kCreate, kQuit}) {
    seeds.push_back({"cbor_type_" + std::to_string(m["type"].get<int>()), values::EncodeCbor(m)});
  }
  for (const auto& [name, request] : Requests()) {
    seeds.push_back({"cbor_" + name, values::EncodeCbor(request)});
  }
  seeds.push_back({"json_create", Text(values::DumpCompact(kCreate))});
  seeds.push_back({"json_comments", Text("/* c */ {\"type\": 35, // x\n \"a\": [1.5e3, -0]}")});
  seeds.push_back({"json_escapes", Text("{\"t\": \"\\u00e9\\ud83d\\ude00\\n\", \"n\": null}")});
  // Written byte by byte because the encoder refuses text that is not UTF-8: the value has a
  // two-byte text head followed by 0xff and 0xfe.
  seeds.push_back({"cbor_invalid_utf8", Bytes{0xa1, 0x61, 'k', 0x62, 0xff, 0xfe}});
  seeds.push_back({"cbor_bytes_key", Bytes{0xa1, 0x41, 'k', 0x01}});
  seeds.push_back({"cbor_undefined", Bytes{0xf7}});
  seeds.push_back({"cbor_tag_c1", Bytes{0xc1, 0x1a, 0, 0, 0, 1}});
  // Two nested items of indefinite length, hence two 0xff bytes: the first ends the text, the
  // second the array.
  seeds.push_back({"cbor_indefinite", Bytes{0x9f, 0x01, 0x7f, 0x61, 'a', 0xff, 0xff}});
  // A negative CBOR integer stores n for the value -1 - n. With n = 2^64 - 1 this is -2^64, far
  // below what a signed 64-bit integer holds.
  seeds.push_back(
      {"cbor_big_negative", Bytes{0x3b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}});
  seeds.push_back({"cbor_floats", values::EncodeCbor(Message::array({0.5, 1e300, -0.0, 3.25}))});
  seeds.push_back(
      {"cbor_half_floats", Bytes{0x83, 0xf9, 0x7e, 0x00, 0xf9, 0xfc, 0x00, 0xf9, 0x3e, 0x00}});
  // A positive bignum of nine bytes, 2^64, which is one more than an unsigned 64-bit integer
  // holds, then a negative one whose bytes 01 00 come in two chunks: n = 256 stands for -257.
  seeds.push_back({"cbor_bignums", Bytes{0x82, 0xc2, 0x49, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0xc3, 0x5f,
                                         0x41, 0x01, 0x41, 0x00, 0xff}});
  // The pair is exponent -2 and mantissa 27315 (0x6ab3), so the value is 273.15.
  seeds.push_back({"cbor_decimal_fraction", Bytes{0xc4, 0x82, 0x21, 0x19, 0x6a, 0xb3}});
  seeds.push_back({"cbor_bigfloat", Bytes{0xc5, 0x9f, 0x20, 0xc2, 0x41, 0x03, 0xff}});
  // Writes tag numbers in several widths: inside the head byte, then in one, two and eight bytes
  // after it. The last spends eight bytes on 23, which would fit in the head.
  seeds.push_back(
      {"cbor_tag_heads", Bytes{0x84, 0xc0, 0x60, 0xd8, 0x20, 0x01, 0xd9, 0x01, 0x00, 0xf6,
                               0xdb, 0,    0,    0,    0,    0,    0,    0,    0x17, 0x40}});
  // The three keys are an integer, an array and a byte string, so none has a direct counterpart
  // among JSON's text keys.
  seeds.push_back({"cbor_keys", Bytes{0xa3, 0x01, 0x02, 0x82, 0x01, 0x02, 0xf7, 0x41, 0x00, 0xf5}});
  seeds.push_back({"cbor_simple_values", Bytes{0x82, 0xf0, 0xf8, 0x20}});
  // The first number is 2^64, one above the unsigned 64-bit maximum; the other two lie outside the
  // range of a double, one too large and one too close to zero.
  seeds.push_back({"json_big_numbers", Text("[18446744073709551616, -1.5e400, 1e-400]")});
  seeds.push_back({"cbor_deep", DeepArray(1030)});
  return seeds;
}

// A variant record: the 56-byte value area from `value`, then the type code.
Bytes Record(std::uint16_t type, const Bytes& value = {}, const Bytes& buffer = {}) {
  component::Variant v;
  // Clears padding and the unused part of the value area as well, since the whole object is copied
  // out below. Without it the seeds would contain stray memory and differ between runs.
  std::memset(&v, 0, sizeof v);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!value.empty()) {
    // A value longer than the area is cut at 56 bytes so it cannot run into the fields behind it;
    // a shorter one leaves zeros after it.
    std::memcpy(v.valueBytes, value.data(), std::min<std::size_t>(value.size(), 56));
  }
  v.type = type;
  // Takes the record as it lies in memory, in the machine's own byte order and layout, with
  // `buffer` directly behind it.
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&v);
  return Append({Bytes(raw, raw + sizeof v), buffer});
}

// Signed numbers pass through as their two's complement: -5 cast to unsigned gives fb ff ff ff.
Bytes Le32(std::uint32_t n) { return Length(n); }

Bytes Double(double d) {
  Bytes bytes(8);
  std::memcpy(bytes.data(), &d, 8);
  return bytes;
}

// The value area of a buffer record: a pointer the fuzzer replaces, then the count.
Bytes Counted(std::uint32_t count) { return Append({Bytes(8, 0), Le32(count)}); }

// Two bytes per code unit in the machine's order, without a terminator, so a reader has only the
// record's count to go by.
Bytes Utf16(const std::u16string& text) {
  Bytes bytes(text.size() * 2);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// Covers both directions of the conversion: the cbor_ seeds are values to turn into records, the
// record_ seeds are raw records. The name prefixes keep the two groups apart in one directory.
std::vector<Seed> VariantConvertSeeds() {
  const Message date = {
      {"date",
       {{"day", 31}, {"hour", 23}, {"minute", 59}, {"month", 12}, {"second", 58}, {"year", 1999}}}};
  // Values at the edges of the record types: 4294967297 is 2^32 + 1, whose low 32 bits are 1, and
  // the 64-bit extremes do not fit in 32 bits at all. The date objects also come with missing
  // fields and with fields of the wrong kind.
  const std::vector<std::pair<std::string, Message>> messages = {
      {"int", -5},
      {"int_wraps", 4294967297ULL},
      {"int_min", INT64_MIN},
      {"uint_max", UINT64_MAX},
      {"double", 2.5},
      {"text_accented", "Grüße"},
      {"text_astral", "a😀b"},
      {"text_empty", ""},
      {"bytes", values::ByteString({0, 255, 16})},
      {"bytes_empty", values::ByteString(Bytes())},
      {"date", date},
      {"date_year_only", {{"date", {{"year", 2024}}}}},
      {"date_text_fields", {{"date", {{"year", "2024"}, {"month", 1.9}, {"day", true}}}}},
      {"binary", values::BinaryObject(values::ByteString({1, 2, 3}))},
      {"binary_text", {{"binary", "abcd"}}},
      {"date_and_binary", {{"date", {{"year", 1}}}, {"binary", "x"}}},
      {"object_other", {{"x", 1}}},
      {"object_empty", Message::object()},
      {"null", nullptr},
      {"bool", true},
      {"params", Message::array({5, "a", nullptr, 2.5, date, Message::object(), false})},
  };
  std::vector<Seed> seeds;
  for (const auto& [name, value] : messages)
    seeds.push_back({"cbor_" + name, values::EncodeCbor(value)});
  seeds.push_back({"cbor_half_float", Bytes{0xf9, 0x3e, 0x00}});
  seeds.push_back({"cbor_invalid_utf8", Bytes{0x62, 0xff, 0xfe}});

  struct tm t = {};
  // `tm_year` counts from 1900, so 124 is 2024. `tm_mon` counts from 0 and stays zero for January,
  // which makes this 2024-01-15 10:30:05, the date Requests uses.
  t.tm_year = 124;
  t.tm_mday = 15;
  t.tm_hour = 10;
  t.tm_min = 30;
  t.tm_sec = 5;
  Bytes tmBytes(sizeof t);
  std::memcpy(tmBytes.data(), &t, sizeof t);
  // Several records contradict themselves on purpose: record_narrow counts 99 with three bytes
  // behind it, record_text_negative has a count that reads as -1 when signed, and
  // record_text_surrogate holds half of a surrogate pair.
  const std::vector<std::pair<std::string, Bytes>> records = {
      {"record_empty", Record(component::kTypeEmpty)},
      {"record_null", Record(component::kTypeNull)},
      {"record_int", Record(component::kTypeInt32, Le32(static_cast<std::uint32_t>(-5)))},
      {"record_uint", Record(component::kTypeUInt32, Le32(0xffffffff))},
      {"record_int_alt", Record(component::kTypeInt32Alt, Le32(0xffffffff))},
      {"record_uint_alt", Record(component::kTypeUInt32Alt, Le32(7))},
      {"record_double", Record(component::kTypeDouble, Double(2.5))},
      {"record_double_alt", Record(component::kTypeDoubleAlt, Double(1.25))},
      {"record_date", Record(component::kTypeDate, tmBytes)},
      {"record_narrow", Record(component::kTypeNarrowText, Counted(99), Text("abc"))},
      {"record_bool", Record(component::kTypeBool, Bytes{2})},
      {"record_text", Record(component::kTypeText, Counted(5), Utf16(u"Grüße"))},
      {"record_text_surrogate", Record(component::kTypeText, Counted(1), Utf16(u"\xd800"))},
      {"record_text_negative", Record(component::kTypeText, Counted(0xffffffff), Utf16(u"ab"))},
      {"record_binary", Record(component::kTypeBinary, Counted(3), Bytes{0, 255, 16})},
      {"record_binary_empty", Record(component::kTypeBinary, Counted(0))},
      {"record_reference", Record(component::kTypeReference, {}, Bytes{1, 2, 3})},
      {"record_reference_self", Record(component::kTypeReference)},
      {"record_unknown", Record(2, Le32(1))},
  };
  for (const auto& [name, bytes] : records) seeds.push_back({name, bytes});
  return seeds;
}

std::vector<Seed> ControlLoopSeeds() {
  Message createMissing = kCreate;
  createMissing.erase("langCode");
  // The encoder refuses a text that is not UTF-8: the byte goes in after encoding.
  Message createBadUtf8 = kCreate;
  createBadUtf8["cls_name"] = "M?";
  Bytes badUtf8Body = values::EncodeCbor(createBadUtf8);
  // 0x62 is the head of a two-byte text. Searching for head and content together finds the
  // complete name, not the same letters inside a longer text.
  const Bytes badName = {0x62, 'M', '?'};
  const auto at =
      std::search(badUtf8Body.begin(), badUtf8Body.end(), badName.begin(), badName.end());
  // Offset 0 is the head, 1 the `M` and 2 the `?`. The byte 0xff occurs nowhere in valid UTF-8, so
  // the name becomes invalid while the CBOR structure around it stays intact.
  if (at != badUtf8Body.end()) at[2] = 0xff;
  // Gets its own channel names, so that create_two asks for two objects on different channels
  // within one session.
  Message createNoListener = kCreate;
  createNoListener["channel"] = "obj2";
  createNoListener["channelCB"] = "cb2";
  // Each entry is a whole session as one byte stream. Some end with kQuit and others just stop, so
  // both an ordered quit and the end of the input are exercised.
  return {
      {"init", Frames({kInit, kQuit})},
      {"init_twice", Frames({kInit, kInitTopPath, kCount, kQuit})},
      {"init_app_type_3", Frames({{{"type", 0}, {"AppInfo", {{"AppType", 3}}}}, kQuit})},
      {"set_path", Frames({kSetPath, kSetPathMissing, kCount})},
      {"list_classes", Frames({kListClasses, kListClassesOther, kQuit})},
      {"create", Frames({kCreate, kCount, kQuit})},
      {"create_two", Frames({kCreate, createNoListener, kSetPath, kCount})},
      {"create_missing_member", Frames({createMissing, kCount})},
      {"create_invalid_utf8", Append({FrameOf(badUtf8Body), Frame(kCount)})},
      {"nothing", Frames({kNothing, kNothing, kCount})},
      {"undefined_type", Frames({{{"type", 2}}, kCount})},
      {"type_text", Frames({{{"type", "35"}}})},
      {"type_float", Frames({{{"type", 35.7}}, kQuit})},
      {"chunked_create", Append({Chunks(kCreate, 3), Frame(kCount)})},
      {"chunked_init", Append({Chunks(kInit, 2), Frame(kQuit)})},
      {"list_classes_bad_addntype", Frames({{{"type", 37}, {"addntype", "two"}}})},
  };
}

std::vector<Seed> RequestHandlerSeeds() {
  std::vector<Seed> seeds;
  // Collects the requests into one array, so that a single input can carry a sequence of them.
  Message all = Message::array();
  for (const auto& [name, request] : Requests()) {
    seeds.push_back({name, values::EncodeCbor(request)});
    // Type 10 is left out of the sequence; finish_then_describe covers it separately, with further
    // requests placed after it.
    if (name != "finish") all.push_back(request);
  }
  seeds.push_back({"all_requests", values::EncodeCbor(all)});
  seeds.push_back({"finish_then_describe",
                   values::EncodeCbor(Message::array(
                       {{{"type", 10}}, {{"type", 4}}, {{"type", 8}, {"propNumber", 0}}}))});
  return seeds;
}

// Method calls of the plain form (see values::ParsePlainCall) to the class "Main" of the full
// test component, one per method and kind of value.
std::vector<Seed> PlainCallSeeds() {
  // The method number and the parameters vary and the other members stay the same. `params` must
  // be an array even for a single argument, hence the braces around each one at the call sites.
  const auto call = [](int method, Message params) {
    return values::EncodeCbor(
        Message{{"type", 2}, {"metNumber", method}, {"params", std::move(params)}});
  };
  const Message date{{"date", {{"day", 15}, {"month", 1}, {"year", 2024}}}};
  const Message binary{{"binary", values::ByteString(Bytes{0, 255, 16})}};
  std::vector<Seed> seeds = {
      {"double_first", call(1, {5, "a"})},
      {"double_first_none", call(1, Message::array())},
      {"with_defaults", call(2, {1})},
      {"describe_args", call(3, {true, nullptr})},
      {"change_type", call(4, {"Grüße 😀"})},
      {"echo_binary", call(5, {binary})},
      {"echo_bytes", call(5, {values::ByteString(Bytes{1, 2})})},
      {"echo_date", call(5, {date})},
      {"echo_empty", call(5, {Message::object()})},
      {"echo_negative", call(5, {-70000})},
      {"fail", call(6, {"x"})},
      {"no_params", call(13, {1, 2})},
  };
  // Both ends are included, giving twenty seeds, make_value_0 to make_value_19, that differ only
  // in the argument of method 7.
  for (int kind = 0; kind <= 19; ++kind) {
    seeds.push_back({"make_value_" + std::to_string(kind), call(7, {kind})});
  }
  return seeds;
}

// The result of mkdir is ignored because the directory may exist from an earlier run; if it could
// not be created, opening the first file fails and is reported. Files with the same names are
// overwritten, and others already there are left alone.
bool WriteSeeds(const std::string& directory, const std::vector<Seed>& seeds) {
  ::mkdir(directory.c_str(), 0755);
  for (const Seed& seed : seeds) {
    std::ofstream file(directory + "/" + seed.name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(seed.bytes.data()),
               static_cast<std::streamsize>(seed.bytes.size()));
    // A failed open leaves the stream in a failed state and the write then does nothing, so this
    // one test catches that case too.
    if (!file) {
      std::cerr << "cannot write " << directory << "/" << seed.name << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

// Exits with 2 for a wrong command line, 1 when a seed could not be written and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <corpus dir>\n";
    return 2;
  }
  // mkdir creates one level only, so the parent of this directory must already exist, and the root
  // has to be made before the target directories below it.
  const std::string root = argv[1];
  ::mkdir(root.c_str(), 0755);
  // The chain stops at the first target that fails: later targets are not written, while files
  // already written stay in place. The last path component is the target's name, so a new target
  // needs its own line here.
  const bool written = WriteSeeds(root + "/frame_reader", FrameReaderSeeds()) &&
                       WriteSeeds(root + "/message", MessageSeeds()) &&
                       WriteSeeds(root + "/variant_convert", VariantConvertSeeds()) &&
                       WriteSeeds(root + "/control_loop", ControlLoopSeeds()) &&
                       WriteSeeds(root + "/request_handler", RequestHandlerSeeds()) &&
                       WriteSeeds(root + "/plain_call", PlainCallSeeds());
  return written ? 0 : 1;
}
