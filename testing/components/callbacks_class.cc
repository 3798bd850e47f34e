// Classes "Callbacks" and "BindDepth" of the full test component: each method makes one of the
// host's call-backs and hands the answer back.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "full_classes.h"
#include "full_component.h"

namespace testcomp {
namespace {

using namespace component;
using namespace callbacks_class;

std::string Answer(bool answer) { return answer ? "true" : "false"; }

// The build that answers differently counts one event too many when the threads are joined.
#ifdef TESTCOMP_ANSWERS_DIFFERENTLY
constexpr std::int32_t kJoinedMiscount = 1;
#else
constexpr std::int32_t kJoinedMiscount = 0;
#endif

// A text that is not valid UTF-16, the host's conversion must refuse it.
const char16_t kLoneSurrogate[] = {0xDC00, u'x', 0};
// What ReadValue's record holds before the call: not from the heap, so a host that released it
// instead of writing over it would fail loudly.
char16_t untouchedText[] = u"untouched";

// Call dispatches on the method number, and most cases pass the host's answer through Reply, which
// logs it and stores it in the result. Threads started by one call stay in `threads` and outlive
// that call; JoinThreads waits for them at the next StartEventThreads or JoinEventThreads, at
// shutdown and in the destructor.
class CallbacksObject : public TestObject {
 public:
  explicit CallbacksObject(bool setDepthAtBind) : depthAtBind(setDepthAtBind) {
    extensionName = setDepthAtBind ? u"FullBindDepth" : u"FullCallbacks";
    version = 2000;
    // Names and parameter counts are matched by position, and Call switches on the same numbers,
    // so the order here must follow the method constants. ShowAlert at index 10, for example,
    // takes params[10] = 1 parameter.
    const char16_t* names[kMethodCount] = {
        u"ReportError",        u"ReadValue",          u"WriteValue",      u"SetProfileName",
        u"SetEventQueueDepth", u"GetEventQueueDepth", u"PostEvent",       u"ClearEventQueue",
        u"ShowStatusText",     u"ClearStatusText",    u"ShowAlert",       u"AskConfirmation",
        u"LookupInterface",    u"DescribePlatform",   u"QueryAttachKind", u"StartEventThreads",
        u"JoinEventThreads",   u"AlertThenStatus",    u"InvalidText",     u"AtEnd",
        u"HelperAlerts",       u"LateStatus"};
    const long params[kMethodCount] = {4, 3, 2, 1, 1, 0, 3, 0, 1, 0, 1,
                                       2, 1, 0, 0, 2, 0, 1, 1, 1, 2, 1};
    for (int i = 0; i < kMethodCount; ++i) {
      // These two call-backs return nothing, so their methods are registered as procedures and
      // their cases in Call leave the result alone.
      const bool procedure = i == kClearEventQueue || i == kClearStatusText;
      methods.push_back({{names[i], u"cb" + std::u16string(names[i])}, params[i], !procedure});
    }
  }
  // The threads use this object's members, so they must end before the members go. Destroying a
  // std::thread that is still joinable would also terminate the process.
  ~CallbacksObject() override {
    JoinThreads();
    // Run from DestroyObject, while the host's interfaces are still valid.
    if (atEnd >= kAtDestroy) AtEndCallBack("DestroyObject", atEnd - kAtDestroy);
  }

 protected:
  void OnInitialize() override {
    if (!depthAtBind) return;
    Log("SetEventQueueDepth 25 -> " + Answer(Host()->SetEventQueueDepth(bind_depth_class::kDepth)));
  }

  // Joining first lets the threads finish their own call-backs, so the one AtEnd asked for comes
  // after them. A value of kAtDestroy or more is left for the destructor.
  void OnShutdown() override {
    JoinThreads();
    if (atEnd > 0 && atEnd < kAtDestroy) AtEndCallBack("Shutdown", atEnd);
  }

