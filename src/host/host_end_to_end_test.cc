// The host as the platform sees it: the built extrun on real sockets, driven by the peer.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/testing/host_test_support.h"
#include "peer/connection.h"
#include "peer/host_process.h"
#include "peer/listener.h"
#include "peer/platform.h"
#include "peer/unique_id.h"
#include "peer/wait_readable.h"
#include "values/message.h"

namespace host {
namespace {

using end_to_end::Describe;
using end_to_end::kNoReplyWait;
using end_to_end::UniqueChannelName;
using values::Bytes;
using values::Message;

// What a test sends on the control channel.
using Sender = std::function<bool(peer::Connection&)>;

// The returned Sender keeps its own copy of the messages, as it runs after this call has returned.
// Writing stops at the first failure, and the false it returns fails the ASSERT_TRUE around the
// send.
Sender Messages(std::vector<Message> messages) {
  return [messages](peer::Connection& control) {
    for (const Message& message : messages) {
      if (!control.WriteMessage(message)) return false;
    }
    return true;
  };
}

// Takes a body as bytes, so a case can send what no Message can express, such as {0xFF, 0xFF,
// 0xFF}.
Sender Frame(Bytes body) {
  return [body](peer::Connection& control) { return control.WriteFrame(body); };
}

// The bytes have to include the length prefix themselves. That lets a case stop halfway through a
// frame: {0x0F, 0x00} is two of the four length bytes.
Sender Raw(Bytes bytes) {
  return [bytes](peer::Connection& control) { return control.WriteRaw(bytes); };
}

// `count` can be set apart from `pieces` to make the two disagree: one piece with a count of 2
// leaves the sequence open, so the next message interrupts it.
Sender Chunks(std::string jsonText, std::size_t pieces, std::uint32_t startNum = 1,
              std::optional<std::uint32_t> count = std::nullopt) {
  return [=](peer::Connection& control) {
    return control.WriteChunks(jsonText, pieces, startNum, count);
  };
}

// Joins senders into one, run in order on the same connection. The first that fails stops the
// rest.
Sender Sequence(std::vector<Sender> senders) {
  return [senders](peer::Connection& control) {
    for (const Sender& send : senders) {
      if (!send(control)) return false;
    }
    return true;
  };
}

// The host then reads the end of the stream, while replies can still be read.
bool EndOfStream(peer::Connection& control) { return ::shutdown(control.Fd(), SHUT_WR) == 0; }

// CBOR of a map {"deep": [[[...0...]]] nested `depth` arrays deep, "type": 35}.
Bytes DeeplyNestedCountMessage(std::size_t depth) {
  // 0xA2 opens a map of two pairs, and 0x64 announces a text of four bytes, here the first key.
  Bytes body = {0xA2, 0x64, 'd', 'e', 'e', 'p'};
  // Each 0x81 opens an array of one element, so one byte adds one level and no closing bytes are
  // needed. A depth of 2 gives 81 81 00, which is [[0]].
  body.insert(body.end(), depth, 0x81);
  body.push_back(0x00);
  // 35 is above 23, the largest integer that fits in CBOR's initial byte, so 0x18 announces it in
  // a byte of its own.
  body.insert(body.end(), {0x64, 't', 'y', 'p', 'e', 0x18, 35});
  return body;
}

// The text is valid JSON at any depth: 2 gives {"type":35,"deep":[[]]}. Type 35 would otherwise be
// answered with a count, so a missing reply comes from the nesting.
std::string DeeplyNestedJson(std::size_t depth) {
  return R"({"type":35,"deep":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Replies are compared as whole messages, so an additional member fails a test just as a wrong
// value does.
const Message kInitReply = {{"result", true}, {"type", 1}};
const Message kCountReply = {{"count", 0}, {"result", true}, {"type", 36}};

// Receives exactly `size` bytes by the deadline, fewer when the host stops sending.
Bytes ReceiveRaw(int fd, std::size_t size, peer::Duration timeout) {
  // The deadline is fixed once, so bytes that trickle in do not extend the total wait.
  const peer::Clock::time_point deadline = peer::Clock::now() + timeout;
  Bytes received;
  std::uint8_t buffer[64];
  while (received.size() < size && peer::WaitReadable(fd, deadline)) {
    // Asks for no more than is still missing, so that bytes after the expected ones stay in the
    // socket for the caller's next check.
    const ssize_t count = ::recv(fd, buffer, std::min(sizeof buffer, size - received.size()), 0);
    if (count < 0 && errno == EINTR) continue;
    // 0 means the host closed its end, a negative count an error other than an interruption. Both
    // return the short result, which then fails the caller's comparison.
    if (count <= 0) break;
    received.insert(received.end(), buffer, buffer + count);
  }
  return received;
}

// Reads raw bytes instead of a Message, because decoding would hide the length prefix, the order
// of the members and the way each value is encoded.
TEST(HostControlTest, InitReplyIsTheExactFrame) {
  peer::Platform platform;
  ASSERT_TRUE(platform.Control().WriteMessage(Message{{"type", 0}}));
  // The first four bytes are the length, least significant first: 0x0F is 15. The body follows: A2
  // a map of two pairs, 66 the key "result", F5 true, 64 the key "type", 01 the number 1. That
  // makes 19 bytes in all.
  const Bytes kFrame = {0x0F, 0x00, 0x00, 0x00, 0xA2, 0x66, 0x72, 0x65, 0x73, 0x75,
                        0x6C, 0x74, 0xF5, 0x64, 0x74, 0x79, 0x70, 0x65, 0x01};
  EXPECT_EQ(ReceiveRaw(platform.Control().Fd(), kFrame.size(), peer::kDefaultTimeout), kFrame);
  EXPECT_TRUE(platform.Control().ExpectNoFrame(kNoReplyWait));
  EXPECT_EQ(Describe(platform.Quit()), "exited with status 0");
}

struct ExchangeCase {
  const char* name;
  Sender send;
  // Every reply the host sends, in order; it then serves on until quit.
  std::vector<Message> replies;
};

TEST(HostControlTest, AnswersControlMessages) {
  // There can be fewer replies than messages: type 10 gets none, so the pair 10 and 35 expects
  // one. The sequence numbered from 0 sends four pieces with a count of 3, since its last piece is
  // the one numbered 3.
  const ExchangeCase kCases[] = {
      {"init without members", Messages({{{"type", 0}}}), {kInitReply}},
      {"init whose library does not exist",
       Messages({{{"type", 0},
                  {"version", "8.3.24"},
                  {"AppInfo", {{"AppType", 1}, {"path", "/nonexistent/extrun/component.so"}}},
                  {"path", "/nonexistent/extrun/other.so"}}}),
       {kInitReply}},
      {"init with an AppInfo that is not an object",
       Messages({{{"type", 0}, {"AppInfo", 5}, {"path", "/nonexistent/extrun/component.so"}}}),
       {kInitReply}},
      {"init twice",
       Messages({{{"type", 0}}, {{"type", 0}, {"path", ""}}}),
       {kInitReply, kInitReply}},
      {"nothing to do gets no reply", Messages({{{"type", 10}}, {{"type", 35}}}), {kCountReply}},
      {"set library path",
       Messages({{{"type", 33}, {"path", "/nonexistent/extrun/lib.so"}}}),
       {{{"retVal", true}, {"type", 34}}}},
      {"set library path to a text that is not a string",
       Messages({{{"type", 33}, {"path", 17}}}),
       {{{"retVal", true}, {"type", 34}}}},
      {"set library path without path",
       Messages({{{"type", 33}}}),
       {{{"retVal", false}, {"type", 80}}}},
      {"count objects", Messages({{{"type", 35}}}), {kCountReply}},
      {"members beyond the ones read",
       Messages({{{"type", 35}, {"extra", {1, 2}}}}),
       {kCountReply}},
      {"type with a fraction is cut toward zero", Messages({{{"type", 35.9}}}), {kCountReply}},
      {"chunk sequence of three", Chunks(R"({"type":35})", 3), {kCountReply}},
      {"chunk sequence of one", Chunks(R"({"type":35})", 1), {kCountReply}},
      {"chunk sequence numbered from 0 takes one more frame",
       Chunks(R"({"type":35})", 4, /*startNum=*/0, /*count=*/3),
       {kCountReply}},
      {"chunk text with a comment", Chunks(R"({"type": /* count */ 35})", 2), {kCountReply}},
      {"messages after a chunk sequence",
       Sequence({Chunks(R"({"type":10})", 2), Messages({{{"type", 35}}})}),
       {kCountReply}},
  };
  for (const ExchangeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh host, so a path set or a sequence begun in one cannot affect the
    // next.
    peer::Platform platform;
    ASSERT_TRUE(c.send(platform.Control()));
    for (const Message& expected : c.replies) {
      const std::optional<Message> reply = platform.Control().ReadMessage();
      ASSERT_TRUE(reply) << "expected " << expected.dump();
      EXPECT_EQ(*reply, expected);
    }
    // Checked before quitting, so that a surplus reply is seen while the host is still serving.
    EXPECT_TRUE(platform.Control().ExpectNoFrame(kNoReplyWait));
    EXPECT_EQ(Describe(platform.Quit()), "exited with status 0");
  }
}

struct EndingCase {
  const char* name;
  // Sends what makes the loop end, and nothing after it.
  Sender send;
};

TEST(HostControlTest, LoopEndsWithStatusZeroAndNoReply) {
  // The cut-off body announces 0x0B, 11 bytes, but only four follow before the stream ends. The
  // cut-off chunk sequence sends one piece of an announced three.
  const EndingCase kCases[] = {
      {"quit", Messages({{{"type", 12}}})},
      {"quit after serving", Messages({{{"type", 10}}, {{"type", 12}}})},
      {"undefined type", Messages({{{"type", 2}}})},
      {"negative type", Messages({{{"type", -1}}})},
      {"create object without its members", Messages({{{"type", 4}}})},
      {"type that is text", Messages({{{"type", "35"}}})},
      {"type that is a bool", Messages({{{"type", true}}})},
      {"no type", Messages({{{"count", 35}}})},
      {"body that is not a map", Frame({0x18, 35})},
      {"body that is not CBOR", Frame({0xFF, 0xFF, 0xFF})},
      {"empty frame", Raw({0, 0, 0, 0})},
      {"message nested 5000 deep", Frame(DeeplyNestedCountMessage(5000))},
      {"chunk text nested 5000 deep", Chunks(DeeplyNestedJson(5000), 3)},
      {"chunk text that is not JSON", Chunks(R"({"type":35)", 2)},
      {"chunk sequence interrupted by another type",
       Sequence({Chunks(R"({"type":35})", 1, 1, /*count=*/2), Messages({{{"type", 35}}})})},
      {"chunk frame without num", Messages({{{"type", 39}, {"count", 1}, {"chunk", "{}"}}})},
      {"init whose AppType is not a number",
       Messages({{{"type", 0}, {"AppInfo", {{"AppType", "one"}}}}})},
      {"end of stream", EndOfStream},
      {"end of stream inside the length", Sequence({Raw({0x0F, 0x00}), EndOfStream})},
      {"end of stream inside the body",
       Sequence({Raw({0x0B, 0x00, 0x00, 0x00, 0xA1, 0x64, 't', 'y'}), EndOfStream})},
      {"end of stream inside a chunk sequence",
       Sequence({Chunks(R"({"type":35})", 1, 1, /*count=*/3), EndOfStream})},
  };
  for (const EndingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    peer::Platform platform;
    ASSERT_TRUE(c.send(platform.Control()));
    // Waits without sending quit: the host has to end because of the case's input, and a quit
    // message would hide a loop that went on.
    EXPECT_EQ(Describe(platform.Host().Wait()), "exited with status 0");
    EXPECT_TRUE(platform.Control().WaitClosed());
    // No waiting is needed: the process has ended, so any reply it wrote has already arrived.
    EXPECT_FALSE(platform.Control().ReadFrame(peer::Duration::zero())) << "a reply was sent";
  }
}

constexpr char kLibraryA[] = EXTRUN_PROBE_A_PATH;
constexpr char kLibraryB[] = EXTRUN_PROBE_B_PATH;
constexpr char kMissingLibrary[] = "/nonexistent/extrun/component.so";

// Which of the two probe libraries the process has mapped: "", "A", "B" or "AB".
std::string LoadedProbes(pid_t pid) {
  // The kernel's list of mappings shows what is really loaded, whatever the host replied. If the
  // file cannot be opened the loop does not run, and the result is "", the same as for no library.
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  // Keeps the slash, so "/dir/a.so" is searched as "/a.so" and a file whose name merely ends the
  // same way does not match. The path must contain a slash.
  const std::string fileA = std::string(kLibraryA).substr(std::string(kLibraryA).rfind('/'));
  const std::string fileB = std::string(kLibraryB).substr(std::string(kLibraryB).rfind('/'));
  bool a = false;
  bool b = false;
  for (std::string line; std::getline(maps, line);) {
    // A library is mapped in several lines and most lines belong to other files, so a match once
    // found is kept.
    a = a || line.find(fileA) != std::string::npos;
    b = b || line.find(fileB) != std::string::npos;
  }
  return std::string(a ? "A" : "") + (b ? "B" : "");
}

// `loaded` is what LoadedProbes must return once `reply` has been read.
struct LibraryStep {
  const char* name;
  Message request;
  Message reply;
  const char* loaded;
};

// One host through every way a path reaches it; each step depends on the ones before.
TEST(HostControlTest, LoadsTheLibraryOfTheCurrentPath) {
  const Message kSetPathReply = {{"retVal", true}, {"type", 34}};
  // The expected libraries run A, A, B, B, B, none, A. A step moved or removed changes the current
  // path that later steps start from.
  const LibraryStep kSteps[] = {
      {"AppInfo path wins over the top-level path",
       {{"type", 0}, {"AppInfo", {{"path", kLibraryA}}}, {"path", kLibraryB}},
       kInitReply,
       "A"},
      {"top-level path is ignored once a path is set",
       {{"type", 0}, {"path", kLibraryB}},
       kInitReply,
       "A"},
      {"set library path replaces the library",
       {{"type", 33}, {"path", kLibraryB}},
       kSetPathReply,
       "B"},
      {"set library path without path changes nothing",
       {{"type", 33}},
       {{"retVal", false}, {"type", 80}},
       "B"},
      {"init without a path reopens the current one", {{"type", 0}}, kInitReply, "B"},
      {"a path that does not open leaves none loaded",
       {{"type", 0}, {"AppInfo", {{"path", kMissingLibrary}}}},
       kInitReply,
       ""},
      {"set library path again", {{"type", 33}, {"path", kLibraryA}}, kSetPathReply, "A"},
  };
  peer::Platform platform;
  for (const LibraryStep& step : kSteps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(platform.Control().WriteMessage(step.request));
    // Reading the reply first makes the look at the mappings come after the host has handled the
    // request. A wrong reply ends the test, as the later steps would then start from an unknown
    // state.
    ASSERT_EQ(platform.Control().ReadMessage(), step.reply);
    EXPECT_EQ(LoadedProbes(platform.Host().Pid()), step.loaded);
  }
  EXPECT_EQ(Describe(platform.Quit()), "exited with status 0");
}

// The counterpart of the step above in which the top-level path is ignored: here the host is fresh
// and no earlier path stands in its way.
TEST(HostControlTest, TopLevelPathIsTakenWhileNoPathIsSet) {
  peer::Platform platform;
  ASSERT_TRUE(platform.Control().WriteMessage(Message{{"type", 0}, {"path", kLibraryB}}));
  ASSERT_EQ(platform.Control().ReadMessage(), kInitReply);
  EXPECT_EQ(LoadedProbes(platform.Host().Pid()), "B");
  EXPECT_EQ(Describe(platform.Quit()), "exited with status 0");
}

TEST(HostControlTest, SigtermEndsTheProcessBySigterm) {
  peer::Platform platform;
  // The reply shows that start-up is over: RunHost installs its signal handlers before it
  // connects, so SIGTERM meets a host that has them.
  ASSERT_EQ(platform.Init("/nonexistent/extrun/component.so"), kInitReply);
  ASSERT_TRUE(platform.Host().Signal(SIGTERM));
  EXPECT_EQ(Describe(platform.Host().Wait()), "killed by signal " + std::to_string(SIGTERM));
}

// The platform stops reading: every reply the host writes then fails with EPIPE, which would
// end the process by SIGPIPE were it not ignored.
TEST(HostControlTest, ReplyToAPeerThatStoppedReadingDoesNotEndTheHost) {
  peer::Platform platform;
  // Only the receiving direction is shut, so the requests below still reach the host.
  ASSERT_EQ(::shutdown(platform.Control().Fd(), SHUT_RD), 0);
  ASSERT_TRUE(platform.Control().WriteMessage(Message{{"type", 0}}));
  // A second request that draws a reply: the host has to get past the first failed write to reach
  // it, and then the quit.
  ASSERT_TRUE(platform.Control().WriteMessage(Message{{"type", 35}}));
  EXPECT_EQ(Describe(platform.Quit()), "exited with status 0");
}

struct HostIdCase {
  const char* name;
  // A plain function pointer is enough, since the lambdas below capture nothing and get the
  // channel and id as arguments.
  std::vector<std::string> (*arguments)(const std::string& channel, std::uint64_t id);
};

TEST(HostStartTest, ReadsTheHostIdIntoTheSocketName) {
  const HostIdCase kCases[] = {
      {"digits followed by letters",
       [](const std::string& channel, std::uint64_t id) {
         // Reading stops at the first character that is not a digit, so the letters do not change
         // the id.
         return std::vector<std::string>{channel, std::to_string(id) + "abc"};
       }},
      {"white space and a plus sign",
       [](const std::string& channel, std::uint64_t id) {
         return std::vector<std::string>{channel, " \t+" + std::to_string(id)};
       }},
      {"minus wraps modulo 2^64",
       [](const std::string& channel, std::uint64_t id) {
         // The subtraction is unsigned and wraps: for an id of 5 it gives 18446744073709551611.
         // Negating that modulo 2^64 while reading gives 5 again.
         return std::vector<std::string>{channel, "-" + std::to_string(0 - id)};
       }},
      {"arguments after the second are ignored",
       [](const std::string& channel, std::uint64_t id) {
         return std::vector<std::string>{channel, std::to_string(id), "third", "x"};
       }},
  };
  for (const HostIdCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string channel = UniqueChannelName();
    const std::uint64_t id = peer::UniqueId();
    // Listens before the host starts, under the name made from the true id. The host can only
    // connect here if it read the same id from its arguments.
    peer::Listener listener(channel, id);
    peer::HostProcess host(c.arguments(channel, id));
    std::optional<peer::Connection> control = listener.Accept();
    // On failure the message tells how the host ended, or that it still runs, without waiting any
    // longer.
    ASSERT_TRUE(control) << Describe(host.Wait(peer::Duration::zero()));
    ASSERT_TRUE(control->WriteMessage(Message{{"type", 12}}));
    EXPECT_EQ(Describe(host.Wait()), "exited with status 0");
  }
}

std::string LinkTarget(const std::string& path) {
  char target[256] = {};
  // readlink adds no terminating null, so the string is built from the returned size. A target
  // longer than 255 bytes is cut, and a failure gives an empty string.
  const ssize_t size = ::readlink(path.c_str(), target, sizeof target - 1);
  return size < 0 ? std::string() : std::string(target, static_cast<std::size_t>(size));
}

TEST(HostStartTest, StandardInputAndOutputAreDevNull) {
  peer::Platform platform;
  // The host detaches its standard streams before it connects, so once a reply has come the
  // descriptors are in their final state.
  ASSERT_EQ(platform.Init(""), kInitReply);
  const std::string fds = "/proc/" + std::to_string(platform.Host().Pid()) + "/fd/";
  EXPECT_EQ(LinkTarget(fds + "0"), "/dev/null");
  EXPECT_EQ(LinkTarget(fds + "1"), "/dev/null");
  EXPECT_EQ(Describe(platform.Quit()), "exited with status 0");
}

// Started without standard error, the host puts /dev/null on descriptor 2 as well, so that no
// channel or trace file gets it and a stray write to standard error corrupts nothing.
TEST(HostStartTest, MissingStandardErrorIsTakenByDevNull) {
  if (std::getenv("EXTRUN_TEST_EMULATOR") != nullptr) {
    GTEST_SKIP() << "the emulator opens descriptors of its own before the host runs";
  }
  const std::string channel = UniqueChannelName();
  const std::uint64_t id = peer::UniqueId();
  peer::Listener listener(channel, id);
  // The shell takes the argument after the script as $0, here the host program, and the channel
  // and id as "$@". `2>&-` closes descriptor 2, and exec keeps the process id, so host.Pid() names
  // the host and not a shell.
  peer::HostProcess host(
      {"-c", "exec \"$0\" \"$@\" 2>&-", peer::DefaultHostProgram(), channel, std::to_string(id)},
      {.program = "/bin/sh"});
  std::optional<peer::Connection> control = listener.Accept();
  ASSERT_TRUE(control) << Describe(host.Wait(peer::Duration::zero()));
  ASSERT_TRUE(control->WriteMessage(Message{{"type", 0}}));
  ASSERT_EQ(control->ReadMessage(), kInitReply);
  EXPECT_EQ(LinkTarget("/proc/" + std::to_string(host.Pid()) + "/fd/2"), "/dev/null");
  ASSERT_TRUE(control->WriteMessage(Message{{"type", 12}}));
  EXPECT_EQ(Describe(host.Wait()), "exited with status 0");
}

// The "Max open files" row of /proc/<pid>/limits: soft and hard limit.
std::string OpenFileLimits(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    // Finding the text at position 0 tests for a prefix.
    if (line.rfind("Max open files", 0) != 0) continue;
    // sizeof counts the terminating null, so one is taken off: 15 - 1 skips the 14 characters of
    // the row's name.
    std::istringstream fields(line.substr(sizeof "Max open files" - 1));
    std::string soft;
    std::string hard;
    // Extraction skips the padding between the columns: a row with 1024 and 4096 returns "1024
    // 4096".
    fields >> soft >> hard;
    return soft + " " + hard;
  }
  return {};
}

TEST(HostStartTest, RaisesTheOpenFileLimitToTheHardLimit) {
  rlimit original = {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  // An unlimited value is also left out because the limits file shows it as a word, which would
  // not equal the number compared below.
  if (original.rlim_max < 64 || original.rlim_max == RLIM_INFINITY) {
    GTEST_SKIP() << "the hard limit leaves no room below it";
  }
  // The host inherits the lowered soft limit.
  rlimit lowered = {original.rlim_max / 2, original.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  // An optional lets the host start between the two setrlimit calls and still live after them.
  std::optional<peer::Platform> platform;
  platform.emplace();
  // Restored before the other checks, so that a failure there does not leave this process with the
  // lowered limit. The running host keeps the limits it has.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
  ASSERT_EQ(platform->Init(""), kInitReply);
  const std::string hard = std::to_string(original.rlim_max);
  // With a hard limit of 4096 the host started at 2048 and must now show "4096 4096"; left alone
  // it would show "2048 4096".
  EXPECT_EQ(OpenFileLimits(platform->Host().Pid()), hard + " " + hard);
  EXPECT_EQ(Describe(platform->Quit()), "exited with status 0");
}

}  // namespace
}  // namespace host
