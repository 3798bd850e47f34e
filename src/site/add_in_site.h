// AddInSite: the host's object for one created component object. It owns the object's channels
// (through ScriptableClassBase), the adapter that binds the component, and the description
// collected from it; its object thread serves the platform's requests one at a time.
#ifndef EXTRUN_SITE_ADD_IN_SITE_H_
#define EXTRUN_SITE_ADD_IN_SITE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "adapter/adapter_context.h"
#include "adapter/adapter_owner.h"
#include "adapter/component_exception.h"
#include "site/object_description.h"
#include "site/object_settings.h"
#include "site/scriptable_class_base.h"
#include "site/slow_call_watch.h"
#include "transport/msg_read_writer.h"
#include "values/message.h"
#include "values/plain_call.h"

namespace site {

// Created by the control thread, which connects the object channel and then hands the only
// owner (a std::unique_ptr) to the object thread; from then on only the object thread uses it,
// except for events that the component raises on threads of its own (SendCallbackMessage).
class AddInSite : public ScriptableClassBase, public SlowCallSubject {
 public:
  // Counts the object in liveObjectCount.
  explicit AddInSite(const ObjectSettings& settings = {});
  // Releases the adapter (which ends the component), then leaves liveObjectCount.
  ~AddInSite() override;

  // The object's locale and language code, handed to the component when it is bound.
  void SetLocale(std::u16string text) { locale = std::move(text); }
  void SetLanguageCode(std::u16string text) { languageCode = std::move(text); }

  values::Message Describe() override;
  // The request is used up: the reply is built from it in place.
  int HandleRequest(values::Message& request) override;
  // Reads and serves requests until the object channel ends. Always 0.
  virtual int ServeRequests();

  // HandleRequest, except that a request failing with an exception is answered with the error
  // message 11 carrying the exception's text: the platform waiting for the reply is never left
  // without an answer, and the object goes on serving. Throws only when that message cannot be
  // built.
  void ServeRequest(values::Message& request);

  // Serves the method call in `body` the plain way (straight between its CBOR bytes and the
  // component's records) when it has the plain form (values::ParsePlainCall), with the reply
  // and the error message that ServeRequest would send for it, byte for byte. False, having
  // done nothing, for any other request. `frame`, when given, is the pinned frame that holds
  // `body`: a byte string it copied as it arrived goes into its record as it is.
  bool ServePlainCall(const std::uint8_t* body, std::size_t size,
                      transport::MsgReadWriter::PinnedFrame* frame = nullptr);

  // Creates the adapter, binds an object of `className` from the library at `libraryPath` and
  // collects the description. False when the add-in type is not 2 or no object was bound;
  // AttachFailure then says why.
  bool AttachComponent(const std::u16string& className, std::int32_t addinType,
                       const std::u16string& libraryPath);
  const std::string& AttachFailure() const { return attachFailure; }

  // Records of this object in the session capture, which do nothing while capturing is off:
  // the object serves this thread from now on (for a crash record); the outcome of
  // AttachComponent (`failure` says why it failed); the end of the object.
  void CaptureStart(const std::u16string& className);
  void CaptureAttach(const std::u16string& className, bool attached, std::string_view failure,
                     const std::string& callbackChannelName);
  void CaptureEnd(std::string_view reason);
  // Why ServeRequests returned.
  const std::string& ServingEnd() const { return servingEnd; }

  // The rest of adapter::IAdapterOwner, for the component's call-backs.
  // Type 13 sends {"cls_id", "params", "type": 13} on the callback channel, from any thread;
  // other types send nothing.
  std::uint32_t SendCallbackMessage(const values::Message& params, int type) override;
  std::int64_t EventQueueDepth() const override { return eventQueueDepth; }
  void SetEventQueueDepth(std::int64_t depth) override { eventQueueDepth = depth; }

  // SlowCallSubject: every request is marked while ServeRequest or ServePlainCall serves it; a
  // slow one goes into the object's trace, the session capture and standard error (as
  // "warning: " and its words), each in one write.
  const CallMarks& Marks() const override { return calls; }
  std::string ReportSlowCall(std::int64_t type, std::int64_t member,
                             std::uint64_t elapsedMs) override;

 private:
  // The operation kind of a method call.
  static constexpr std::int32_t kMethodCallKind = 1;

  // SendError with the object's own id as the error number.
  void SendRequestError(const std::string& description);
  // What request `type` for `member` (-1: none) called in the component, for an account of
  // it: the member's name, else "method 3", "property 1" or "request 10".
  std::string Callee(std::int64_t type, std::int64_t member) const;
  // Traces and captures that `escaped` left the component during request `type` for `member`.
  void ReportEscaped(std::int64_t type, std::int64_t member,
                     const adapter::ComponentException& escaped);

  // The steps of HandleRequest for each request type.
  int CallMethod(values::Message& request);
  int DescribeRequest();
  int SetProperty(values::Message& request);
  int GetProperty(values::Message& request);
  int Finish();
  int ReturnsValue(values::Message& request);
  int MemberName(values::Message& request, int type);
  int FindMember(values::Message& request, int type);
  int ParamDefault(values::Message& request);

  // The locale to use when the create message brought none: "LANG", else the process's.
  static std::u16string EnvironmentLocale();
  // AttachComponent's collection of the member lists.
  void CollectMethods();
  void CollectProperties();

  const ObjectSettings settings;
  std::u16string locale;
  std::u16string languageCode;
  adapter::AdapterPtr adapter;
  std::int64_t version = 0;
  std::int64_t eventQueueDepth = 0;
  ObjectDescription description;
  std::int64_t describedDepth = 0;
  std::string attachFailure;
  std::string servingEnd;
  // Reused by each plain call, so that its parameter list keeps its memory.
  values::PlainCall plainCall;
  CallMarks calls;
};

}  // namespace site

#endif  // EXTRUN_SITE_ADD_IN_SITE_H_
