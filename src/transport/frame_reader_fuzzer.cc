// Fuzzes MsgReadWriter::Read: the input is the byte stream a platform sends on a channel
// (frames, CBOR bodies, chunk sequences), read message by message until Read answers 0, with the
// trace on so that every delivered message is also dumped.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fed_stream.h"
#include "transport/msg_read_writer.h"
#include "values/message.h"

namespace {

// Every Read consumes at least one 4-byte length, so this bounds any input a fuzzer writes.
constexpr int kReadLimit = 1 << 20;

// A name for this process's trace file. The file is removed as soon as it is open, so that
// nothing is left behind however the fuzzer ends.
const std::string& TracePath() {
  static const std::string path = "/tmp/extrun_frame_reader_fuzzer." + std::to_string(::getpid());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FedStream stream(data, size);
  transport::MsgReadWriter reader(1);
  reader.AdoptDescriptor(orb::UniqueFd(stream.ReadEnd()));
  reader.OpenTrace(TracePath());
  ::unlink(TracePath().c_str());
  for (int reads = 0; reads < kReadLimit; ++reads) {
    values::Message message = values::Message::object();
    try {
      if (reader.Read(message) == 0) break;
    } catch (const values::conversion_error&) {
      // A malformed message, which the owner of the channel handles; the stream goes on. Any
      // other exception breaks Read's contract and ends the fuzzer.
    }
  }
  return 0;
}