  bool Call(long method, Variant* result, Variant* params, long count) override {
    IAddInDefBaseEx* host = Host();
    if (host == nullptr) return false;
    // A missing parameter reads as the empty record `none` instead of running past the array.
    // Cases that write to a parameter index `params` directly and check `count` first.
    auto arg = [&](long i) -> const Variant& {
      static Variant none;
      return i < count ? params[i] : none;
    };
    switch (method) {
      case kReportError: {
        const bool answer = host->ReportError(static_cast<unsigned short>(LongArg(arg(0))),
                                              TextArg(arg(1)), TextArg(arg(2)), LongArg(arg(3)));
        return Reply("ReportError", answer, *result);
      }
      case kReadValue: {
        if (count < 3) return false;
        Variant read;
        Zero(read);
        read.type = kTypeText;
        read.buffer.text = untouchedText;
        // The length of "untouched" without its terminating zero.
        read.buffer.count = 9;
        // A preset that shows in the log and in params[2] whether the host wrote an error code at
        // all.
        long error = 99;
        const bool answer = host->ReadValue(TextArg(arg(0)), &read, &error);
        Log("ReadValue -> " + Answer(answer) + " " + Describe(read) + " error " +
            std::to_string(error));
        ReleaseRecord(params[1]);
        // The pointer still being ours means the host left the record alone. The static array must
        // not be handed out as a parameter's buffer, so the parameter gets its text through
        // Memory() instead.
        if (read.type == kTypeText && read.buffer.text == untouchedText) {
          SetText(Memory(), params[1], u"untouched");
        } else {
          params[1] = read;  // the host's buffer is ours now, and the host's again as a param
        }
        ReleaseRecord(params[2]);
        SetInt(params[2], static_cast<std::int32_t>(error));
        SetBool(*result, answer);
        return true;
      }
      case kWriteValue:
        if (count < 2) return false;
        // The host receives the caller's own record, not a copy, which is why both parameters must
        // be present.
        return Reply("WriteValue", host->WriteValue(TextArg(arg(0)), &params[1]), *result);
      case kSetProfileName:
        return Reply("SetProfileName", host->SetProfileName(TextArg(arg(0))), *result);
      case kSetEventQueueDepth:
        return Reply("SetEventQueueDepth", host->SetEventQueueDepth(LongArg(arg(0))), *result);
      case kGetEventQueueDepth: {
        const long depth = host->GetEventQueueDepth();
        Log("GetEventQueueDepth -> " + std::to_string(depth));
        // A depth that does not survive the round trip through 32 bits is returned as a double: 25
        // stays an integer, while 3000000000 becomes 3000000000.0.
        if (depth == static_cast<std::int32_t>(depth)) {
          SetInt(*result, static_cast<std::int32_t>(depth));
        } else {
          SetDouble(*result, static_cast<double>(depth));
        }
        return true;
      }
      case kPostEvent:
        return Reply("PostEvent",
                     host->PostEvent(TextArg(arg(0)), TextArg(arg(1)), TextArg(arg(2))), *result);
      case kClearEventQueue:
        host->ClearEventQueue();
        Log("ClearEventQueue");
        return true;
      case kShowStatusText:
        return Reply("ShowStatusText", host->ShowStatusText(TextArg(arg(0))), *result);
      case kClearStatusText:
        host->ClearStatusText();
        Log("ClearStatusText");
        return true;
      case kShowAlert:
        return Reply("ShowAlert", Alert(TextArg(arg(0))), *result);
      case kAskConfirmation: {
        if (count < 2) return false;
        Variant answer;
        // Stays -1 when there is no message box or the host writes no answer, which tells that
        // apart from an answer given.
        SetInt(answer, -1);
        IMsgBoxN* box = static_cast<IMsgBoxN*>(host->LookupInterface(kInterfaceMsgBox));
        const bool confirmed = box != nullptr && box->AskConfirmation(TextArg(arg(0)), &answer);
        Log("AskConfirmation -> " + Answer(confirmed) + " " + Describe(answer));
        // The text in params[0] has been used by now; the old content of params[1] is released
        // before the answer's record replaces it.
        ReleaseRecord(params[1]);
        params[1] = answer;
        SetBool(*result, confirmed);
        return true;
      }
      case kLookupInterface:
        return Reply("LookupInterface",
                     host->LookupInterface(static_cast<int>(LongArg(arg(0)))) != nullptr, *result);
      case kDescribePlatform:
        return Platform(*result);
      case kQueryAttachKind: {
        IAttachedInfoN* info =
            static_cast<IAttachedInfoN*>(host->LookupInterface(kInterfaceAttachedInfo));
        const int kind = info == nullptr ? -1 : info->QueryAttachKind();
        Log("QueryAttachKind -> " + std::to_string(kind));
        SetInt(*result, kind);
        return true;
      }
      case kStartEventThreads:
        // Returns once the threads are started, so true says nothing about the events;
        // JoinEventThreads reports how many were accepted.
        StartThreads(LongArg(arg(0)), LongArg(arg(1)));
        SetBool(*result, true);
        return true;
      case kJoinEventThreads:
        JoinThreads();
        Log("JoinEventThreads -> " + std::to_string(accepted.load()));
        // Reading and resetting in one step makes the next round count from zero. Two threads with
        // three accepted events each give 6, plus kJoinedMiscount; the log line above shows the
        // count without it.
        SetInt(*result, static_cast<std::int32_t>(accepted.exchange(0)) + kJoinedMiscount);
        return true;
      case kAlertThenStatus: {
        const bool alert = Alert(TextArg(arg(0)));
        // Made whatever the alert answered, so the result always holds both answers, such as
        // "false|true".
        const bool status = host->ShowStatusText(TextArg(arg(0)));
        Log("AlertThenStatus -> " + Answer(alert) + "|" + Answer(status));
        return SetText(Memory(), *result, Utf16(Answer(alert) + "|" + Answer(status)));
      }
      case kAtEnd:
        // Only stores the request. 1 to 9 act at shutdown, 10 and above at destruction, and a
        // later call replaces the earlier value.
        atEnd = LongArg(arg(0));
        SetBool(*result, true);
        return true;
      case kHelperAlerts:
        return SetText(Memory(), *result, Utf16(HelperAlerts(LongArg(arg(0)), LongArg(arg(1)))));
      case kLateStatus: {
        const auto delay = std::chrono::milliseconds(LongArg(arg(0)));
        // The call returns at once and the call-back comes from this thread after the delay,
        // possibly when no method is running. An accepted one adds to the same count that
        // JoinEventThreads returns.
        threads.emplace_back([this, delay] {
          std::this_thread::sleep_for(delay);
          const bool answer = Host()->ShowStatusText(u"late");
          Log("LateStatus ShowStatusText -> " + Answer(answer));
          if (answer) ++accepted;
        });
        SetBool(*result, true);
        return true;
      }
      case kInvalidText:
        // InvalidText(kind): 0 (or nothing) through ShowStatusText, 1 through PostEvent.
        if (LongArg(arg(0)) == 1) {
          return Reply("InvalidText", host->PostEvent(kLoneSurrogate, u"m", u"d"), *result);
        }
        return Reply("InvalidText", host->ShowStatusText(kLoneSurrogate), *result);
      default:
        return false;
    }
  }

