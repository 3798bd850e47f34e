/*
 * Echoes calls as JSON text lines between a client in this process and a server process that hands
 * each request's "params" back as the "result". Both ends frame their messages with LineSocket,
 * which blocks until a whole line has gone out or come in. The client has one request outstanding
 * at a time and matches the reply by id. Closing the client's socket ends the server's receive
 * loop, and with it the server.
 */
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "bench/peers/server_process.h"
#include "bench/peers/systems.h"
#include "orb/io/unique_fd.h"

namespace bench::peers {
namespace {

using Json = nlohmann::json;

// Newline-delimited messages on a stream socket it owns.
class LineSocket {
 public:
  explicit LineSocket(orb::UniqueFd socket) : fd(std::move(socket)) {}

  // Sends `message` as one line; false when not all of it went out.
  bool Send(const Json& message) {
    // dump() without an indent writes no line breaks and escapes those inside strings, so the '\n'
    // added here is the only one in the line and can mark its end.
    output = message.dump();
    output += '\n';
    std::size_t sent = 0;
    while (sent < output.size()) {
      // A stream socket may take only part of a large line, hence the loop. MSG_NOSIGNAL turns a
      // closed far end into an error return instead of a SIGPIPE that would kill the process.
      const ssize_t n = send(fd.Get(), output.data() + sent, output.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Receives and parses the next line; false at the end of the stream or on an error. Throws
  // Json::parse_error for a line that is not JSON.
  bool Receive(Json& message) {
    std::size_t newline = input.find('\n');
    std::size_t scanned = 0;
    while (newline == std::string::npos) {
      // Only the newly received bytes are searched for the newline. The base64 of a 16 MiB byte
      // string is 22369624 characters, at least 86 chunks, and searching from the start after each
      // one would cost time quadratic in the length.
      scanned = input.size();
      constexpr std::size_t kChunk = 256 * 1024;
      input.resize(scanned + kChunk);
      const ssize_t n = recv(fd.Get(), input.data() + scanned, kChunk, 0);
      // Cuts the buffer back to what really arrived, so that the unused rest of the chunk is never
      // taken for input.
      input.resize(scanned + (n > 0 ? static_cast<std::size_t>(n) : 0));
      if (n <= 0) return false;
      newline = input.find('\n', scanned);
    }
    message = Json::parse(input.data(), input.data() + newline);
    // Bytes after the newline belong to the next message and stay for the next call, which looks
    // through `input` before it receives.
    input.erase(0, newline + 1);
    return true;
  }

 private:
  orb::UniqueFd fd;
  std::string output;
  std::string input;
};

sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path exactly as long as sun_path is refused too, since the copy below includes the
  // terminating null.
  if (path.size() >= sizeof address.sun_path) throw BenchError("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

orb::UniqueFd StreamSocket() {
  orb::UniqueFd socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socketFd.Valid()) throw BenchError("no socket for JSON-RPC");
  return socketFd;
}

// Standard base64 with padding.
std::string Base64(const values::Bytes& data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t word = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(word >> shift) & 63];
  }
  // One or two bytes are left over; the missing ones count as zero bits and '=' fills the group to
  // four characters. The single byte 0xFF gives word 0xFF0000, indexes 63 and 48, and so "/w==";
  // the bytes 1, 2 give "AQI=".
  if (i < data.size()) {
    const bool two = i + 1 < data.size();
    const std::uint32_t word = (data[i] << 16) | (two ? data[i + 1] << 8 : 0);
    text += kAlphabet[(word >> 18) & 63];
    text += kAlphabet[(word >> 12) & 63];
    text += two ? kAlphabet[(word >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

class JsonRpcClient {
 public:
  explicit JsonRpcClient(const std::string& path) : connection(Connect(path)) {}

  static orb::UniqueFd Connect(const std::string& path) {
    orb::UniqueFd socketFd = StreamSocket();
    const sockaddr_un address = Address(path);
    if (connect(socketFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw BenchError("JSON-RPC did not connect to " + path);
    }
    return socketFd;
  }

  // Sends {"jsonrpc": "2.0", "id": n, "method": "echo", "params": params} and answers the
  // reply's "result"; throws BenchError when no reply comes or its id is not the request's.
  Json Echo(Json params) {
    const std::int64_t id = ++lastId;
    const Json request{
        {"jsonrpc", "2.0"}, {"id", id}, {"method", "echo"}, {"params", std::move(params)}};
    Json reply;
    // The order matters: `reply` is looked at only after Receive has filled it. A reply object
    // without an "id" yields null there, which equals no number, so it is refused as well.
    if (!connection.Send(request) || !connection.Receive(reply) || reply["id"] != id ||
        !reply.contains("result")) {
      throw BenchError("JSON-RPC did not answer");
    }
    return std::move(reply["result"]);
  }

 private:
  LineSocket connection;
  std::int64_t lastId = 0;
};

// `server` is declared before `client` because the client connects in its constructor and needs
// the server started by then. Destruction runs the other way round, closing the connection first.
class JsonRpcPeer final : public EchoPeer {
 public:
  JsonRpcPeer(const std::string& program, const std::string& path)
      : server(program, {kServeArgument, "json", path}), client(path) {}

  pid_t Pid() override { return server.Pid(); }
  Task SmallEcho() override;
  Task BytesEcho(const values::Bytes& data) override;

 private:
  ServerProcess server;
  JsonRpcClient client;
};

Task JsonRpcPeer::SmallEcho() {
  return CheckedOnce([this](bool) {
    const Json result = client.Echo(Json::array({kSmallNumber, kSmallText}));
    if (result != Json::array({kSmallNumber, kSmallText})) {
      throw BenchError("JSON-RPC did not echo the small call");
    }
  });
}

Task JsonRpcPeer::BytesEcho(const values::Bytes& data) {
  // Encoded once, as the host's frame is: the timed part is the JSON-RPC call itself.
  auto text = std::make_shared<const std::string>(Base64(data));
  // The task shares ownership of `text` and does not need `data` after this call. Shape and length
  // are compared on every run, the characters only when `check` is set.
  return CheckedOnce([this, text](bool check) {
    const Json result = client.Echo(Json::array({*text}));
    if (!result.is_array() || result.size() != 1 || !result[0].is_string() ||
        result[0].get_ref<const std::string&>().size() != text->size() ||
        (check && result[0].get_ref<const std::string&>() != *text)) {
      throw BenchError("JSON-RPC did not echo the byte string");
    }
  });
}

}  // namespace

int ServeJsonRpc(const std::string& path) {
  orb::UniqueFd listener = StreamSocket();
  const sockaddr_un address = Address(path);
  if (bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.Get(), 1) != 0) {
    return 1;
  }
  // Printed only once the socket listens, so whoever waits for this line can connect at once. The
  // flush is needed because stdout is buffered when it is not a terminal.
  std::fputs(kReadyLine, stdout);
  std::fflush(stdout);
  LineSocket connection(orb::UniqueFd(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC)));
  // One connection is all this server takes; with the listener closed, later connection attempts
  // are refused.
  listener.Reset();
  Json request;
  while (connection.Receive(request)) {
    const Json reply{
        {"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", std::move(request["params"])}};
    if (!connection.Send(reply)) break;
  }
  return 0;
}

std::unique_ptr<EchoPeer> StartJsonRpc(const std::string& program, const std::string& path) {
  return std::make_unique<JsonRpcPeer>(program, path);
}

}  // namespace bench::peers
