/*
 * Builds the two larger control messages as values, without sending them. Platform writes them to
 * its control channel. Strings are passed on unchecked, so an empty locale goes out as an empty
 * member, not a missing one.
 */
#include "peer/protocol.h"

namespace peer {

values::Message CreateMessage(const CreateRequest& request) {
  return values::Message{
      {"type", kCreateObjectType},
      {"cls_name", request.className},
      {"name", request.name},
      {"locale", request.locale},
      {"langCode", request.langCode},
      {"channel", request.channel},
      {"channelCB", request.callbackChannel},
      {"addntype", request.addntype},
  };
}

values::Message InitMessage(const std::string& libraryPath, std::int32_t appType,
                            const std::string& version) {
  return values::Message{
      {"type", kInitType},
      {"version", version},
      {"AppInfo", {{"AppType", appType}, {"path", libraryPath}}},
  };
}

}  // namespace peer
