// The component's call-backs: the messages the owner receives, the answers the component gets,
// and the boundary that keeps host exceptions out of the component's frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "adapter/adapter_native.h"
#include "adapter/adapter_test_support.h"
#include "components/component_log.h"
#include "components/full_component.h"
#include "transport/process_values.h"
#include "values/lib_exception.h"
#include "values/message.h"

namespace adapter {
namespace {

namespace callbacks = testcomp::callbacks_class;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using values::Message;
using Lines = std::vector<std::string>;

// FakeOwner stamps this number on each message it records and CallbackMessage puts it into each
// expected one, so whole messages can be compared with ==.
constexpr std::uint64_t kObjectId = 7;

// Elements are appended one by one in argument order, each converted to a Message on its own.
// Array("Name", Message::object()) is therefore a two-element array whose second element is an
// empty object.
template <typename... Elements>
Message Array(const Elements&... elements) {
  Message array = Message::array();
  (array.push_back(Message(elements)), ...);
  return array;
}

// Without `params` the key is left out altogether, not sent as an empty array. CallbackMessage(72)
// holds just cls_id and type, so a call-back that added params would compare unequal.
Message CallbackMessage(int type, std::optional<Message> params = std::nullopt) {
  Message message = {{"cls_id", kObjectId}, {"type", type}};
  if (params) message["params"] = *params;
  return message;
}

// What the platform would do: records what is sent and answers from a script.
class FakeOwner final : public IAdapterOwner {
 public:
  // A scripted answer to one read: a message, no reply, or a broken read.
  struct Reply {
    // Empty together with `throws` false means that the read returns 0 and the caller's message
    // stays as it was.
    std::optional<Message> message;
    // Looked at before `message`, so a reply with this flag throws whatever else it holds.
    bool throws = false;
  };
  static Reply Answer(Message message) { return {std::move(message), false}; }
  static Reply NoReply() { return {std::nullopt, false}; }
  static Reply Broken() { return {std::nullopt, true}; }

  bool HasObjectChannel() const override { return objectChannel; }
  // Records the message after adding type and cls_id, the form CallbackMessage builds.
  // `objectChannel` is not consulted here: a message sent although the channel is gone would still
  // show up in `sent` and fail the comparison.
  std::uint32_t SendObjectMessage(Message message, std::int32_t type) override {
    message["type"] = type;
    message["cls_id"] = kObjectId;
    sent.push_back(std::move(message));
    return 10;
  }
  // Takes the next scripted reply. An empty script behaves like NoReply: 0 is returned and
  // `message` is left alone.
  std::uint32_t ReadObjectChannel(Message& message) override {
    // Counted before the script is looked at, so an attempt to read shows even when nothing was
    // queued.
    ++reads;
    if (replies.empty()) return 0;
    // Moved out and popped before it is acted on: pop_front destroys the element, and a reply that
    // throws must be used up like the others.
    Reply reply = std::move(replies.front());
    replies.pop_front();
    if (reply.throws) throw values::SerializationError("Broken frame");
    if (!reply.message) return 0;
    message = std::move(*reply.message);
    return 10;
  }
  // The event is recorded before the answer is chosen, so with `callbackChannel` false the caller
  // gets 0 and the event is still in `events`. The lock is needed because components post from
  // several threads at once.
  std::uint32_t SendCallbackMessage(const Message& params, int type) override {
    std::lock_guard<std::mutex> guard(eventLock);
    events.push_back({params, type});
    return callbackChannel ? 10 : 0;
  }
  std::int64_t EventQueueDepth() const override { return depth; }
  void SetEventQueueDepth(std::int64_t newDepth) override { depth = newDepth; }
  void ReportComponentFault(const std::string& fault) override {
    std::lock_guard<std::mutex> guard(eventLock);
    faults.push_back(fault);
  }

  bool objectChannel = true;
  bool callbackChannel = true;
  // Stands for the depth the owner remembers. It is separate from the `len` a reply carries, which
  // lets a test tell which of the two GetEventQueueDepth answered.
  std::int64_t depth = 0;
  // Not covered by `eventLock`, and neither are `replies`, `reads` and `depth`: they belong to the
  // object thread. A call-back that reached them from another thread would be a data race.
  std::vector<Message> sent;
  std::deque<Reply> replies;
  int reads = 0;
  // Guards `events` and `faults`, the two lists that threads other than the object thread append
  // to.
  std::mutex eventLock;
  std::vector<std::pair<Message, int>> events;
  std::vector<std::string> faults;
};

// The adapter as the component sees it, driven directly.
class CallbackTest : public ::testing::Test {
 protected:
  // The test thread stands for the object thread inside a call into the component.
  void SetUp() override {
    native->SetOwner(&owner);
    // Opened after the owner is set and held for the whole test. It marks the current thread as
    // the one inside the component, without which the object-channel call-backs would be refused.
    inCall.emplace(*native);
  }
  void TearDown() override { inCall.reset(); }

