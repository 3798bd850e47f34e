/*
 * Supplies both ends of the comparison link: FloorPeer on the benchmark's side and, in a second
 * process, RunFloorPeer with a FarEnd. The FloorPeer constructor listens on two channels, launches
 * the program with their names and accepts both connections. Commands then travel as frames whose
 * first body byte selects what FarEnd::Serve does, with the remaining fields written by Put and
 * read by Get at matching offsets. Events must be prepared before an events command, which sends
 * only stored frames. Closing the connections ends the far end's receive loop and with it the
 * process.
 */
#include "bench/floor_peer.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/event_messages.h"
#include "bench/sampling.h"
#include "orb/io/send_buffer.h"
#include "orb/io/unique_fd.h"
#include "peer/socket_address.h"
#include "peer/unique_id.h"

namespace bench {
namespace {

// Command bodies: an operation byte, then fields at fixed offsets, little-endian; the rest of
// the body is padding up to the size of the host message the command stands for.
constexpr std::uint8_t kEcho = 'E';
constexpr std::uint8_t kConnect = 'C';
constexpr std::uint8_t kPrepare = 'P';
constexpr std::uint8_t kEvents = 'V';

// One operation byte, eight of id, four of reply size and one of name length come first: 1 + 8 + 4
// + 1 = 14.
constexpr std::size_t kConnectNameOffset = 14;

// Lowest byte first: the value 500 in 4 bytes becomes 244, 1, 0, 0. at() throws when the field
// does not fit the body.
void Put(values::Bytes& body, std::size_t offset, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) body.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t Get(const values::Bytes& body, std::size_t offset, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{body.at(offset + i)} << (8 * i);
  return value;
}

values::Bytes ZeroFrame(std::size_t bodySize) { return Frame(values::Bytes(bodySize, 0)); }

// Connects as the host connects its channels. Throws BenchError.
orb::UniqueFd ConnectLikeHost(const std::string& channelName, std::uint64_t id) {
  orb::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int one = 1;
  if (!socket.Valid() || ::setsockopt(socket.Get(), SOL_SOCKET, SO_PASSCRED, &one, sizeof one)) {
    throw BenchError("floor peer: socket");
  }
  orb::EnlargeSendBuffer(socket.Get());
  const sockaddr_un address = peer::AbstractAddress(channelName, id);
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), peer::kAddressLength) !=
      0) {
    throw BenchError("floor peer: connect " + channelName);
  }
  return socket;
}

// The far end's state between commands.
class FarEnd {
 public:
  FarEnd(FrameSocket& commandSocket, FrameSocket& eventSocket, std::chrono::nanoseconds echoWork)
      : commands(commandSocket), events(eventSocket), echoWork(echoWork) {}

  // False, for an unknown operation or a failed send, makes RunFloorPeer exit with 1. The body
  // must not be empty; the caller checks that.
  bool Serve(const values::Bytes& body) {
    switch (body.at(0)) {
      case kEcho:
        Work(echoWork);
        return commands.Send(Reply(Get(body, 1, 4)));
      case kConnect:
        Connect(body);
        return true;
      case kPrepare:
        Prepare(static_cast<int>(Get(body, 1, 4)), static_cast<int>(Get(body, 5, 4)),
                Get(body, 9, 8));
        return commands.Send(Reply(1));
      case kEvents:
        WriteEvents();
        return commands.Send(Reply(Get(body, 1, 4)));
      default:
        return false;
    }
  }

 private:
  const values::Bytes& Reply(std::size_t bodySize) {
    // The frame is built again only when the size changes, so repeated commands of one size pay
    // for no allocation; the 4 is the length prefix.
    if (reply.size() != bodySize + 4) reply = ZeroFrame(bodySize);
    return reply;
  }

  void Connect(const values::Bytes& body) {
    const std::uint64_t id = Get(body, 1, 8);
    const std::size_t replySize = Get(body, 9, 4);
    const std::size_t nameSize = Get(body, 13, 1);
    const std::string name(
        body.begin() + kConnectNameOffset,
        body.begin() + static_cast<std::ptrdiff_t>(kConnectNameOffset + nameSize));
    orb::UniqueFd socket = ConnectLikeHost(name, id);
    // The closure owns the socket and the frame, because the detached thread outlives this call.
    // Connecting happens before, on the serving thread, where RunFloorPeer catches a failure.
    std::thread([socket = std::move(socket), frame = ZeroFrame(replySize)]() {
      FrameSocket(socket.Get()).Send(frame);
    }).detach();
  }

  void Prepare(int threads, int eachCount, std::uint64_t clsId) {
    frames.assign(static_cast<std::size_t>(threads), {});
    for (int i = 0; i < threads; ++i) {
      for (int j = 0; j < eachCount; ++j)
        frames[i].push_back(MessageFrame(EventMessage(clsId, i, j)));
    }
  }

