// Hosted objects as the platform sees them: the built extrun, the platform peer and the test
// component libraries, on real sockets.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/full_component.h"
#include "host/testing/host_test_support.h"
#include "host/testing/hosted_object_fixture.h"
#include "peer/platform.h"
#include "values/message.h"

namespace host {
namespace {

using end_to_end::Describe;
using end_to_end::HostedObjectPlatform;
using end_to_end::kNoReplyWait;
using values::Message;

// Each test starts an extrun host on one component library, creates objects through the platform
// side and checks what comes back over the sockets. Creating an object yields its description, an
// object channel for requests and, for most application setups here, a callback channel for what
// the component sends by itself. Closing the object channel ends the object, and the tests wait
// for the host's object count to follow before they rely on that. Replies are mostly compared as
// whole messages, so an extra or missing member fails a test.
const std::string kFull = EXTRUN_TEST_COMPONENT_FULL;
const std::string kThree = EXTRUN_HOST_THREE_MEMBERS_COMPONENT;

// A failed attachment is answered with the same type 5 as a description, told apart by "retVal"
// false and the absence of "AddnInfo".
const Message kAttachFailed = {{"retVal", false}, {"type", 5}};

// Keeps the order of the list, so comparing the result also checks that members are described in
// ascending number order.
std::vector<std::uint64_t> MemberNumbers(const Message& list, const char* key) {
  std::vector<std::uint64_t> numbers;
  for (const Message& entry : list) numbers.push_back(entry.at(key).get<std::uint64_t>());
  return numbers;
}

// The numbers 0 to `count` - 1 without `skipped`.
std::vector<std::uint64_t> NumbersWithout(std::uint64_t count, std::uint64_t skipped) {
  // For `count` 8 and `skipped` 6 this gives 0, 1, 2, 3, 4, 5, 7. A `skipped` of `count` or more
  // leaves nothing out.
  std::vector<std::uint64_t> numbers;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i != skipped) numbers.push_back(i);
  }
  return numbers;
}

TEST(HostedObjectDescriptionTest, DescribesThreeMethodsAndTwoPropertiesExactly) {
  HostedObjectPlatform host(kThree);
  peer::ObjectPeer object = host.Create("Three");
  ASSERT_TRUE(object.description);
  // The second parameter of "Move" is the one with a default, and "Size" is the one property that
  // cannot be written, so both values of each flag occur. The names are compared with their
  // umlauts, which also checks the text encoding on the way.
  const Message kExpected = Message::parse(R"({
    "AddnInfo": {
      "AutoFill": true, "buf_dept": 0,
      "methods": [
        {"hasRetVal": true, "methodName": ["Open", "Öffnen"], "methodNum": 0, "nParams": 0,
         "params": []},
        {"hasRetVal": false, "methodName": ["Move", "Bewegen"], "methodNum": 1, "nParams": 2,
         "params": [{"hasDefVal": false, "num": 0}, {"hasDefVal": true, "num": 1}]},
        {"hasRetVal": true, "methodName": ["Close", "Schließen"], "methodNum": 2, "nParams": 1,
         "params": [{"hasDefVal": false, "num": 0}]}
      ],
      "nMethods": 3, "nMethodsActual": 3, "nProps": 2, "nPropsActual": 2,
      "properties": [
        {"propName": ["Name", "Bezeichnung"], "propNumber": 0, "redable": true, "writable": true},
        {"propName": ["Size", "Größe"], "propNumber": 1, "redable": true, "writable": false}
      ],
      "registerExtension": "Three"
    },
    "cls_id": 1, "result": true, "type": 5, "version": 300})");
  EXPECT_EQ(*object.description, kExpected);
  // Asked again, the kept description comes back unchanged.
  EXPECT_EQ(HostedObjectPlatform::Ask(object, {{"type", 4}}), kExpected);
}

