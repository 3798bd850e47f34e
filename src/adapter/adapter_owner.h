// The hosted object as its adapter sees it: the target of the component's call-backs.
#ifndef EXTRUN_ADAPTER_ADAPTER_OWNER_H_
#define EXTRUN_ADAPTER_ADAPTER_OWNER_H_

#include <cstdint>
#include <string>

#include "values/message.h"

namespace adapter {

// What a hosted object offers its adapter for the component's call-backs.
class IAdapterOwner {
 public:
  virtual bool HasObjectChannel() const = 0;
  // Sends `message` with "type" and the object's "cls_id" added on the object channel; the
  // frame length, 0 when nothing was sent.
  virtual std::uint32_t SendObjectMessage(values::Message message, std::int32_t type) = 0;
  // The next message of the object channel; 0 when none came. May throw values::conversion_error.
  virtual std::uint32_t ReadObjectChannel(values::Message& message) = 0;
  // Type 13 on the callback channel, from any thread.
  virtual std::uint32_t SendCallbackMessage(const values::Message& params, int type) = 0;
  virtual std::int64_t EventQueueDepth() const = 0;
  virtual void SetEventQueueDepth(std::int64_t depth) = 0;
  // A fault of the component that the host caught (a broken buffer in strict mode, a call-back
  // made where it must not be): traced, and recorded wherever the object records what it saw.
  // Any thread.
  virtual void ReportComponentFault(const std::string& fault) = 0;

 protected:
  ~IAdapterOwner() = default;
};

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_ADAPTER_OWNER_H_
