// SendObjectMessage: the layouts of the replies on the object channel.
#include <utility>

#include "site/add_in_site.h"
#include "site/object_message_types.h"

namespace site {

// Most replies echo the request and add the result under a key chosen by the reply type. type and
// cls_id are written last, so they replace any values the request brought under those keys.
std::uint32_t AddInSite::SendObjectMessage(int number, values::Message request,
                                           values::Message result, int type) {
  values::Message message = values::Message::object();
  switch (type) {
    case kCallMethodReplyType:
      message = std::move(request);
      // With -1 the key stays as the request had it, present or absent.
      if (number != -1) message["metNumber"] = number;
      message["retVal"] = std::move(result);
      break;
    case kDescribeReplyType:
      // The result is the whole reply here; nothing of the request is echoed.
      message = std::move(result);
      break;
    case kSetPropertyReplyType:
    case kFindPropertyReplyType:
    case kFindMethodReplyType:
      message = std::move(request);
      // Unlike in the call reply, the number is stored even when it is -1.
      if (type == kFindPropertyReplyType) message["propNumber"] = number;
      if (type == kFindMethodReplyType) message["metNumber"] = number;
      break;
    case kGetPropertyReplyType:
      message = std::move(request);
      message["value"] = std::move(result);
      break;
    case kFinishReplyType:
      // Neither request nor result is used: the reply carries an empty object as its value.
      message["retVal"] = values::Message::object();
      break;
    case kReturnsValueReplyType:
    case kParamDefaultReplyType:
      message = std::move(request);
      message["retVal"] = std::move(result);
      break;
    case kPropertyNameReplyType:
      // Modelled on reply 23: the request with the name it asked for.
      message = std::move(request);
      message["property"] = std::move(result);
      break;
    case kMethodNameReplyType:
      message = std::move(request);
      message["method"] = std::move(result);
      break;
    default:
      // A type not listed sends the empty object as it is, without type or cls_id.
      return SendOnObjectChannel(message);
  }
  message["type"] = type;
  message["cls_id"] = Id();
  return SendOnObjectChannel(message);
}

}  // namespace site