struct DescriptionCase {
  const char* className;
  // The first of each pair counts what the class has, the "Actual" one what the description lists.
  // "Main" has 15 methods and lists 14.
  std::int64_t nMethods, nMethodsActual, nProps, nPropsActual;
  bool autoFill;
  // Empty when the row makes no claim about "registerExtension".
  const char* extension;
};

TEST(HostedObjectDescriptionTest, CountsAndLeavesOutMembers) {
  // The two generated classes sit on either side of the limit: 1000 + 999 = 1999 members are all
  // listed, while 1000 + 1000 = 2000 empty both lists and leave the plain counts at 1000. In these
  // rows "AutoFill" is true exactly where both lists are complete.
  const DescriptionCase kCases[] = {
      // "Hidden" (8) and "HiddenProperty" (6) have no alias 1 name.
      {"Main", 15, 14, 8, 7, false, "FullMain"},
      {"Members1999", 1000, 1000, 999, 999, true, ""},
      {"Members2000", 1000, 0, 1000, 0, false, ""},
      {"Empty", 0, 0, 0, 0, true, ""},
  };
  HostedObjectPlatform host(kFull);
  for (const DescriptionCase& c : kCases) {
    SCOPED_TRACE(c.className);
    peer::ObjectPeer object = host.Create(c.className);
    ASSERT_TRUE(object.description);
    const Message& info = (*object.description).at("AddnInfo");
    EXPECT_EQ(info.at("nMethods"), c.nMethods);
    EXPECT_EQ(info.at("nMethodsActual"), c.nMethodsActual);
    EXPECT_EQ(info.at("nProps"), c.nProps);
    EXPECT_EQ(info.at("nPropsActual"), c.nPropsActual);
    EXPECT_EQ(info.at("AutoFill"), c.autoFill);
    // The announced count must match the real length of the list; the cast avoids comparing signed
    // with unsigned.
    EXPECT_EQ(info.at("methods").size(), static_cast<std::size_t>(c.nMethodsActual));
    EXPECT_EQ(info.at("properties").size(), static_cast<std::size_t>(c.nPropsActual));
    if (c.extension[0] != 0) {
      EXPECT_EQ(info.at("registerExtension"), c.extension);
    }
  }
}

TEST(HostedObjectDescriptionTest, MembersWithoutAnAliasNameKeepTheOthersNumbers) {
  HostedObjectPlatform host(kFull);
  peer::ObjectPeer object = host.Create("Main");
  ASSERT_TRUE(object.description);
  const Message& info = (*object.description).at("AddnInfo");
  // The left-out member leaves a gap instead of moving the later ones down: with 15 methods and
  // number 8 hidden, the list runs 0 to 7 and then 9 to 14. The platform calls by these numbers,
  // so closing the gap would make it call the wrong method.
  EXPECT_EQ(MemberNumbers(info.at("methods"), "methodNum"),
            NumbersWithout(testcomp::main_class::kMethodCount, testcomp::main_class::kHidden));
  EXPECT_EQ(
      MemberNumbers(info.at("properties"), "propNumber"),
      NumbersWithout(testcomp::main_class::kPropertyCount, testcomp::main_class::kHiddenProperty));
  // Position 2 holds method number 2 only because the hidden method comes later; from position 8
  // on, position and number differ by one.
  EXPECT_EQ(info.at("methods")[2], Message::parse(R"({
    "hasRetVal": true, "methodName": ["WithDefaults", "MitVorgaben"], "methodNum": 2,
    "nParams": 3, "params": [{"hasDefVal": false, "num": 0}, {"hasDefVal": true, "num": 1},
                             {"hasDefVal": true, "num": 2}]})"));
  EXPECT_EQ(info.at("properties")[0], Message::parse(R"({
    "propName": ["Counter", "Zähler"], "propNumber": 0, "redable": true, "writable": true})"));
  EXPECT_EQ((*object.description).at("version"), testcomp::main_class::kVersion);
}

