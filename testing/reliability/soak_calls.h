// The soak run's calls: random valid parameters for the soak component, each with the reply the
// host must give for it.
#ifndef EXTRUN_TESTING_RELIABILITY_SOAK_CALLS_H_
#define EXTRUN_TESTING_RELIABILITY_SOAK_CALLS_H_

#include <cstdint>
#include <random>
#include <string>

#include "values/message.h"

namespace reliability::soak {

using values::Message;

// A parameter as the platform sends it and as it comes back from the component: the host turns
// some values into another form on the way (a byte string comes back as {"binary": ...}, an
// integer beyond 32 bits as its low 32 bits).
struct Parameter {
  Message sent;
  Message returned;
};

struct SoakCall {
  Message request;
  Message reply;
};

// Draws parameters of every kind the component can take back: integers, floating numbers,
// booleans, null, empty and other objects, texts of any Unicode scalar values, dates and binary
// data in the three forms the host accepts. Repeatable for one seed.
class ParameterMaker {
 public:
  // `emptyPercent` of the texts and binary values are empty.
  ParameterMaker(std::uint64_t seed, unsigned emptyPercent)
      : random(seed), emptyPercent(emptyPercent) {}

  Parameter Next();

 private:
  std::uint64_t Below(std::uint64_t bound) { return random() % bound; }
  std::int64_t Between(std::int64_t low, std::int64_t high);
  std::string Text();
  values::Bytes Binary();

  std::mt19937_64 random;
  unsigned emptyPercent;
};

// Random Echo and Swap calls for the object `objectId`; `seq`, an extra member of the request
// that the reply carries back, numbers them.
class CallMaker {
 public:
  CallMaker(std::uint64_t seed, std::uint64_t objectId, unsigned emptyPercent)
      : parameters(seed, emptyPercent), objectId(objectId) {}

  SoakCall Next(std::uint64_t seq);

 private:
  ParameterMaker parameters;
  std::uint64_t objectId;
};

// Request 2 for `method` with `params`, and the reply of a call that succeeded.
Message CallRequest(int method, Message params);
Message SucceededReply(const Message& request, std::uint64_t objectId, bool hasRetVal,
                       Message params, Message retVal);

// The event that thread `thread` of the object's component posts as its `number`th.
Message EventMessage(std::uint64_t objectId, long thread, long number);

}  // namespace reliability::soak

#endif  // EXTRUN_TESTING_RELIABILITY_SOAK_CALLS_H_
