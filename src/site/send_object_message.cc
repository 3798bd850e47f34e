// SendObjectMessage: the layouts of the replies on the object channel.
#include "site/add_in_site.h"
#include "site/object_message_types.h"

namespace site {

std::uint32_t AddInSite::SendObjectMessage(int number, const values::Message& request,
                                           const values::Message& result, int type) {
  values::Message message = values::Message::object();
  switch (type) {
    case kCallMethodReplyType:
      message = request;
      if (number != -1) message["metNumber"] = number;
      message["retVal"] = result;
      break;
    case kDescribeReplyType:
      message = result;
      break;
    case kSetPropertyReplyType:
    case kFindPropertyReplyType:
    case kFindMethodReplyType:
      message = request;
      if (type == kFindPropertyReplyType) message["propNumber"] = number;
      if (type == kFindMethodReplyType) message["metNumber"] = number;
      break;
    case kGetPropertyReplyType:
      message = request;
      message["value"] = result;
      break;
    case kFinishReplyType:
      message["retVal"] = values::Message::object();
      break;
    case kReturnsValueReplyType:
    case kParamDefaultReplyType:
      message = request;
      message["retVal"] = result;
      break;
    case kPropertyNameReplyType:
      // Modelled on reply 23: the request with the name it asked for.
      message = request;
      message["property"] = result;
      break;
    case kMethodNameReplyType:
      message = request;
      message["method"] = result;
      break;
    default:
      return SendOnObjectChannel(message);
  }
  message["type"] = type;
  message["cls_id"] = Id();
  return SendOnObjectChannel(message);
}

}  // namespace site