TEST(HostedObjectDescriptionTest, TooManyMembersStillAttachesAndServes) {
  HostedObjectPlatform host(kFull);
  peer::ObjectPeer object = host.Create("Members2000");
  ASSERT_TRUE(object.description);
  // The list is present but empty, not absent.
  EXPECT_EQ((*object.description).at("AddnInfo").at("methods"), Message::array());
  // Method 5 of the generated class returns 5.
  const std::optional<Message> reply = HostedObjectPlatform::Ask(
      object, {{"type", 2}, {"metNumber", 5}, {"params", Message::array()}});
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply).at("retVal"), 5);
}

TEST(HostedObjectDescriptionTest, DepthSetWhileBindingIsTheDescribedDepth) {
  HostedObjectPlatform host(kFull);
  peer::CreateOptions options;
  // The description is sent only after the host's question below has been answered, so waiting for
  // it inside the creation would hold up the very answer it depends on.
  options.awaitDescription = false;
  peer::ObjectPeer object = host.Create("BindDepth", options);
  ASSERT_TRUE(object.objectConn);
  // The component sets the depth in its Initialize: the host asks the platform first.
  const std::optional<Message> callBack = object.objectConn->ReadMessage();
  ASSERT_TRUE(callBack);
  EXPECT_EQ(*callBack, Message::parse(R"({"cls_id": 1, "params": [25], "type": 68})"));
  // The object is counted while it is still being attached.
  EXPECT_EQ(host.Count(), 1);
  // Every message needs a "type"; the host does not look at the answer's.
  ASSERT_TRUE(object.objectConn->WriteMessage({{"type", 69}, {"result", true}}));
  const std::optional<Message> description = object.objectConn->ReadMessage();
  ASSERT_TRUE(description);
  // The value from the component's question, not the 0 that a class without a depth gets.
  EXPECT_EQ((*description).at("AddnInfo").at("buf_dept"), 25);
}

// The rows follow the order of precedence: a locale in the create message wins, then "LANG" even
// when it is set but empty, and the process's own locale comes last.
struct LocaleCase {
  const char* name;
  const char* createLocale;
  // The host's "LANG"; nullopt removes it.
  std::optional<std::string> lang;
  // What the component reports through its locale property, so the check covers the whole way from
  // the create message into the component.
  const char* applied;
};

