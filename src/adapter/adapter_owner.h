// The hosted object as its adapter sees it: the target of the component's call-backs.
#ifndef EXTRUN_ADAPTER_ADAPTER_OWNER_H_
#define EXTRUN_ADAPTER_ADAPTER_OWNER_H_

#include <cstdint>

#include "values/message.h"

namespace adapter {

// What a hosted object offers its adapter for the component's call-backs.
class IAdapterOwner {
 public:
  virtual std::uint64_t ObjectId() const = 0;                 // "cls_id"
  virtual bool HasObjectChannel() const = 0;
  virtual std::uint32_t SendOnObjectChannel(const values::Message& message) = 0;  // 0: not sent
  virtual std::uint32_t ReadObjectChannel(values::Message& message) = 0;  // 0: no reply; may throw values::conversion_error
  virtual std::uint32_t SendCallbackMessage(const values::Message& params, int type) = 0;  // type 13, any thread
  virtual std::int64_t EventQueueDepth() const = 0;
  virtual void SetEventQueueDepth(std::int64_t depth) = 0;
 protected:
  ~IAdapterOwner() = default;
};

}  // namespace adapter

#endif  // EXTRUN_ADAPTER_ADAPTER_OWNER_H_
