// The plain method call: a request whose parameters are plain values goes from its CBOR bytes
// straight into the component's records, and its reply straight from the records (and the
// request's bytes) onto the channel, without message values. Every reply is byte for byte the
// one CallMethod would send; what the plain form does not cover goes to HandleRequest.
#include "values/plain_call.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "component/component_object.h"
#include "site/add_in_site.h"
#include "transport/capture.h"
#include "transport/message_types.h"
#include "values/call_reply.h"
#include "values/gather_buffer.h"

namespace site {
namespace {

// The records' ends of a plain call; sends the reply on `channel` (when there is one) while the
// records still hold what the component left, so that large byte strings go out from where
// they are. What the reply carries and which refusal fails it are the general route's rules
// (values::call_reply), applied to bytes.
class PlainCallEnds final : public adapter::CallRecords {
 public:
  PlainCallEnds(const values::PlainCall& call, transport::MsgReadWriter::PinnedFrame* request,
                std::uint64_t clsId, bool returnsValue, transport::MsgReadWriter* channel)
      : call(call), request(request), channel(channel) {
    // The frame's length (patched in when it is written) and the reply up to its "params".
    const std::uint8_t prefix[transport::MsgReadWriter::kLengthPrefixSize] = {};
    frame.Append(prefix, sizeof prefix);
    values::AppendPlainReplyStart(clsId, returnsValue, call.method, frame);
  }

  std::size_t Fill(adapter::VariantRecords& records, std::size_t count) override {
    const std::size_t filled = std::min(call.parameters.size(), count);
    for (std::size_t i = 0; i < filled; ++i) {
      const values::PlainParameter& parameter = call.parameters[i];
      records.FillWith(i, [this, &parameter](component::Variant& record) {
        values::PlainParameterToVariant(parameter, record, EarlyCopyOf(parameter));
      });
    }
    return call.supplied;
  }

  // Encoded also when the reply does not carry it (Returned drops it then): a value the encoder
  // refuses matters only where it is sent.
  void ReadResult(const component::Variant& result, bool) override {
    resultRefused = !Append(result, values::kCborEmptyMap, retVal, resultError);
  }

  // Straight into the reply when it carries them, otherwise into a buffer that is dropped.
  void ReadParameters(const component::Variant* records, std::size_t count, bool carried) override {
    values::GatherBuffer unsent;
    values::GatherBuffer& params = carried ? frame : unsent;
    params.Head(4, count);
    for (std::size_t i = 0; i < count; ++i) {
      std::string error;
      if (!Append(records[i], values::kCborNull, params, error) && !paramsRefused) {
        paramsRefused = true;
        paramsError = std::move(error);
      }
    }
  }

  void Returned(const values::call_reply::Outcome& outcome) override {
    using values::call_reply::Refused;
    switch (values::call_reply::FirstRefused(outcome, paramsRefused, resultRefused)) {
      case Refused::kParams:
        Refuse(paramsError);
        return;
      case Refused::kRetVal:
        Refuse(resultError);
        return;
      case Refused::kNone:
        break;
    }
    if (!outcome.componentParams) frame.AppendInPlace(call.params, call.paramsSize);
    if (!outcome.componentResult) retVal.Clear();
    if (retVal.Size() == 0) retVal.Push(values::kCborEmptyMap);
    values::AppendPlainReplyEnd(outcome.succeeded, retVal, transport::kCallMethodReplyType, frame);
    if (channel != nullptr) channel->WriteEncoded(frame, &refusal, true);
  }

  // The text of the error message to send instead of the reply, empty when the reply went out.
  const std::string& Refusal() const { return refusal; }

 private:
  // AppendVariantCbor; false when the encoder refused the value, with its text in `error`.
  static bool Append(const component::Variant& record, std::uint8_t absent,
                     values::GatherBuffer& out, std::string& error) {
    try {
      values::AppendVariantCbor(record, absent, out);
      return true;
    } catch (const values::SerializationError& refused) {
      error = refused.what();
      return false;
    }
  }

  // The block that the frame copied a byte string parameter into as it arrived; null for any
  // other parameter, and without a frame.
  std::uint8_t* EarlyCopyOf(const values::PlainParameter& parameter) const {
    using Kind = values::PlainParameter::Kind;
    if (request == nullptr || (parameter.kind != Kind::kBytes && parameter.kind != Kind::kBinary)) {
      return nullptr;
    }
    return request->TakeCopied(parameter.data, parameter.size);
  }

  // A reply that cannot be encoded is not sent; the error message goes out in its place, as
  // for a reply of the general path.
  void Refuse(const std::string& error) {
    if (channel != nullptr) channel->TraceLine(error);
    refusal = error;
  }

  const values::PlainCall& call;
  // The frame that holds the request, if any: its early copies.
  transport::MsgReadWriter::PinnedFrame* request;
  transport::MsgReadWriter* channel;
  // The reply, up to where the parameters are read; then the result's value, which Returned
  // moves into it.
  values::GatherBuffer frame;
  values::GatherBuffer retVal;
  bool paramsRefused = false;
  bool resultRefused = false;
  std::string paramsError;
  std::string resultError;
  std::string refusal;
};

}  // namespace

bool AddInSite::ServePlainCall(const std::uint8_t* body, std::size_t size,
                               transport::MsgReadWriter::PinnedFrame* frame) {
  // No method takes more parameters than the most a component may report.
  if (!values::ParsePlainCall(body, size, transport::kCallMethodType, plainCall,
                              static_cast<std::size_t>(component::kMaxParamCount))) {
    return false;
  }
  // The request's trace line, as the general route's reading writes it.
  if (ObjectChannel() != nullptr) ObjectChannel()->TraceBody(body, size);
  std::optional<transport::capture::ServingRequest> serving;
  if (transport::capture::Enabled()) serving.emplace(transport::kCallMethodType, plainCall.method);
  const MarkedCall marked(calls, transport::kCallMethodType, plainCall.method);
  try {
    SetOperationKind(kMethodCallKind);
    const bool returnsValue = adapter->ReturnsValue(plainCall.method);
    PlainCallEnds ends(plainCall, frame, Id(), returnsValue, ObjectChannel());
    adapter->CallMethodWith(plainCall.method, returnsValue, ends);
    if (!ends.Refusal().empty()) SendRequestError(ends.Refusal());
  } catch (const adapter::ComponentException& escaped) {
    ReportEscaped(transport::kCallMethodType, plainCall.method, escaped);
    SendRequestError(escaped.what());
  } catch (const std::exception& error) {
    SendRequestError(error.what());
  } catch (...) {
    SendRequestError("Unknown exception");
  }
  return true;
}

}  // namespace site