  // Writes the prepared frames as the host writes events: a thread per source, one frame per
  // send, one lock around each.
  void WriteEvents() {
    std::mutex writeLock;
    std::mutex startLock;
    std::condition_variable startSignal;
    std::size_t ready = 0;
    bool started = false;
    std::vector<std::thread> threads;
    for (const std::vector<values::Bytes>& own : frames) {
      threads.emplace_back([&, &own = own] {
        {
          std::unique_lock<std::mutex> hold(startLock);
          ++ready;
          startSignal.notify_all();
          startSignal.wait(hold, [&] { return started; });
        }
        for (const values::Bytes& frame : own) {
          // Send may need several calls for one frame; the lock keeps another thread's bytes from
          // landing in between.
          const std::lock_guard<std::mutex> hold(writeLock);
          events.Send(frame);
        }
      });
    }
    {
      std::unique_lock<std::mutex> hold(startLock);
      // Waiting releases startLock so the threads can count themselves in; only when all, say 8 of
      // 8, are ready does started let them go. With nothing prepared, 0 equals 0 and it passes at
      // once.
      startSignal.wait(hold, [&] { return ready == frames.size(); });
      started = true;
      startSignal.notify_all();
    }
    // The threads use locals of this call, and Serve answers only after it returns, so the answer
    // follows the last send.
    for (std::thread& thread : threads) thread.join();
  }

  // Keeps the CPU busy for `time`, as a far end that does something with a request would.
  static void Work(std::chrono::nanoseconds time) {
    if (time.count() <= 0) return;
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
    }
  }

  FrameSocket& commands;
  FrameSocket& events;
  std::chrono::nanoseconds echoWork;
  values::Bytes reply;
  std::vector<std::vector<values::Bytes>> frames;
};

// The body without its length prefix, zero padded and never shorter than its fields: kPrepare asks
// for 0 bytes and gets 1 + 4 + 4 + 8 = 17.
values::Bytes CommandFrame(std::uint8_t operation, std::size_t requestSize, std::size_t fieldsEnd) {
  values::Bytes body(std::max(requestSize, fieldsEnd), 0);
  body[0] = operation;
  return body;
}

}  // namespace

// Returns 2 for too few arguments, 0 when no further command comes, be it the closed channel or
// the socket timeout, and 1 for a bad command or an exception.
int RunFloorPeer(int argumentCount, char** arguments) {
  if (argumentCount < 5) return 2;
  try {
    const std::uint64_t id = std::stoull(arguments[0]);
    const orb::UniqueFd commandFd = ConnectLikeHost(arguments[1], id);
    const orb::UniqueFd eventFd = ConnectLikeHost(arguments[2], id);
    FrameSocket commands(commandFd.Get());
    commands.SpinBeforeReceive(std::chrono::microseconds(std::stoll(arguments[3])));
    FrameSocket events(eventFd.Get());
    FarEnd farEnd(commands, events, std::chrono::nanoseconds(std::stoll(arguments[4])));
    values::Bytes body;
    while (commands.Receive(body)) {
      if (body.empty() || !farEnd.Serve(body)) return 1;
    }
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

// Relies on the members' declaration order: id and both listeners exist before process starts the
// program that connects to them.
FloorPeer::FloorPeer(const std::string& program, std::chrono::microseconds spin,
                     std::chrono::nanoseconds echoWork)
    : id(peer::UniqueId()),
      commandListener("floorcmd", id),
      eventListener("floorev", id),
      process({kFloorPeerArgument, std::to_string(id), "floorcmd", "floorev",
               std::to_string(spin.count()), std::to_string(echoWork.count())},
              peer::LaunchOptions{.program = program}) {
  commandConnection = commandListener.Accept();
  eventConnection = eventListener.Accept();
  if (!commandConnection || !eventConnection) throw BenchError("the floor peer did not connect");
  commands = std::make_unique<FrameSocket>(commandConnection->Fd());
  events = std::make_unique<FrameSocket>(eventConnection->Fd());
}

FloorPeer::~FloorPeer() {
  // Closing first lets the far end see the end of its stream and leave its loop; waiting first
  // could just use up the two seconds.
  commandConnection->Close();
  eventConnection->Close();
  process.Wait(std::chrono::seconds(2));
}

values::Bytes FloorPeer::EchoCommand(std::size_t requestSize, std::size_t replySize) {
  values::Bytes body = CommandFrame(kEcho, requestSize, 5);
  Put(body, 1, replySize, 4);
  return Frame(body);
}

values::Bytes FloorPeer::ConnectCommand(std::size_t requestSize, std::uint64_t id,
                                        const std::string& channelName, std::size_t replySize) {
  values::Bytes body = CommandFrame(kConnect, requestSize, kConnectNameOffset + channelName.size());
  Put(body, 1, id, 8);
  Put(body, 9, replySize, 4);
  Put(body, 13, channelName.size(), 1);
  std::copy(channelName.begin(), channelName.end(), body.begin() + kConnectNameOffset);
  return Frame(body);
}

void FloorPeer::PrepareEvents(int threads, int eachCount, std::uint64_t clsId) {
  values::Bytes body = CommandFrame(kPrepare, 0, 17);
  Put(body, 1, static_cast<std::uint64_t>(threads), 4);
  Put(body, 5, static_cast<std::uint64_t>(eachCount), 4);
  Put(body, 9, clsId, 8);
  values::Bytes ack;
  if (!commands->Send(Frame(body)) || !commands->Receive(ack)) {
    throw BenchError("the floor peer did not prepare its events");
  }
}

values::Bytes FloorPeer::EventsCommand(std::size_t requestSize, std::size_t replySize) {
  values::Bytes body = CommandFrame(kEvents, requestSize, 5);
  Put(body, 1, replySize, 4);
  return Frame(body);
}

}  // namespace bench
