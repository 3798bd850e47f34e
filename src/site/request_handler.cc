// HandleRequest: one request of the object channel, from its arguments to its reply.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "site/add_in_site.h"
#include "site/request_arguments.h"
#include "transport/message_types.h"
#include "values/call_reply.h"
#include "values/utf.h"

namespace site {
namespace {

using namespace transport;

constexpr std::int32_t kPropertyKind = 2;

}  // namespace

int AddInSite::HandleRequest(values::Message& request) {
  switch (MessageType(request)) {
    case kCallMethodType:
      return CallMethod(request);
    case kDescribeType:
      return DescribeRequest();
    case kSetPropertyType:
      return SetProperty(request);
    case kGetPropertyType:
      return GetProperty(request);
    case kFinishType:
      return Finish();
    case kReturnsValueType:
      return ReturnsValue(request);
    case kPropertyNameType:
      return MemberName(request, kPropertyNameType);
    case kMethodNameType:
      return MemberName(request, kMethodNameType);
    case kFindPropertyType:
      return FindMember(request, kFindPropertyType);
    case kFindMethodType:
      return FindMember(request, kFindMethodType);
    case kParamDefaultType:
      return ParamDefault(request);
    case kChunkType:
      return 1;
    default:
      SendRequestError("Invalid operation");
      return 1;
  }
}

int AddInSite::CallMethod(values::Message& request) {
  namespace reply = values::call_reply;
  const std::optional<std::int32_t> method = getIntArgument(request, reply::kMetNumber);
  const values::Message* params = getParamsArgument(request);
  SetOperationKind(kMethodCallKind);
  // Asked once: the adapter's call takes the answer instead of asking again.
  const bool returnsValue = adapter->ReturnsValue(Needed(method));
  request[reply::kHasRetVal] = returnsValue;
  if (params == nullptr) throw values::invalid_args();
  // The parameters as the component left them come back apart from the request, which keeps its
  // own "params" when the outcome does not carry them. (Adding members to the request leaves
  // `params` in place.)
  values::Message updated;
  values::Message returned = values::Message::object();
  const reply::Outcome outcome =
      adapter->CallMethod(*method, returnsValue, *params, updated, returned);
  request[reply::kResult] = outcome.succeeded;
  if (outcome.componentParams) request[reply::kParams] = std::move(updated);
  // A method number of -1 is left as the request has it.
  if (*method != -1) request[reply::kMetNumber] = *method;
  request[reply::kRetVal] =
      outcome.componentResult ? std::move(returned) : values::Message::object();
  SendReply(std::move(request), kCallMethodReplyType);
  return 1;
}

int AddInSite::DescribeRequest() {
  SendReply({{"AddnInfo", Describe()}, {"result", true}, {"version", version}}, kDescribeReplyType);
  return 1;
}

int AddInSite::SetProperty(values::Message& request) {
  const std::optional<std::int32_t> property = getIntArgument(request, "propNumber");
  // Stays in place while members are added to the request.
  const values::Message& value = values::Member(request, "value");
  SetOperationKind(kPropertyKind);
  request["result"] = adapter->WriteProperty(Needed(property), value);
  SendReply(std::move(request), kSetPropertyReplyType);
  return 1;
}

int AddInSite::GetProperty(values::Message& request) {
  const std::optional<std::int32_t> property = getIntArgument(request, "propNumber");
  SetOperationKind(kPropertyKind);
  values::Message value = values::Message::object();
  request["result"] = adapter->ReadProperty(Needed(property), value);
  request["value"] = std::move(value);
  SendReply(std::move(request), kGetPropertyReplyType);
  return 1;
}

int AddInSite::Finish() {
  // The component is gone, and its events with it, even when one of its last call-backs failed;
  // that failure then fails the request like that of any other call. An event write blocked on
  // a platform that does not read must fail first, or a component whose Shutdown waits for its
  // worker would never stop.
  try {
    EndWatchingCallbackChannel([this] { adapter->Unbind(); });
  } catch (...) {
    DropCallbackChannel();
    throw;
  }
  DropCallbackChannel();
  SendReply({{"retVal", values::Message::object()}}, kFinishReplyType);
  return 0;
}

int AddInSite::ReturnsValue(values::Message& request) {
  const std::optional<std::int32_t> method = getIntArgument(request, "metNumber");
  request["result"] = true;
  request["retVal"] = adapter->ReturnsValue(Needed(method));
  SendReply(std::move(request), kReturnsValueReplyType);
  return 1;
}

int AddInSite::MemberName(values::Message& request, int type) {
  const bool property = type == kPropertyNameType;
  const std::optional<std::int32_t> number =
      getIntArgument(request, property ? "propNumber" : "metNumber");
  const std::optional<std::int32_t> alias = getIntArgument(request, "alias");
  SetOperationKind(kPropertyKind);
  std::u16string name16;
  if (property) {
    adapter->QueryPropertyName(Needed(number), Needed(alias), name16);
  } else {
    adapter->QueryMethodName(Needed(number), Needed(alias), name16);
  }
  std::string name = values::ToUtf8(name16);
  request["result"] = !name.empty();
  // Reply 21 is modelled on reply 23: the request with the name it asked for.
  request[property ? "property" : "method"] = std::move(name);
  SendReply(std::move(request), property ? kPropertyNameReplyType : kMethodNameReplyType);
  return 1;
}

int AddInSite::FindMember(values::Message& request, int type) {
  const bool property = type == kFindPropertyType;
  const std::optional<std::u16string> name =
      getNameArgument(request, property ? "property" : "method");
  SetOperationKind(kPropertyKind);
  const std::u16string& text = Needed(name);
  const auto number = static_cast<std::int32_t>(property ? adapter->LookupProperty(text.c_str())
                                                         : adapter->LookupMethod(text.c_str()));
  request["result"] = true;
  request[property ? "propNumber" : "metNumber"] = number;
  SendReply(std::move(request), property ? kFindPropertyReplyType : kFindMethodReplyType);
  return 1;
}

int AddInSite::ParamDefault(values::Message& request) {
  const std::optional<std::int32_t> method = getIntArgument(request, "metNumber");
  const std::optional<std::int32_t> position = getIntArgument(request, "paramPos");
  values::Message value = values::Message::object();
  request["result"] = adapter->QueryParamDefault(Needed(method), Needed(position), value);
  request["retVal"] = std::move(value);
  SendReply(std::move(request), kParamDefaultReplyType);
  return 1;
}

}  // namespace site
