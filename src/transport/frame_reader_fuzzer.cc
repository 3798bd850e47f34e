// Fuzzes MsgReadWriter::Read: the input is the byte stream a platform sends on a channel
// (frames, CBOR bodies, chunk sequences), read message by message until Read answers 0, with the
// trace on so that every delivered message is also dumped.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fed_stream.h"
#include "transport/msg_read_writer.h"
#include "values/message.h"

namespace {

// Every Read consumes at least one 4-byte length, so this bounds any input a fuzzer writes.
constexpr int kReadLimit = 1 << 20;

// One trace file per fuzzing process, emptied by every input.
const std::string& TracePath() {
  static const std::string path = "/tmp/extrun_frame_reader_fuzzer." + std::to_string(::getpid());
  return path;
}

void RemoveTrace() { ::unlink(TracePath().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(RemoveTrace);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FedStream stream(data, size);
  transport::MsgReadWriter reader(1);
  reader.AdoptDescriptor(stream.ReadEnd());
  reader.OpenTrace(TracePath());
  for (int reads = 0; reads < kReadLimit; ++reads) {
    values::Message message = values::Message::object();
    try {
      if (reader.Read(message) == 0) break;
    } catch (const values::MessageError&) {
      // A malformed message, which the owner of the channel handles; the stream goes on. Any
      // other exception breaks Read's contract and ends the fuzzer.
    }
  }
  return 0;
}
