// Connect against real listeners in the abstract namespace, and against none.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "orb/io/testing/socket_deadline.h"
#include "orb/io/unique_fd.h"
#include "transport/msg_read_writer.h"
#include "transport/process_values.h"
#include "transport/testing/transport_test_support.h"

namespace transport {
namespace {

using ::orb::UniqueFd;
using ::orb::testing::SetDeadline;
using ::orb::testing::WaitReadable;
using ::transport::testing::FileLines;
using ::transport::testing::FrameOf;
using ::transport::testing::ReadBytes;
using ::transport::testing::TempPath;
using ::transport::testing::UniqueNumber;
using ::transport::testing::WriteAll;

// Listens on "<id>.<name>.fifo" as the platform does: the whole sun_path is the name, so the
// address length is that of the whole record (110).
class Listener {
 public:
  Listener(const std::string& name, std::uint64_t id) {
    socket.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = std::to_string(id) + "." + name + ".fifo";
    std::memcpy(address.sun_path + 1, text.data(), text.size());
    static_assert(sizeof(address) == 110);
    bound =
        ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::listen(socket.Get(), 4) == 0;
  }

  // The accepted connection, or an empty one when none came before the deadline.
  UniqueFd Accept() {
    if (!WaitReadable(socket.Get())) return UniqueFd();
    UniqueFd connection(::accept4(socket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    SetDeadline(connection.Get());
    return connection;
  }

  bool bound = false;

 private:
  UniqueFd socket;
};

// Whether `line` is `begin`, a number of seconds and `end`; the number goes to `seconds`. Done
// by hand: a regular expression would take longer than the connection attempts did.
bool ParseSeconds(const std::string& line, const std::string& begin, const std::string& end,
                  double& seconds) {
  if (line.size() <= begin.size() + end.size() || line.rfind(begin, 0) != 0 ||
      line.compare(line.size() - end.size(), end.size(), end) != 0) {
    return false;
  }
  const std::string number = line.substr(begin.size(), line.size() - begin.size() - end.size());
  char* stop = nullptr;
  seconds = std::strtod(number.c_str(), &stop);
  return !number.empty() && *stop == '\0' && number.find(' ') == std::string::npos;
}

TEST(MsgReadWriterConnectTest, ConnectsToAListenerAndTracesTheAttempt) {
  const std::uint64_t id = UniqueNumber();
  Listener listener("ctl", id);
  ASSERT_TRUE(listener.bound);
  TempPath trace;
  MsgReadWriter channel(id);
  channel.OpenTrace(trace.path);

  ASSERT_TRUE(channel.Connect("ctl"));
  EXPECT_NE(channel.Descriptor(), -1);
  UniqueFd platform = listener.Accept();
  ASSERT_NE(platform.Get(), -1);
  ASSERT_TRUE(SetDeadline(channel.Descriptor()));

  const values::Message init = values::ParseJsonText(R"({"type": 0, "version": "8.3"})");
  ASSERT_TRUE(WriteAll(platform.Get(), FrameOf(init)));
  values::Message message;
  EXPECT_GT(channel.Read(message), 0u);
  EXPECT_EQ(message, init);
  const values::Message reply = values::ParseJsonText(R"({"type": 1, "result": true})");
  EXPECT_EQ(channel.Write(reply), 15u);
  EXPECT_EQ(ReadBytes(platform.Get(), 19), FrameOf(reply));

  const std::vector<std::string> lines = FileLines(trace.path);
  ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "Begin connecting...");
  EXPECT_EQ(lines[1], "Count: 1");
  EXPECT_EQ(lines[2], "");
  double seconds = 0;
  EXPECT_TRUE(ParseSeconds(
      lines[3], "Connect: ctl." + std::to_string(id) + " Duration: ", " s.  Opened:1", seconds))
      << lines[3];
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], R"({"type":0,"version":"8.3"})");
  EXPECT_EQ(lines[6], R"({"result":true,"type":1})");
}

TEST(MsgReadWriterConnectTest, IdZeroStandsForTheHostId) {
  const std::uint64_t id = UniqueNumber();
  SetHostId(id);
  Listener listener("obj", id);
  ASSERT_TRUE(listener.bound);
  MsgReadWriter channel;
  EXPECT_TRUE(channel.Connect("obj"));
  EXPECT_NE(listener.Accept().Get(), -1);
  channel.Close();
  EXPECT_EQ(channel.Descriptor(), -1);
}

// Every attempt is refused, one right after another, until one fails past the give-up time.
// A time shorter than the host's own 15 s (seen end to end, in the test of an object channel
// that nobody listens on), but long enough for the attempts, which pause up to 20 ms after each
// failure, to wrap their counter.
TEST(MsgReadWriterConnectTest, GivesUpOnceAnAttemptFailsPastTheGiveUpTime) {
  constexpr std::chrono::milliseconds kGiveUp(7000);
  constexpr double kGiveUpSeconds = 7.0;
  const std::uint64_t id = UniqueNumber();
  TempPath trace;
  MsgReadWriter channel(id);
  channel.OpenTrace(trace.path);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(channel.Connect("nobody", kGiveUp));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(seconds, kGiveUpSeconds);
  EXPECT_LT(seconds, kGiveUpSeconds + 45.0);
  EXPECT_EQ(channel.Descriptor(), -1);

  // Read line by line: the attempts leave many megabytes of trace.
  std::ifstream file(trace.path);
  ::unlink(trace.path.c_str());
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line, "Begin connecting...");
  // A refused connect leaves its socket in fd until it is closed, hence "Opened:1".
  const std::string failureEnd =
      " s.  Opened:1 Unable to connect to the server socket. ORB system error code 13: "
      "Connection refused";
  std::uint64_t attempts = 0;
  double last = 0;
  std::vector<std::string> tail;
  while (std::getline(file, line)) {
    if (line.rfind("Count: ", 0) != 0) {
      tail.push_back(line);
      break;
    }
    // Only the attempt that gave up can have failed past the limit.
    ASSERT_LE(last, kGiveUpSeconds) << "attempt after giving up: " << attempts;
    ++attempts;
    // The counter is 8 bits wide: 1, 2, ... 255, 0, 1, ...
    ASSERT_EQ(line, "Count: " + std::to_string(attempts % 256)) << "attempt " << attempts;
    ASSERT_TRUE(std::getline(file, line) && line.empty());
    ASSERT_TRUE(std::getline(file, line));
    double elapsed = 0;
    ASSERT_TRUE(ParseSeconds(line, "Duration: ", failureEnd, elapsed)) << line;
    ASSERT_GE(elapsed, last);
    last = elapsed;
    ASSERT_TRUE(std::getline(file, line) && line.empty());
  }
  // Six significant digits: the last attempt, just past the limit, may be shown as the limit.
  EXPECT_GE(last, kGiveUpSeconds);
  EXPECT_GT(attempts, 256u) << "too few attempts to see the counter wrap";
  for (std::string rest; std::getline(file, rest);) tail.push_back(rest);
  ASSERT_EQ(tail.size(), 4u) << ::testing::PrintToString(tail);
  EXPECT_EQ(tail[0], "Not connecting.");
  EXPECT_EQ(tail[1], "");
  double total = 0;
  EXPECT_TRUE(ParseSeconds(
      tail[2], "Connect: nobody." + std::to_string(id) + " Duration: ", " s.  Opened:0", total))
      << tail[2];
  EXPECT_GE(total, last);
  EXPECT_EQ(tail[3], "");
}

}  // namespace
}  // namespace transport