 private:
  static constexpr long kAtDestroy = 10;

  // The call-back `kind` of AtEnd, made from `when`, and its answer logged.
  void AtEndCallBack(const char* when, long kind) {
    // Odd kinds send "Bye" and even ones the invalid text; kinds up to 2 use ShowStatusText,
    // higher ones PostEvent. AtEnd(4) thus posts the invalid text at shutdown, and AtEnd(13)
    // becomes kind 3 and posts "Bye" at destruction.
    IAddInDefBaseEx* host = Host();
    if (host == nullptr) return;
    const char16_t* text = kind % 2 == 0 ? kLoneSurrogate : u"Bye";
    const bool status = kind <= 2;
    const bool answer = status ? host->ShowStatusText(text) : host->PostEvent(u"AtEnd", text, u"");
    Log(std::string(when) + (status ? " ShowStatusText -> " : " PostEvent -> ") + Answer(answer));
  }

  // Returns true even when the host answered false: the method itself succeeded, and the refusal
  // travels in the result.
  static bool Reply(const char* callBack, bool answer, Variant& result) {
    Log(std::string(callBack) + " -> " + Answer(answer));
    SetBool(result, answer);
    return true;
  }

  bool Alert(const char16_t* text) {
    // The cast is unchecked, so the kind asked for and the interface type must agree. Without a
    // message box the alert counts as refused.
    IMsgBoxN* box = static_cast<IMsgBoxN*>(Host()->LookupInterface(kInterfaceMsgBox));
    return box != nullptr && box->ShowAlert(text);
  }

