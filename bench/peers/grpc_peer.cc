/*
 * Measures gRPC echoes over a unix socket, using the blocking stub on the client's side. ServeGrpc
 * runs in the server process and answers through EchoService; GrpcPeer starts that process,
 * connects and hands out the timed tasks. Both ends lift the message size limits, which the large
 * byte strings need. The tasks call through the peer's stub, so the peer must outlive them.
 */
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/frame_socket.h"
#include "bench/peers/server_process.h"
#include "bench/peers/systems.h"
#include "echo.grpc.pb.h"

namespace bench::peers {
namespace {

// Both methods copy the request into the reply, so a byte string is copied once here in addition
// to gRPC's own handling.
class EchoService final : public extrun_peers::Echo::Service {
  grpc::Status EchoSmall(grpc::ServerContext*, const extrun_peers::Small* request,
                         extrun_peers::Small* reply) override {
    *reply = *request;
    return grpc::Status::OK;
  }
  grpc::Status EchoBytes(grpc::ServerContext*, const extrun_peers::Blob* request,
                         extrun_peers::Blob* reply) override {
    *reply = *request;
    return grpc::Status::OK;
  }
};

std::string Address(const std::string& path) { return "unix:" + path; }

std::shared_ptr<grpc::Channel> Connect(const std::string& path) {
  grpc::ChannelArguments arguments;
  // -1 means no limit. The echo returns as much as was sent, so the client's receiving side needs
  // this as well as the server's.
  arguments.SetMaxReceiveMessageSize(-1);
  arguments.SetMaxSendMessageSize(-1);
  std::shared_ptr<grpc::Channel> channel =
      grpc::CreateCustomChannel(Address(path), grpc::InsecureChannelCredentials(), arguments);
  // A channel connects lazily; waiting here keeps the connection setup out of the first call and
  // reports a failure before anything is measured.
  if (!channel->WaitForConnected(std::chrono::system_clock::now() + kSocketTimeout)) {
    throw BenchError("gRPC did not connect to " + path);
  }
  return channel;
}

class GrpcPeer final : public EchoPeer {
 public:
  // The declaration order of the members matters: the server process starts first, then the
  // channel connects to it, then the stub is made on that channel. Destruction runs the other way.
  GrpcPeer(const std::string& program, const std::string& path)
      : server(program, {kServeArgument, "grpc", path}),
        channel(Connect(path)),
        stub(extrun_peers::Echo::NewStub(channel)) {}

  pid_t Pid() override { return server.Pid(); }
  Task SmallEcho() override;
  Task BytesEcho(const values::Bytes& data) override;

 private:
  ServerProcess server;
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<extrun_peers::Echo::Stub> stub;
};

Task GrpcPeer::SmallEcho() {
  auto call = [this](bool) {
    // A ClientContext serves a single call, so a new one is made each time and its cost is part of
    // the measurement.
    grpc::ClientContext context;
    extrun_peers::Small request;
    request.set_number(kSmallNumber);
    request.set_text(kSmallText);
    extrun_peers::Small reply;
    const grpc::Status status = stub->EchoSmall(&context, request, &reply);
    if (!status.ok() || reply.number() != kSmallNumber || reply.text() != kSmallText) {
      throw BenchError("gRPC did not echo the small call: " + status.error_message());
    }
  };
  return CheckedOnce(call);
}

Task GrpcPeer::BytesEcho(const values::Bytes& data) {
  auto call = [this, &data](bool check) {
    grpc::ClientContext context;
    extrun_peers::Blob request;
    // Copies the data into the request within the timed span, on every call.
    request.set_data(data.data(), data.size());
    extrun_peers::Blob reply;
    const grpc::Status status = stub->EchoBytes(&context, request, &reply);
    // The status comes first, since the reply means nothing after a failed call. The contents are
    // compared on the untimed first call alone.
    if (!status.ok() || reply.data().size() != data.size() ||
        (check && std::memcmp(reply.data().data(), data.data(), data.size()) != 0)) {
      throw BenchError("gRPC did not echo the byte string: " + status.error_message());
    }
  };
  return CheckedOnce(call);
}

}  // namespace

int ServeGrpc(const std::string& path) {
  EchoService service;
  grpc::ServerBuilder builder;
  builder.AddListeningPort(Address(path), grpc::InsecureServerCredentials());
  builder.RegisterService(&service);
  // The default limit is 4 MiB a message.
  builder.SetMaxReceiveMessageSize(-1);
  builder.SetMaxSendMessageSize(-1);
  const std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  // BuildAndStart gives null when the server cannot start, and the process then ends without
  // printing the ready line.
  if (!server) return 1;
  std::fputs(kReadyLine, stdout);
  std::fflush(stdout);
  // Blocks until the server is shut down. The service is declared before the server and so
  // outlives it, as the server keeps a plain pointer to it.
  server->Wait();
  return 0;
}

std::unique_ptr<EchoPeer> StartGrpc(const std::string& program, const std::string& path) {
  return std::make_unique<GrpcPeer>(program, path);
}

}  // namespace bench::peers
