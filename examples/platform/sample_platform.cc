// A whole platform session with the sample component: start extrun, load the library, list its
// classes, create objects, read their descriptions, call methods, read and write a property,
// answer the component's call-backs, receive events, end the objects and quit.
//
// Usage: sample_platform LIBRARY    (the path of libsample_component.so)
// Prints what it does and exits 0 when every answer is the expected one, 1 otherwise.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "peer/session.h"

namespace {

using values::Message;

int failures = 0;

// Prints `what` with `got`, and counts a failure when `got` is not `expected`.
void Expect(const std::string& what, const Message& got, const Message& expected) {
  const bool ok = got == expected;
  std::cout << (ok ? "ok    " : "FAIL  ") << what << ": " << got.dump();
  if (!ok) std::cout << " (expected " << expected.dump() << ")";
  std::cout << "\n";
  if (!ok) ++failures;
}

// The platform's answers to the component's call-backs: an error report (60) is printed and
// acknowledged; every other call-back gets the agreeing default answer.
std::optional<Message> AnswerCallback(const Message& callback) {
  std::cout << "      call-back " << callback.dump() << "\n";
  return peer::DefaultAnswer(callback);
}

void Run(const std::string& library) {
  peer::PlatformOptions options;
  // $EXTRUN_HOST, when set, names the host to start instead of the installed one.
  const char* chosen = std::getenv("EXTRUN_HOST");
  options.launch.program = chosen != nullptr && *chosen != '\0' ? chosen : EXTRUN_HOST_PROGRAM;
  peer::Platform platform(options);

  std::optional<Message> init = platform.Init(library);
  Expect("init", init ? (*init)["result"] : Message(), true);
  std::optional<Message> classes = platform.ListClasses();
  if (!classes) throw peer::SessionError("no class list");
  Expect("classes", peer::ClassNames(*classes), Message::array({"Greeter", "Counter"}));

  peer::HostedObject greeter(platform, "Greeter", AnswerCallback);
  const Message& info = greeter.Description()["AddnInfo"];
  Expect("Greeter's extension", info["registerExtension"], "Greeter");
  Expect("describe repeats it", greeter.Describe()["AddnInfo"] == info, true);

  const std::int32_t greet = greeter.MethodNumber("Greet");
  Expect("Greet(\"Ann\")", greeter.Call(greet, Message::array({"Ann"}))["retVal"], "Hello, Ann!");
  const std::int32_t greeting = greeter.PropertyNumber("Greeting");
  Expect("set Greeting", greeter.Set(greeting, "Hi")["result"], true);
  Expect("get Greeting", greeter.Get(greeting)["value"], "Hi");
  Expect("Greet(\"Bo\", \"?\")", greeter.Call(greet, Message::array({"Bo", "?"}))["retVal"],
         "Hi, Bo?");
  // A number where a name belongs: the component reports the error through a call-back (60),
  // which AnswerCallback answers, and fails the call.
  Expect("Greet(42)", greeter.Call(greet, Message::array({42}))["result"], false);
  greeter.Close();

  peer::HostedObject counter(platform, "Counter", AnswerCallback);
  Expect("Add(5)", counter.Call(counter.MethodNumber("Add"), Message::array({5}))["retVal"], 5);
  Expect("StartTicker(2, 10)",
         counter.Call(counter.MethodNumber("StartTicker"), Message::array({2, 10}))["result"],
         true);
  for (const char* tick : {"1", "2"}) {
    std::optional<Message> event = counter.NextEvent();
    Expect("event", event ? (*event)["params"] : Message(),
           Message::array({"Counter", "Tick", tick}));
  }
  counter.Close();

  const peer::ExitInfo ending = platform.Quit();
  Expect("host exit status", ending.exited ? Message(ending.status) : Message(), 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: sample_platform LIBRARY\n";
    return 2;
  }
  try {
    Run(argv[1]);
  } catch (const std::exception& error) {
    std::cout << "FAIL  " << error.what() << "\n";
    return 1;
  }
  std::cout << (failures == 0 ? "all answers as expected\n" : "some answers were wrong\n");
  return failures == 0 ? 0 : 1;
}