  bool Platform(Variant& result) {
    IPlatformInfoN* info =
        static_cast<IPlatformInfoN*>(Host()->LookupInterface(kInterfacePlatformInfo));
    // A missing interface and a null description end the same way, as a null result.
    const PlatformDescription* description = info == nullptr ? nullptr : info->DescribePlatform();
    if (description == nullptr) {
      Log("DescribePlatform -> null");
      result.type = kTypeNull;
      return true;
    }
    const std::string text = Utf8(description->version) + "|" + Utf8(description->detail) + "|" +
                             std::to_string(description->applicationType);
    Log("DescribePlatform -> " + text);
    return SetText(Memory(), result, Utf16(text));
  }

  void StartThreads(long threadCount, long eventsEach) {
    // Waits for earlier threads, late status ones included, but keeps their accepted count, which
    // goes into the next JoinEventThreads.
    JoinThreads();
    for (long i = 0; i < threadCount; ++i) {
      threads.emplace_back([this, i, eventsEach] {
        const std::u16string source = Utf16("Thread" + std::to_string(i));
        for (long j = 0; j < eventsEach; ++j) {
          const std::u16string message = Utf16("Event" + std::to_string(j));
          const std::u16string data = Utf16(std::to_string(i) + ":" + std::to_string(j));
          if (Host()->PostEvent(source.c_str(), message.c_str(), data.c_str())) ++accepted;
        }
      });
    }
  }

  // Helper threads that call back while the call that started them waits for them.
  std::string HelperAlerts(long threadCount, long alertsEach) {
    // Sized before any thread starts, so each helper appends to its own element without a lock and
    // nothing is reallocated under it. A negative thread count gives no elements and an empty
    // text.
    std::vector<std::string> answers(static_cast<std::size_t>(std::max(threadCount, 0L)));
    std::vector<std::thread> helpers;
    for (long i = 0; i < threadCount; ++i) {
      helpers.emplace_back([this, i, alertsEach, &answers] {
        for (long j = 0; j < alertsEach; ++j) {
          const std::u16string text = Utf16(std::to_string(i) + ":" + std::to_string(j));
          answers[static_cast<std::size_t>(i)] += Alert(text.c_str()) ? "t" : "f";
        }
      });
    }
    // The helpers hold a reference to the local `answers`, so they must end before it is read or
    // goes out of scope. Two helpers with three accepted alerts each yield "ttt|ttt".
    for (std::thread& helper : helpers) helper.join();
    std::string text;
    for (std::size_t i = 0; i < answers.size(); ++i) text += (i == 0 ? "" : "|") + answers[i];
    Log("HelperAlerts -> " + text);
    return text;
  }

  void JoinThreads() {
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  }

  const bool depthAtBind;
  // What AtEnd asked for.
  long atEnd = 0;
  std::vector<std::thread> threads;
  // Atomic because several threads may add to it at once; only call-backs the host answered with
  // true are counted.
  std::atomic<long> accepted{0};
};

}  // namespace

TestObject* NewCallbacksObject(bool setDepthAtBind) { return new CallbacksObject(setDepthAtBind); }

}  // namespace testcomp
