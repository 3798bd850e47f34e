/*
 * Pins the JSON that the protocol helpers build and their choice of callback channel. Each message
 * is compared with a parsed literal, so a missing, extra or changed member fails the test.
 */
#include "peer/protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace peer {
namespace {

TEST(ProtocolTest, OnlyApplicationTypesThreeAndSixHaveNoCallbackChannel) {
  struct Case {
    std::int32_t appType;
    bool hasCallbackChannel;
  };
  // Types 3 and 6 are the two false rows; HostedObject skips accepting a callback channel for
  // them.
  const Case kCases[] = {{0, true}, {1, true}, {2, true},  {3, false},
                         {4, true}, {5, true}, {6, false}, {7, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("application type " + std::to_string(c.appType));
    EXPECT_EQ(HasCallbackChannel(c.appType), c.hasCallbackChannel);
  }
}

TEST(ProtocolTest, CreateMessageHoldsEveryMemberOfTheRequest) {
  // Leaves out four members, so the expected "object", "en_US", "en" and 2 pin their defaults.
  EXPECT_EQ(CreateMessage({.className = "Main", .channel = "obj1", .callbackChannel = "cb1"}),
            values::Message::parse(R"({"type": 4, "cls_name": "Main", "name": "object",
                "locale": "en_US", "langCode": "en", "channel": "obj1", "channelCB": "cb1",
                "addntype": 2})"));
  // Sets every member. The empty locale must arrive as "" and not fall back to "en_US".
  EXPECT_EQ(CreateMessage({.className = "C",
                           .name = "n",
                           .locale = "",
                           .langCode = "de",
                           .channel = "a",
                           .callbackChannel = "b",
                           .addntype = 1}),
            values::Message::parse(R"({"type": 4, "cls_name": "C", "name": "n", "locale": "",
                "langCode": "de", "channel": "a", "channelCB": "b", "addntype": 1})"));
}

TEST(ProtocolTest, InitMessageNamesTheApplicationAndTheLibrary) {
  EXPECT_EQ(
      InitMessage("/lib/c.so", 3, "8.3"),
      values::Message::parse(
          R"({"type": 0, "version": "8.3", "AppInfo": {"AppType": 3, "path": "/lib/c.so"}})"));
}

}  // namespace
}  // namespace peer