TEST(HostedObjectDescriptionTest, EmptyLocaleIsTakenFromTheEnvironment) {
  const LocaleCase kCases[] = {
      {"locale of the create message", "de_CH", "fr_FR.UTF-8", "de_CH"},
      {"LANG", "", "fr_FR.UTF-8", "fr_FR.UTF-8"},
      {"LANG set empty", "", "", ""},
      {"no LANG: the process's locale", "", std::nullopt, "C"},
  };
  for (const LocaleCase& c : kCases) {
    SCOPED_TRACE(c.name);
    peer::PlatformOptions options;
    // "LC_ALL" is removed in each case because it takes precedence over "LANG" and would otherwise
    // let the environment of the test run decide the result.
    options.launch.environment = {{"LANG", c.lang}, {"LC_ALL", std::nullopt}};
    // The environment is fixed when the host is launched, so each case needs a host of its own.
    peer::Platform platform(std::move(options));
    ASSERT_TRUE(platform.Init(kFull));
    peer::CreateOptions create;
    create.locale = c.createLocale;
    peer::ObjectPeer object = platform.CreateObject("Main", create);
    ASSERT_TRUE(object.description);
    const std::optional<Message> reply = HostedObjectPlatform::Ask(
        object, {{"type", 8}, {"propNumber", testcomp::main_class::kLocale}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->at("value"), c.applied);
    end_to_end::RemoveTraceFilesOf(platform.Host().Pid());
  }
}

TEST(HostedObjectCreationTest, IdsGrowAcrossObjectsAndAreNeverReused) {
  HostedObjectPlatform host(kFull);
  // Holds the peers so that the earlier objects stay alive while later ones are created.
  std::vector<peer::ObjectPeer> objects;
  for (std::uint64_t expected = 1; expected <= 3; ++expected) {
    objects.push_back(host.Create("Empty"));
    ASSERT_TRUE(objects.back().description);
    EXPECT_EQ((*objects.back().description).at("cls_id"), expected);
  }
  objects.front().objectConn->Close();
  // The host must have dropped object 1 before the next creation, or the test could not show that
  // a freed id stays unused.
  ASSERT_TRUE(host.WaitForCount(2));
  peer::ObjectPeer next = host.Create("Empty");
  ASSERT_TRUE(next.description);
  // Neither the freed id 1 nor the live count plus one, which would be 3.
  EXPECT_EQ((*next.description).at("cls_id"), 4u);
}

struct AttachFailureCase {
  const char* name;
  const char* className;
  // The row with the unknown class uses 2, as a class that attaches would, so that the class name
  // alone causes its failure.
  std::int32_t addntype;
};

TEST(HostedObjectCreationTest, AttachFailureAnswersRetValFalseAndEndsTheObject) {
  const AttachFailureCase kCases[] = {
      {"class the library does not have", "NoSuchClass", 2},
      {"add-in type 1", "Main", 1},
  };
  for (const AttachFailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new host per case, so that the count of 0 and the empty log below speak for this case
    // alone.
    HostedObjectPlatform host(kFull);
    peer::CreateOptions options;
    options.addntype = c.addntype;
    peer::ObjectPeer object = host.Create(c.className, options);
    EXPECT_EQ(object.description, kAttachFailed);
    // The object ends: its channel closes, no callback channel comes, and the count is back.
    EXPECT_TRUE(object.objectConn->WaitClosed());
    EXPECT_FALSE(object.callbackListener.Accept(kNoReplyWait));
    EXPECT_TRUE(host.WaitForCount(0));
    // A refused add-in type leaves no line in the log at all. For the unknown class the log is not
    // checked.
    if (c.addntype != 2) {
      EXPECT_EQ(host.Log(), std::vector<std::string>());
    }
  }
}

TEST(HostedObjectCreationTest, LibraryThatDoesNotOpenFailsAttachment) {
  HostedObjectPlatform host("/nonexistent/extrun/component.so");
  peer::ObjectPeer object = host.Create("Main");
  // A path that cannot be opened shows up as the answer to the create request, in the same form as
  // an unknown class.
  EXPECT_EQ(object.description, kAttachFailed);
  EXPECT_TRUE(host.WaitForCount(0));
}

TEST(HostedObjectCreationTest, LibraryPathIsRefusedWhileAnObjectLives) {
  HostedObjectPlatform host(kFull);
  peer::ObjectPeer object = host.Create("Main");
  ASSERT_TRUE(object.description);
  const Message setPath{{"type", 33}, {"path", kThree}};
  ASSERT_TRUE(host.Control().WriteMessage(setPath));
  EXPECT_EQ(host.Control().ReadMessage(), Message::parse(R"({"retVal": false, "type": 34})"));
  // Still the full component's path: it has no class "Three".
  EXPECT_EQ(host.Create("Three").description, kAttachFailed);

  object.objectConn->Close();
  // The path is refused as long as any object is counted, so the second request must wait until
  // the host has noticed the closed channel.
  ASSERT_TRUE(host.WaitForCount(0));
  ASSERT_TRUE(host.Control().WriteMessage(setPath));
  EXPECT_EQ(host.Control().ReadMessage(), Message::parse(R"({"retVal": true, "type": 34})"));
  const peer::ObjectPeer three = host.Create("Three");
  ASSERT_TRUE(three.description);
  // The class name that failed before now attaches with the version of the three-member component,
  // which proves that the new path is in use.
  EXPECT_EQ(three.description->at("version"), 300);
}

TEST(HostedObjectLifecycleTest, ClosingTheObjectChannelReleasesTheComponent) {
  HostedObjectPlatform host(kFull);
  peer::ObjectPeer first = host.Create("Main");
  peer::ObjectPeer second = host.Create("Main");
  ASSERT_TRUE(first.description && second.description);
  ASSERT_EQ(host.Count(), 2);
  first.objectConn->Close();
  EXPECT_TRUE(host.WaitForCount(1));
  EXPECT_TRUE(first.callbackConn->WaitClosed());
  // Read only after the count has dropped and the callback channel has closed, so that the release
  // has had time to be logged.
  const std::vector<std::string> log = host.Log();
  const auto shutdown = std::find(log.begin(), log.end(), "Shutdown");
  ASSERT_NE(shutdown, log.end());
  // The search starts at "Shutdown", so a "DestroyObject" logged only before it would not count:
  // the component is shut down first and destroyed after that.
  EXPECT_NE(std::find(shutdown, log.end(), "DestroyObject"), log.end());
  // The other object is untouched.
  const std::optional<Message> reply =
      HostedObjectPlatform::Ask(second, {{"type", 18}, {"metNumber", 1}});
  EXPECT_EQ(reply, Message::parse(
                       R"({"cls_id": 2, "metNumber": 1, "result": true, "retVal": true,
                           "type": 19})"));
}

TEST(HostedObjectLifecycleTest, FinishKeepsTheObjectServingUntilItsChannelCloses) {
  HostedObjectPlatform host(kFull);
  peer::ObjectPeer object = host.Create("Main");
  ASSERT_TRUE(object.description && object.callbackConn);
  EXPECT_EQ(HostedObjectPlatform::Ask(object, {{"type", 10}}),
            Message::parse(R"({"cls_id": 1, "retVal": {}, "type": 12})"));
  // The component is gone, and with it the callback channel; the object is not.
  EXPECT_TRUE(object.callbackConn->WaitClosed());
  EXPECT_EQ(host.CountLogLines("DestroyObject"), 1u);
  EXPECT_EQ(host.Count(), 1);
  // The description is answered from what the host has kept, since the component that supplied it
  // has been destroyed.
  EXPECT_EQ(HostedObjectPlatform::Ask(object, {{"type", 4}}), object.description);
  object.objectConn->Close();
  EXPECT_TRUE(host.WaitForCount(0));
}

TEST(HostedObjectLifecycleTest, EventsTravelOnTheCallbackChannel) {
  HostedObjectPlatform host(kFull);
  peer::ObjectPeer object = host.Create("Callbacks");
  ASSERT_TRUE(object.callbackConn);
  const std::optional<Message> reply =
      HostedObjectPlatform::Ask(object, {{"type", 2},
                                         {"metNumber", testcomp::callbacks_class::kPostEvent},
                                         {"params", {"Source", "Message", "Data"}}});
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply).at("retVal"), true);
  // The reply and the event use separate connections, so reading the reply first is fine whichever
  // was sent first.
  EXPECT_EQ(
      object.callbackConn->ReadMessage(),
      Message::parse(R"({"cls_id": 1, "params": ["Source", "Message", "Data"], "type": 13})"));
}

TEST(HostedObjectLifecycleTest, ApplicationType3HasNoCallbackChannelButServes) {
  HostedObjectPlatform host(kFull, /*appType=*/3);
  peer::ObjectPeer object = host.Create("Callbacks");
  ASSERT_TRUE(object.description);
  // No connection may arrive within the wait; the description above shows that the attachment
  // itself succeeded.
  EXPECT_FALSE(object.callbackListener.Accept(kNoReplyWait));
  const std::optional<Message> reply =
      HostedObjectPlatform::Ask(object, {{"type", 2},
                                         {"metNumber", testcomp::callbacks_class::kPostEvent},
                                         {"params", {"Source", "Message", "Data"}}});
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply).at("result"), true);
  // Posting the event still reports success to the component although there is no channel to carry
  // it.
  EXPECT_EQ((*reply).at("retVal"), true);
}

}  // namespace
}  // namespace host
