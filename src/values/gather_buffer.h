// Bytes of a frame gathered from pieces: small ones copied in one run of bytes, large ones left
// where they are and written from there (writev), so that a large byte string is not copied
// into the frame.
#ifndef EXTRUN_VALUES_GATHER_BUFFER_H_
#define EXTRUN_VALUES_GATHER_BUFFER_H_

#include <cstddef>
#include <cstdint>

#include "values/cbor_head.h"
#include "values/inline_vector.h"

namespace values {

class GatherBuffer {
 public:
  // Pieces at least this large stay where they are; smaller ones are copied.
  static constexpr std::size_t kExternalSize = 64 * 1024;

  void Push(std::uint8_t byte) { bytes.push_back(byte); }
  void Append(const std::uint8_t* data, std::size_t count) { bytes.append(data, count); }
  // Appends `size` bytes at `data`, which must stay in place until the frame is written when
  // they are kExternalSize or more.
  void AppendInPlace(const std::uint8_t* data, std::size_t size);
  // Room for up to `most` bytes at the end: the caller writes them at the pointer returned and
  // hands Commit the pointer past the last one written, before anything else is appended.
  std::uint8_t* Reserve(std::size_t most) {
    bytes.Reserve(bytes.size() + most);
    return bytes.data() + bytes.size();
  }
  void Commit(const std::uint8_t* end) {
    bytes.resize_uninitialized(static_cast<std::size_t>(end - bytes.data()));
  }
  // Appends everything of `other`, which is left empty.
  void Append(GatherBuffer&& other);
  // Nothing appended; the storage stays for what comes next.
  void Clear() {
    bytes.clear();
    externals.clear();
    externalSize = 0;
  }
  // A CBOR head of `major` type with `argument` in its shortest form.
  void Head(std::uint8_t major, std::uint64_t argument) {
    Commit(PutCborHead(Reserve(kMostCborHeadSize), major, argument));
  }
  // A CBOR text string.
  void Text(const char* text, std::size_t count) {
    Head(kCborText, count);
    Append(reinterpret_cast<const std::uint8_t*>(text), count);
  }

  std::size_t Size() const { return bytes.size() + externalSize; }
  // The copied bytes, the first of them at offset 0 of the frame.
  std::uint8_t* Bytes() { return bytes.data(); }

  // Calls `visit(data, size)` for each piece in order.
  template <typename Visit>
  void ForEachPiece(Visit&& visit) const {
    std::size_t from = 0;
    for (const External& external : externals) {
      if (external.at > from) visit(bytes.data() + from, external.at - from);
      visit(external.data, external.size);
      from = external.at;
    }
    if (bytes.size() > from) visit(bytes.data() + from, bytes.size() - from);
  }
  // At least as many as ForEachPiece visits.
  std::size_t MostPieces() const { return 2 * externals.size() + 1; }

 private:
  // A piece left in place, between the first `at` copied bytes and the rest.
  struct External {
    std::size_t at;
    const std::uint8_t* data;
    std::size_t size;
  };

  // What a small frame needs lives inside the buffer: a small reply allocates nothing.
  static constexpr std::size_t kInlineBytes = 192;
  static constexpr std::size_t kInlineExternals = 2;

  InlineVector<std::uint8_t, kInlineBytes> bytes;
  InlineVector<External, kInlineExternals> externals;
  std::size_t externalSize = 0;
};

}  // namespace values

#endif  // EXTRUN_VALUES_GATHER_BUFFER_H_