  component::IAddInDefBaseEx& Host() { return *native; }
  // Goes through LookupInterface as a component would. The cast from the interface base back to
  // IMsgBoxN is valid because the lookup for this kind answers that very subobject.
  component::IMsgBoxN& MsgBox() {
    return *static_cast<component::IMsgBoxN*>(Host().LookupInterface(component::kInterfaceMsgBox));
  }
  void Reply(Message message) { owner.replies.push_back(FakeOwner::Answer(std::move(message))); }

  // Order matters: members are destroyed in reverse, so the adapter goes before the owner it
  // points to, and `inCall`, which refers to the adapter, goes before both.
  FakeOwner owner;
  NativePtr native = NewNative();
  std::optional<AdapterNative::InCall> inCall;
};

TEST_F(CallbackTest, MessagesWithoutParams) {
  Host().ClearEventQueue();
  Host().ClearStatusText();
  EXPECT_THAT(owner.sent, ElementsAre(CallbackMessage(72), CallbackMessage(74)));
  // No read at all: these two call-backs have no answer to wait for.
  EXPECT_EQ(owner.reads, 0);
}

TEST_F(CallbackTest, ReportErrorNarrowsTheScode) {
  struct Case {
    long scode;
    int sent;
  };
  // The scode is cut to its low 32 bits and read as signed. 4294967295 is 2^32 - 1, all ones, and
  // becomes -1; 4294967301 is 2^32 + 5 and becomes 5; -2 fits and stays -2.
  for (const Case c : {Case{4294967295L, -1}, Case{4294967301L, 5}, Case{-2, -2}}) {
    SCOPED_TRACE(c.scode);
    owner.sent.clear();
    Reply({{"result", true}});
    EXPECT_TRUE(Host().ReportError(65535, u"Quelle", u"Grüße 😀", c.scode));
    EXPECT_THAT(owner.sent,
                ElementsAre(CallbackMessage(60, Array(65535, "Quelle", "Grüße 😀", c.sent))));
  }
  // The script is empty by now, so the read brings no reply and the answer is false. The message
  // still went out, with both null texts sent as "".
  EXPECT_FALSE(Host().ReportError(1, nullptr, nullptr, 0));
  EXPECT_EQ(owner.sent.back(), CallbackMessage(60, Array(1, "", "", 0)));
}

TEST_F(CallbackTest, ResultRules) {
  struct Case {
    const char* name;
    std::optional<Message> reply;
    bool answer;
  };
  // Booleans and integers are both accepted as `result`, and an integer counts as true when it is
  // not 0, so 5u answers true. No reply is an ordinary false here, not a failure that is kept, or
  // the rows after it could not pass.
  const Case cases[] = {
      {"true", Message{{"result", true}}, true},
      {"false", Message{{"result", false}}, false},
      {"integer 1", Message{{"result", 1}}, true},
      {"integer 0", Message{{"result", 0}}, false},
      {"unsigned", Message{{"result", 5u}}, true},
      {"other members ignored", Message{{"result", true}, {"type", 99}}, true},
      {"no reply", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty table entry is queued as an explicit NoReply, so each row uses up exactly one
    // scripted reply.
    owner.replies.push_back(c.reply ? FakeOwner::Answer(*c.reply) : FakeOwner::NoReply());
    EXPECT_EQ(Host().SetProfileName(u"Profil"), c.answer);
    EXPECT_EQ(owner.sent.back(), CallbackMessage(66, Array("Profil")));
  }
}

TEST_F(CallbackTest, ReadValueConvertsTheValueWhateverTheResult) {
  // `result` decides just the boolean answer: the value 5 is converted into the record even though
  // the result is false, and `error` is reset from 99 to 0.
  Reply({{"result", false}, {"value", 5}});
  component::Variant value;
  std::memset(&value, 0, sizeof(value));
  long error = 99;
  EXPECT_FALSE(Host().ReadValue(u"Name", &value, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(value.type, component::kTypeInt32);
  EXPECT_EQ(value.int32Value, 5);
  EXPECT_THAT(owner.sent, ElementsAre(CallbackMessage(62, Array("Name", Message::object()))));

  Reply({{"result", true}, {"value", "Wert"}});
  EXPECT_TRUE(Host().ReadValue(u"Name", &value, &error));
  ASSERT_EQ(value.type, component::kTypeText);
  // Built from pointer and count, so the count must be the number of UTF-16 units without a
  // terminator: 4 for "Wert".
  EXPECT_EQ(std::u16string(value.buffer.text, value.buffer.count), u"Wert");
  // The buffer is the component's now.
  std::free(value.buffer.pointer);

  // Without a reply the record becomes the empty value.
  owner.objectChannel = false;
  // Set to 99 again so that the 0 expected below must come from this call and not from the one
  // before.
  error = 99;
  EXPECT_FALSE(Host().ReadValue(u"Name", &value, &error));
  EXPECT_EQ(value.type, component::kTypeEmpty);
  EXPECT_EQ(error, 0);
}

// True means that the message was sent, since no reply is read. When the object channel is gone
// nothing can be sent and the answer turns false.
TEST_F(CallbackTest, WriteValueSendsWithoutWaiting) {
  component::Variant value;
  std::memset(&value, 0, sizeof(value));
  value.type = component::kTypeBool;
  value.boolValue = 1;
  EXPECT_TRUE(Host().WriteValue(u"Name", &value));
  EXPECT_THAT(owner.sent, ElementsAre(CallbackMessage(64, Array("Name", true))));
  EXPECT_EQ(owner.reads, 0);

  owner.objectChannel = false;
  EXPECT_FALSE(Host().WriteValue(u"Name", &value));
  EXPECT_EQ(owner.sent.size(), 1u);
}

TEST_F(CallbackTest, SetEventQueueDepthIsKeptWhateverTheAnswer) {
  // The owner's depth becomes 10 although the platform answered false; the caller learns of the
  // refusal through the return value alone.
  Reply({{"result", false}});
  EXPECT_FALSE(Host().SetEventQueueDepth(10));
  EXPECT_EQ(owner.depth, 10);
  EXPECT_THAT(owner.sent, ElementsAre(CallbackMessage(68, Array(10))));

  owner.objectChannel = false;
  // With no object channel the depth is just stored with the owner, and that counts as success.
  // 1LL << 40 comes through whole, so the depth is not narrowed to 32 bits as the scode of
  // ReportError is.
  EXPECT_TRUE(Host().SetEventQueueDepth(1LL << 40));
  EXPECT_EQ(owner.depth, 1LL << 40);
  EXPECT_EQ(owner.sent.size(), 1u);
}

TEST_F(CallbackTest, GetEventQueueDepthReadsLen) {
  struct Case {
    const char* name;
    std::optional<Message> reply;
    long answer;
  };
  // `len` counts only when `result` is true: the second row carries 7 and answers 0. It is
  // converted more freely than `result`: the text "12" gives 12, 3.9 is cut to 3, and 2^40 is kept
  // whole.
  const Case cases[] = {
      {"result 1 and len", Message{{"result", 1}, {"len", 7}}, 7},
      {"result false", Message{{"result", false}, {"len", 7}}, 0},
      {"len as text", Message{{"result", true}, {"len", "12"}}, 12},
      {"len as floating number", Message{{"result", true}, {"len", 3.9}}, 3},
      {"len beyond 32 bits", Message{{"result", true}, {"len", 1LL << 40}}, 1L << 40},
      {"no reply", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner.replies.push_back(c.reply ? FakeOwner::Answer(*c.reply) : FakeOwner::NoReply());
    EXPECT_EQ(Host().GetEventQueueDepth(), c.answer);
    EXPECT_EQ(owner.sent.back(), CallbackMessage(70));
  }
  // Without the object channel the answer comes from the depth the owner holds, and no message
  // goes out.
  owner.depth = 33;
  owner.objectChannel = false;
  const std::size_t sent = owner.sent.size();
  EXPECT_EQ(Host().GetEventQueueDepth(), 33);
  EXPECT_EQ(owner.sent.size(), sent);
}

TEST_F(CallbackTest, StatusTextIsAnsweredTrueWithoutWaiting) {
  EXPECT_TRUE(Host().ShowStatusText(u"Bereit"));
  EXPECT_THAT(owner.sent, ElementsAre(CallbackMessage(73, Array("Bereit"))));
  EXPECT_EQ(owner.reads, 0);
}

TEST_F(CallbackTest, MessageBoxes) {
  Reply({{"result", true}});
  EXPECT_TRUE(MsgBox().ShowAlert(u"Achtung"));

  component::Variant answer;
  std::memset(&answer, 0, sizeof(answer));
  // Preset to an integer so that a change of type is visible. A refused question leaves the type
  // as int32; a confirmed one turns the record into a boolean holding 1.
  answer.type = component::kTypeInt32;
  answer.int32Value = -1;
  Reply({{"result", 0}});
  EXPECT_FALSE(MsgBox().AskConfirmation(u"Sicher?", &answer));
  EXPECT_EQ(answer.type, component::kTypeInt32);
  Reply({{"result", true}});
  EXPECT_TRUE(MsgBox().AskConfirmation(u"Sicher?", &answer));
  EXPECT_EQ(answer.type, component::kTypeBool);
  EXPECT_EQ(answer.boolValue, 1);
  EXPECT_THAT(owner.sent, ElementsAre(CallbackMessage(75, Array("Achtung")),
                                      CallbackMessage(77, Array("Sicher?")),
                                      CallbackMessage(77, Array("Sicher?"))));
}

TEST_F(CallbackTest, PostEventGoesToTheCallbackChannel) {
  // Events from a thread of the component's own, outside any call.
  inCall.reset();
  EXPECT_TRUE(Host().PostEvent(u"Quelle", u"Nachricht", nullptr));
  // The owner now answers 0 for the event, yet PostEvent still says true: its answer does not tell
  // whether the event was delivered.
  owner.callbackChannel = false;
  EXPECT_TRUE(Host().PostEvent(u"S", u"M", u"D"));
  // The null data text of the first event arrives as "".
  EXPECT_THAT(owner.events, ElementsAre(std::make_pair(Array("Quelle", "Nachricht", ""), 13),
                                        std::make_pair(Array("S", "M", "D"), 13)));
  EXPECT_THAT(owner.sent, IsEmpty());
  // A text that cannot be converted drops the event, and nothing else.
  const char16_t invalid[] = {0xD800, 0};
  EXPECT_FALSE(Host().PostEvent(invalid, u"M", u"D"));
  EXPECT_EQ(owner.events.size(), 2u);
  // Back inside a call, an object-channel call-back works at once, which shows that the bad event
  // text was not kept as a failure.
  inCall.emplace(*native);
  EXPECT_TRUE(Host().ShowStatusText(u"still working"));
}

// While no call into the component is under way the call-backs of the object channel answer
// failed, touch nothing and are reported, whatever thread makes them. Events still go out.
// During a call a thread of the component's own is served like the calling thread.
TEST_F(CallbackTest, CallBacksWhileNoCallIsUnderWayTouchNothing) {
  Reply({{"result", true}});
  std::string answers;
  inCall.reset();
  std::thread([&] {
    component::Variant value;
    std::memset(&value, 0, sizeof(value));
    long error = 99;
    answers += Host().ShowStatusText(u"T") ? "true" : "false";
    answers += Host().ReadValue(u"N", &value, &error) ? " true" : " false";
    answers += " " + std::to_string(error) + " " + std::to_string(value.type);
    answers += " " + std::to_string(Host().GetEventQueueDepth());
    answers += MsgBox().ShowAlert(u"A") ? " true" : " false";
    Host().ClearStatusText();
    answers += Host().PostEvent(u"S", u"M", u"D") ? " true" : " false";
  }).join();
  EXPECT_EQ(answers, "false false 0 0 0 false true");
  EXPECT_THAT(owner.sent, IsEmpty());
  EXPECT_EQ(owner.reads, 0);
  EXPECT_EQ(owner.events.size(), 1u);
  ASSERT_EQ(owner.faults.size(), 5u);
  EXPECT_THAT(owner.faults[1], ::testing::EndsWith(": ReadValue"));
  EXPECT_THAT(owner.faults[4], ::testing::EndsWith(": ClearStatusText"));
  // Inside a call, the calling thread's and another thread's call-backs are served.
  inCall.emplace(*native);
  EXPECT_TRUE(Host().ShowStatusText(u"T"));
  bool helperAnswer = false;
  std::thread([&] { helperAnswer = MsgBox().ShowAlert(u"A"); }).join();
  EXPECT_TRUE(helperAnswer);
  EXPECT_THAT(owner.sent,
              ElementsAre(CallbackMessage(73, Array("T")), CallbackMessage(75, Array("A"))));
  EXPECT_EQ(owner.reads, 1);
  EXPECT_EQ(owner.faults.size(), 5u);
}

TEST_F(CallbackTest, InterfacesByKind) {
  component::IInterface* box = Host().LookupInterface(component::kInterfaceMsgBox);
  component::IInterface* info = Host().LookupInterface(component::kInterfacePlatformInfo);
  component::IInterface* attached = Host().LookupInterface(component::kInterfaceAttachedInfo);
  // Both sides are cast to the same interface type before comparing, because the base subobjects
  // of one adapter can lie at different addresses.
  EXPECT_EQ(static_cast<component::IMsgBoxN*>(box),
            static_cast<component::IMsgBoxN*>(native.get()));
  EXPECT_EQ(static_cast<component::IPlatformInfoN*>(info),
            static_cast<component::IPlatformInfoN*>(native.get()));
  EXPECT_EQ(static_cast<component::IAttachedInfoN*>(attached),
            static_cast<component::IAttachedInfoN*>(native.get()));
  EXPECT_EQ(Host().LookupInterface(3), nullptr);
  EXPECT_EQ(Host().LookupInterface(-1), nullptr);
  EXPECT_EQ(static_cast<component::IAttachedInfoN*>(attached)->QueryAttachKind(), 0);
}

TEST_F(CallbackTest, DescribePlatformIsRefreshedOnEveryCall) {
  auto& info = *static_cast<component::IPlatformInfoN*>(
      Host().LookupInterface(component::kInterfacePlatformInfo));
  transport::SetPlatformValues({"", 0});
  const component::PlatformDescription* before = info.DescribePlatform();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(std::u16string(before->version), u"");
  EXPECT_EQ(std::u16string(before->detail), u"");
  EXPECT_EQ(before->applicationType, 0);

  transport::SetPlatformValues({"8.3.24.1", 1});
  const component::PlatformDescription* after = info.DescribePlatform();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(std::u16string(after->version), u"8.3.24.1");
  EXPECT_EQ(std::u16string(after->detail), u"");
  EXPECT_EQ(after->applicationType, 1);
  EXPECT_THAT(owner.sent, IsEmpty());

  // It touches no channel: any thread is answered, in a call or not, and is not reported.
  for (const bool duringCall : {true, false}) {
    SCOPED_TRACE(duringCall ? "during a call" : "no call under way");
    if (!duringCall) inCall.reset();
    const component::PlatformDescription* other = nullptr;
    std::thread([&] { other = info.DescribePlatform(); }).join();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(std::u16string(other->version), u"8.3.24.1");
    EXPECT_EQ(other->applicationType, 1);
  }
  EXPECT_THAT(owner.faults, IsEmpty());
  transport::SetPlatformValues({"", 0});
}

TEST_F(CallbackTest, WithoutAnOwnerNothingIsSent) {
  // Having no owner differs from having an owner without an object channel. ReadValue leaves the
  // record as it was instead of emptying it, and SetEventQueueDepth answers false instead of true,
  // since there is nobody to store the depth.
  native->SetOwner(nullptr);
  component::Variant value;
  std::memset(&value, 0, sizeof(value));
  value.type = component::kTypeInt32;
  long error = 99;
  EXPECT_FALSE(Host().ReportError(1, u"S", u"D", 0));
  EXPECT_FALSE(Host().ReadValue(u"N", &value, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(value.type, component::kTypeInt32);
  EXPECT_FALSE(Host().WriteValue(u"N", &value));
  EXPECT_FALSE(Host().SetProfileName(u"P"));
  EXPECT_FALSE(Host().SetEventQueueDepth(4));
  EXPECT_EQ(Host().GetEventQueueDepth(), 0);
  EXPECT_FALSE(Host().PostEvent(u"S", u"M", u"D"));
  Host().ClearEventQueue();
  EXPECT_FALSE(Host().ShowStatusText(u"T"));
  Host().ClearStatusText();
  EXPECT_FALSE(MsgBox().ShowAlert(u"A"));
  EXPECT_FALSE(MsgBox().AskConfirmation(u"A", &value));
  auto& info = *static_cast<component::IPlatformInfoN*>(
      Host().LookupInterface(component::kInterfacePlatformInfo));
  // The lookup still hands out the interface, but the description itself is null without an owner,
  // so a component has to check for it.
  EXPECT_EQ(info.DescribePlatform(), nullptr);
  EXPECT_NE(Host().LookupInterface(component::kInterfaceAttachedInfo), nullptr);
  EXPECT_THAT(owner.sent, IsEmpty());
  EXPECT_THAT(owner.events, IsEmpty());
  EXPECT_EQ(owner.depth, 0);
}

TEST_F(CallbackTest, WithoutAnObjectChannelNothingIsSentOrRead) {
  owner.objectChannel = false;
  EXPECT_FALSE(Host().ReportError(1, u"S", u"D", 0));
  EXPECT_FALSE(Host().SetProfileName(u"P"));
  EXPECT_FALSE(MsgBox().ShowAlert(u"A"));
  // The status text answers true even though it went nowhere, while the call-backs that need a
  // reply answer false.
  EXPECT_TRUE(Host().ShowStatusText(u"T"));
  Host().ClearEventQueue();
  EXPECT_THAT(owner.sent, IsEmpty());
  EXPECT_EQ(owner.reads, 0);
}

struct MalformedCase {
  const char* name;
  FakeOwner::Reply reply;
  std::string error;
};

// After the first failure every further call-back answers failed without touching the channel,
// and the failure waits for the adapter operation that called the component.
TEST_F(CallbackTest, MalformedRepliesAreKeptAndLaterCallBacksFail) {
  // Each reply breaks the reading of `result` in another way. The text "true" is refused although
  // GetEventQueueDepth accepts a number written as text, and 1.5 is refused although integers
  // pass.
  const MalformedCase cases[] = {
      {"not an object", FakeOwner::Answer(Array(1)), "Not an object"},
      {"no result", FakeOwner::Answer(Message::object()), "Key 'result' not found"},
      {"result 1.5", FakeOwner::Answer({{"result", 1.5}}), "Not a bool"},
      {"result text", FakeOwner::Answer({{"result", "true"}}), "Not a bool"},
      {"broken read", FakeOwner::Broken(), "Broken frame"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    owner.sent.clear();
    owner.reads = 0;
    // A fresh adapter for each case, because a kept failure would make the next case fail before
    // it reached the channel.
    NativePtr adapter = NewNative();
    adapter->SetOwner(&owner);
    owner.replies.push_back(c.reply);
    component::IAddInDefBaseEx& host = *adapter;
    {
      // Ends before PostEvent below, which therefore runs outside any call of this adapter, as an
      // event from the component's own thread would.
      const AdapterNative::InCall inCall(*adapter);
      EXPECT_FALSE(host.ReportError(1, u"S", u"D", 0));
      EXPECT_FALSE(host.ShowStatusText(u"T"));
      EXPECT_EQ(host.GetEventQueueDepth(), 0);
      host.ClearEventQueue();
      // Four call-backs were made, but the one message and the one read both belong to
      // ReportError; the other three stopped before the channel.
      EXPECT_EQ(owner.sent.size(), 1u);
      EXPECT_EQ(owner.reads, 1);
    }
    // Events of the component's own threads keep flowing: they never see the object thread's
    // failure.
    EXPECT_TRUE(host.PostEvent(u"S", u"M", u"D"));
  }
}

TEST_F(CallbackTest, MalformedReadValueAndDepthReplies) {
  component::Variant value;
  std::memset(&value, 0, sizeof(value));
  value.type = component::kTypeInt32;
  value.int32Value = 3;
  long error = 99;
  // A reply without `value` is malformed, unlike no reply at all: the record keeps its int32 3
  // instead of becoming empty, while `error` is still reset to 0.
  Reply({{"result", true}});
  EXPECT_FALSE(Host().ReadValue(u"N", &value, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(value.type, component::kTypeInt32);
  EXPECT_EQ(value.int32Value, 3);

  // `len` absent and `len` null both fail once `result` is true. The depth of 0 alone could be a
  // real answer; the refused status text afterwards shows that a failure was kept.
  for (Message reply : {Message{{"result", true}}, Message{{"result", true}, {"len", nullptr}}}) {
    SCOPED_TRACE(reply.dump());
    NativePtr adapter = NewNative();
    adapter->SetOwner(&owner);
    const AdapterNative::InCall inCall(*adapter);
    Reply(reply);
    EXPECT_EQ(adapter->GetEventQueueDepth(), 0);
    EXPECT_FALSE(adapter->ShowStatusText(u"after"));
  }
}

TEST_F(CallbackTest, InvalidTextFailsBeforeAnythingIsSent) {
  // 0xDC00 is a low surrogate with no high one before it, so the text is not valid UTF-16.
  const char16_t invalid[] = {u'a', 0xDC00, 0};
  EXPECT_FALSE(Host().ShowStatusText(invalid));
  // Valid text is refused as well: the first failure is kept by the adapter, in contrast to
  // PostEvent, which drops the one event and carries on.
  EXPECT_FALSE(Host().ShowStatusText(u"valid"));
  EXPECT_THAT(owner.sent, IsEmpty());
}

// The same, through a real component: what it saw, and what the adapter operation raised.
class CallbacksClassTest : public ::testing::Test {
 protected:
  void SetUp() override { Bind(callbacks::kName); }
  void Bind(const char16_t* className) {
    // Set before Bind because a component may already call back while it is being initialised.
    adapter->SetOwner(&owner);
    ASSERT_TRUE(adapter->Bind(className, U16(EXTRUN_TEST_COMPONENT_FULL)));
    // Checked apart from Bind's answer, which is also true when the library cannot be opened or
    // creates no object.
    ASSERT_TRUE(adapter->IsBound());
    // Drops what the component logged while binding, so the tests see the lines of their own
    // calls.
    log.Clear();
  }
  // Asks ReturnsValue first, so the method is called as a function or a procedure as it declares.
  // `params` is a copy that CallMethod updates in place; it is kept in `lastParams` for checking
  // what the component wrote back. `expectOk` is about CallMethod's own answer, not the
  // component's return value.
  Message Call(int method, Message params, bool expectOk = true) {
    Message result = Message::object();
    EXPECT_EQ(adapter->CallMethod(method, adapter->ReturnsValue(method), params, result), expectOk);
    lastParams = params;
    return result;
  }
  void Reply(Message message) { owner.replies.push_back(FakeOwner::Answer(std::move(message))); }

  // Declared before the adapter and so destroyed after it: releasing the adapter unbinds the
  // component, which can still call the owner and write to the log.
  FakeOwner owner;
  testcomp::ComponentLog log{EXTRUN_TEST_COMPONENT_FULL};
  AdapterPtr adapter = NewAdapter();
  Message lastParams;
};

TEST_F(CallbacksClassTest, ComponentReceivesTheAnswers) {
  Reply({{"result", true}});
  // The scode goes in as a floating number, reaches the component as a long and is cut to 5 on its
  // way out through the call-back.
  EXPECT_EQ(Call(callbacks::kReportError, Array(65535, "S", "T", 4294967301.0)), true);
  EXPECT_EQ(owner.sent.back(), CallbackMessage(60, Array(65535, "S", "T", 5)));

  Reply({{"result", false}, {"value", "texte"}});
  // The component returns false, yet the parameter it passed on comes back as "texte": the value
  // of a reply is delivered whatever its result.
  EXPECT_EQ(Call(callbacks::kReadValue, Array("Name", "old", 0)), false);
  EXPECT_EQ(lastParams, Array("Name", "texte", 0));

  Reply({{"result", 1}, {"len", 7}});
  EXPECT_EQ(Call(callbacks::kGetEventQueueDepth, Message::array()), 7);

  Reply({{"result", true}});
  EXPECT_EQ(Call(callbacks::kAskConfirmation, Array("Sicher?", "old")), true);
  EXPECT_EQ(lastParams, Array("Sicher?", true));
  Reply({{"result", 0}});
  EXPECT_EQ(Call(callbacks::kAskConfirmation, Array("Sicher?", 5)), false);
  // The 5 that went in comes back as -1 when the question is refused.
  EXPECT_EQ(lastParams, Array("Sicher?", -1));

  // A missing data parameter passes a null text.
  EXPECT_EQ(Call(callbacks::kPostEvent, Array("S", "M")), true);
  EXPECT_EQ(owner.events.back(), std::make_pair(Array("S", "M", ""), 13));

  EXPECT_EQ(Call(callbacks::kLookupInterface, Array(3)), false);
  EXPECT_EQ(Call(callbacks::kLookupInterface, Array(-1)), false);
  EXPECT_EQ(Call(callbacks::kLookupInterface, Array(0)), true);
  EXPECT_EQ(Call(callbacks::kQueryAttachKind, Message::array()), 0);
  transport::SetPlatformValues({"8.3", 2});
  // Version, detail and application type joined by bars; the detail is empty, hence the two bars
  // together.
  EXPECT_EQ(Call(callbacks::kDescribePlatform, Message::array()), "8.3||2");
  transport::SetPlatformValues({"", 0});

  EXPECT_THAT(log.Lines(), Contains("ReadValue -> false text:texte error 0"));
}

TEST_F(CallbacksClassTest, MalformedAnswerFailsTheCallAfterTheComponentReturned) {
  Reply({{"result", 1.5}});
  Message params = Array("Hallo");
  // A value no method would leave behind, so the check further down can tell that the failed call
  // did not write its result.
  Message result = "untouched";
  // Caught by hand instead of with EXPECT_THROW so that the text of the exception can be checked
  // too.
  try {
    adapter->CallMethod(callbacks::kAlertThenStatus,
                        adapter->ReturnsValue(callbacks::kAlertThenStatus), params, result);
    ADD_FAILURE() << "no exception";
  } catch (const values::conversion_error& e) {
    EXPECT_STREQ(e.what(), "Not a bool");
  }
  // The component saw both call-backs fail; the second never reached the channel.
  EXPECT_THAT(log.Lines(), Contains("AlertThenStatus -> false|false"));
  EXPECT_THAT(owner.sent, ElementsAre(CallbackMessage(75, Array("Hallo"))));
  // The call raised the kept failure, so neither the parameters nor the result were replaced.
  EXPECT_EQ(params, Array("Hallo"));
  EXPECT_EQ(result, "untouched");

  // The failure is gone with the call: the next one works.
  EXPECT_EQ(Call(callbacks::kShowStatusText, Array("wieder")), true);
  EXPECT_EQ(owner.sent.back(), CallbackMessage(73, Array("wieder")));
}

TEST_F(CallbacksClassTest, InvalidTextOfTheComponentFailsTheCall) {
  Message params = Message::array();
  Message result;
  EXPECT_THROW(adapter->CallMethod(callbacks::kInvalidText,
                                   adapter->ReturnsValue(callbacks::kInvalidText), params, result),
               values::lib_exception);
  EXPECT_THAT(owner.sent, IsEmpty());
  EXPECT_THAT(log.Lines(), Contains("InvalidText -> false"));
}

TEST_F(CallbacksClassTest, EventsFromManyThreads) {
  // Returns once the threads are started; they post while no call into the component needs to be
  // running, and 8 threads with 1000 events each must give 8000 with none lost.
  EXPECT_EQ(Call(callbacks::kStartEventThreads, Array(8, 1000)), true);
  EXPECT_EQ(Call(callbacks::kJoinEventThreads, Message::array()), 8000);
  std::lock_guard<std::mutex> guard(owner.eventLock);
  ASSERT_EQ(owner.events.size(), 8000u);
  EXPECT_EQ(owner.events.front().second, 13);
  EXPECT_THAT(owner.sent, IsEmpty());
}

TEST_F(CallbacksClassTest, ThreadsStillPostingAreJoinedByUnbind) {
  EXPECT_EQ(Call(callbacks::kStartEventThreads, Array(4, 200)), true);
  // No join was asked for. All 4 * 200 = 800 events have arrived when Unbind returns, so the owner
  // must stay alive until then.
  EXPECT_EQ(adapter->Unbind(), 0);
  std::lock_guard<std::mutex> guard(owner.eventLock);
  EXPECT_EQ(owner.events.size(), 800u);
}

class BindDepthTest : public CallbacksClassTest {
 protected:
  // Left empty on purpose: the base would bind another class at once, whereas these tests must
  // queue the platform's reply before Bind, during which the component sets its depth.
  void SetUp() override {}
};

TEST_F(BindDepthTest, DepthSetWhileBindingReachesTheOwner) {
  Reply({{"result", true}});
  Bind(testcomp::bind_depth_class::kName);
  EXPECT_EQ(owner.depth, testcomp::bind_depth_class::kDepth);
  // `sent` is not cleared by Bind, so the message sent while binding is still there, carrying the
  // depth 25.
  EXPECT_THAT(owner.sent, ElementsAre(CallbackMessage(68, Array(25))));
}

TEST_F(BindDepthTest, MalformedAnswerWhileBindingFailsBind) {
  Reply({{"result", "yes"}});
  // Calls the adapter directly, since the fixture's Bind expects success.
  adapter->SetOwner(&owner);
  EXPECT_THROW(adapter->Bind(testcomp::bind_depth_class::kName, U16(EXTRUN_TEST_COMPONENT_FULL)),
               values::conversion_error);
  EXPECT_THAT(log.Lines(), Contains("SetEventQueueDepth 25 -> false"));
  // The object exists and is ended by Release.
  EXPECT_TRUE(adapter->IsBound());
  // Clears the lines of the failed Bind, leaving just what the release below writes.
  log.Clear();
  // Resetting the pointer calls Release, which unbinds first: the object is shut down before it is
  // destroyed, even though its Bind threw.
  adapter.reset();
  EXPECT_THAT(log.Lines(), ElementsAre("Shutdown", "DestroyObject"));
}

}  // namespace
}  // namespace adapter
