#include "site/create_hosted_object.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "orb/io/descriptor_reserve.h"
#include "site/add_in_site.h"
#include "site/object_thread.h"
#include "transport/message_types.h"
#include "values/utf.h"

namespace site {
namespace {

std::string TextMember(const values::Message& request, std::string_view key) {
  return values::ToText(values::Member(request, key));
}

// Tells the platform, and the capture, that the object was not created, and why.
void SendNotCreated(AddInSite& site, const std::u16string& className,
                    const std::string& callbackChannel, std::string_view reason) {
  try {
    site.CaptureAttach(className, false, reason, callbackChannel);
    site.CaptureEnd("attachment failed");
  } catch (...) {
  }
  try {
    site.SendOnObjectChannel(
        values::Message{{"type", transport::kDescribeReplyType}, {"retVal", false}});
  } catch (...) {
  }
}

// How long an object that found no descriptor keeps trying to say so: the reserve may be empty
// for a moment, until a descriptor is free for a new socket.
constexpr std::chrono::milliseconds kShortageAnswerTime(1000);
constexpr std::chrono::milliseconds kShortagePause(2);

// The object channel found no descriptor for its socket: on the reserve's socket the platform,
// which waits on that channel, still hears that the object was not created. The site (and its
// channel) is gone before the reserve makes its socket again.
void TellNoDescriptors(std::unique_ptr<AddInSite>& site, const std::u16string& className,
                       const std::string& callbackChannel, orb::DescriptorReserve& reserve) {
  const auto deadline = std::chrono::steady_clock::now() + kShortageAnswerTime;
  while (true) {
    reserve.Refill();
    reserve.WhileReleased([&](orb::UniqueFd& socket) -> orb::UniqueFd {
      if (!site->ReconnectObjectChannel(socket)) return {};
      SendNotCreated(*site, className, callbackChannel,
                     "no descriptor left for the object channel");
      // Closed by the reserve, once it made a new socket or found no other descriptor free.
      orb::UniqueFd slot = site->ReleaseObjectChannel();
      site.reset();
      return slot;
    });
    if (site == nullptr || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(kShortagePause);
  }
}

}  // namespace

bool CreateHostedObject(const values::Message& request, const std::string& componentPath,
                        const std::string& controlTraceName, const ObjectSettings& settings,
                        const std::shared_ptr<orb::DescriptorReserve>& reserve) {
  const std::string className = TextMember(request, "cls_name");
  TextMember(request, "name");
  const std::string locale = TextMember(request, "locale");
  const std::string languageCode = TextMember(request, "langCode");
  const std::string channel = TextMember(request, "channel");
  std::string callbackChannel = TextMember(request, "channelCB");
  const std::int32_t addinType = values::ToInt32(values::Member(request, "addntype"));

  std::u16string libraryPath = values::ToUtf16(componentPath);
  std::u16string locale16 = values::ToUtf16(locale);
  std::u16string languageCode16 = values::ToUtf16(languageCode);
  std::u16string className16 = values::ToUtf16(className);

  // An earlier shortage may have left it empty, when another thread took the descriptor it gave
  // back.
  reserve->Refill();
  auto site = std::make_unique<AddInSite>(settings);
  site->SetTraceName(controlTraceName);
  site->SetLocale(std::move(locale16));
  site->SetLanguageCode(std::move(languageCode16));
  if (!site->ConnectObjectChannel(channel)) {
    if (site->ObjectChannelLackedDescriptors()) {
      TellNoDescriptors(site, className16, callbackChannel, *reserve);
    }
    return false;
  }

  // Held here as well until the thread has started, so that an object whose thread cannot be
  // started can still say so.
  auto state = std::make_shared<ObjectThreadState>(
      ObjectThreadState{std::move(site), std::move(className16), addinType, std::move(libraryPath),
                        std::move(callbackChannel)});
  try {
    std::thread([state, reserve] {
      RunObjectThread(std::move(*state));
      // The object's descriptors are free now.
      reserve->Refill();
    }).detach();
  } catch (const std::system_error&) {
    // The platform waits on the object channel: it hears that the object failed to start, and
    // the object goes with this function's hold; its channel closes.
    SendNotCreated(*state->site, state->className, state->callbackChannelName,
                   "no thread could be started for the object");
    return false;
  }
  return true;
}

}  // namespace site
