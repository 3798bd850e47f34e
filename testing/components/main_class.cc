// Class "Main" of the full test component: values of every kind, defaults, in-place changes,
// failures, crashes and a call that blocks.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "full_classes.h"
#include "full_component.h"

namespace testcomp {
namespace {

using namespace component;
using namespace main_class;

// Bumped by kUnblock; a blocked call returns when it changes.
std::atomic<long> unblockGeneration{0};

// Eight UTF-16 units for seven characters, as the emoji takes a surrogate pair. Code that confuses
// units with characters gets a wrong length.
const std::u16string kInitialValue = u"Grüße 😀";

class MainObject : public TestObject {
 public:
  MainObject() {
    extensionName = u"FullMain";
    version = kVersion;
    // The position in the list is the number that Call switches on, so the order must match the
    // constants of main_class. An empty second name leaves "Hidden" without one. "NegativeParams"
    // has no case in Call and fails if it is called.
    methods = {
        {{u"Reset", u"Zurücksetzen"}, 0, false},
        {{u"DoubleFirst", u"ErstesVerdoppeln"}, 2, true},
        {{u"WithDefaults", u"MitVorgaben"}, 3, true},
        {{u"DescribeArgs", u"ArgumenteBeschreiben"}, 2, false},
        {{u"ChangeType", u"TypWechseln"}, 1, false},
        {{u"Echo", u"Echo"}, 1, true},
        {{u"Fail", u"Scheitern"}, 1, true},
        {{u"MakeValue", u"WertErzeugen"}, 1, true},
        {{u"Hidden", u""}, 0, false},
        {{u"Crash", u"Absturz"}, 0, false},
        {{u"Abort", u"Abbrechen"}, 0, false},
        {{u"Block", u"Blockieren"}, 2, true},
        {{u"Unblock", u"Freigeben"}, 0, false},
        {{u"NoParams", u"OhneParameter"}, 0, true},
        {{u"NegativeParams", u"NegativeParameter"}, -1, true},
    };
    properties = {
        {{u"Counter", u"Zähler"}, true, true},
        {{u"Value", u"Wert"}, true, true},
        {{u"ReadOnly", u"NurLesen"}, true, false},
        {{u"WriteOnly", u"NurSchreiben"}, false, true},
        {{u"Locale", u"Gebietsschema"}, true, false},
        {{u"LanguageCode", u"Sprachcode"}, true, false},
        {{u"HiddenProperty", u""}, true, true},
        {{u"Failing", u"Fehlerhaft"}, true, true},
    };
    // Cleared first so that the record has a defined state before it is filled. The text is set
    // with null in place of Memory(), unlike the later calls.
    Zero(value);
    SetText(nullptr, value, kInitialValue);
  }
  ~MainObject() override { ReleaseRecord(value); }

 protected:
  bool Call(long method, Variant* result, Variant* params, long count) override {
    switch (method) {
      case kReset:
        counter = 0;
        // The old buffer is released before SetText overwrites the record. Only the counter and
        // the value are reset; `hidden` and `writeOnly` keep what was last written.
        ReleaseRecord(value);
        return SetText(Memory(), value, kInitialValue);
      case kDoubleFirst:
        // Wraps around past the 32-bit range, as the platform's own integers would.
        if (count >= 1 && params[0].type == kTypeInt32) {
          // Multiplied as unsigned because signed overflow is undefined in C++. For example,
          // 1500000000 doubles to 3000000000, which is stored as -1294967296.
          params[0].int32Value =
              static_cast<std::int32_t>(static_cast<std::uint32_t>(params[0].int32Value) * 2u);
        }
        // A parameter of another type stays as it is. The result is 7 in every case, so it says
        // nothing about whether the parameter was changed.
        if (count >= 1 && params[0].type == kTypeDouble) params[0].doubleValue *= 2;
        SetInt(*result, 7);
        return true;
      case kWithDefaults:
        return SetText(Memory(), *result, Utf16(DescribeAll(params, count)));
      case kDescribeArgs:
        return true;
      case kChangeType:
        Replace(params[0]);
        return SetText(Memory(), params[0], u"geändert 😀");
      case kEcho:
        return CopyRecord(Memory(), params[0], *result);
      case kFail:
        Replace(params[0]);
        // Parameter and result are both filled before the call reports failure, so the caller gets
        // 99 and 13 together with a false answer.
        SetInt(params[0], 99);
        SetInt(*result, 13);
        return false;
      case kMakeValue:
        return Make(LongArg(params[0]), *result);
      case kHidden:
        return true;
      case kCrash:
        Log("Crash");
        // The line is logged first, since the signal normally ends the process here. The return is
        // reached only if the signal is ignored or a handler returns.
        std::raise(SIGSEGV);
        return false;
      case kAbort:
        Log("Abort");
        std::abort();
      case kBlock:
        SetBool(*result, Block(TextArg(params[0]), LongArg(params[1])));
        return true;
      case kUnblock:
        // Has to come from another thread than the blocked call, which occupies its own. It
        // releases all calls blocked at that moment, in every object of the class.
        ++unblockGeneration;
        return true;
      case kNoParams:
        SetInt(*result, 42);
        return true;
      default:
        return false;
    }
  }

  // Positions count from 0. The first parameter of "WithDefaults" and the path of "Block" have no
  // default; the timeout of "Block" defaults to 30000 ms, half a minute.
  bool Default(long method, long position, Variant* out) override {
    if (method == kWithDefaults && position == 1) {
      SetInt(*out, 10);
      return true;
    }
    if (method == kWithDefaults && position == 2) return SetText(Memory(), *out, u"défaut");
    if (method == kBlock && position == 1) {
      SetInt(*out, 30000);
      return true;
    }
    return false;
  }

  bool Read(long number, Variant* out) override {
    switch (number) {
      case kCounter:
        SetInt(*out, counter);
        return true;
      case kValue:
        // The reader gets a copy, so that releasing it leaves the object's own value intact.
        return CopyRecord(Memory(), value, *out);
      case kReadOnly:
        return SetText(Memory(), *out, u"fest");
      case kLocale:
        return SetText(Memory(), *out, appliedLocale);
      case kLanguageCode:
        return SetText(Memory(), *out, appliedLanguage);
      case kHiddenProperty:
        SetInt(*out, hidden);
        return true;
      case kFailing:
        // A value left behind by a failed read is the host's to release.
        SetText(Memory(), *out, u"nicht gelesen");
        return false;
      default:
        return false;
    }
  }

  bool Write(long number, Variant* in) override {
    switch (number) {
      case kCounter:
        // Only the exact integer type is accepted; anything else fails and leaves the counter
        // unchanged. "HiddenProperty" differs: it converts through LongArg and narrows to 32 bits.
        if (in->type != kTypeInt32) return false;
        counter = in->int32Value;
        return true;
      case kValue:
        ReleaseRecord(value);
        return CopyRecord(Memory(), *in, value);
      case kWriteOnly:
        writeOnly = LongArg(*in);
        return true;
      case kHiddenProperty:
        hidden = static_cast<std::int32_t>(LongArg(*in));
        return true;
      default:
        return false;
    }
  }

 private:
  // A parameter we overwrite: the buffer the host put there is ours to release.
  static void Replace(Variant& param) {
    if (param.type == kTypeText || param.type == kTypeBinary) {
      // Logged before the release, because the description is taken from the record while it still
      // holds its buffer.
      Log("Released " + Describe(param));
    }
    ReleaseRecord(param);
  }

  bool Make(long kind, Variant& out) {
    // Static because the host follows the reference after this call has returned; a local would be
    // gone by then. All objects share it, and it is cleared before each use.
    static Variant referenced;
    static const std::uint8_t bytes[] = {0x00, 0xFF, 0x10};
    Zero(out);
    switch (kind) {
      case kMakeEmpty:
        return true;
      case kMakeNull:
        out.type = kTypeNull;
        return true;
      case kMakeInt:
        SetInt(out, -5);
        return true;
      case kMakeUInt:
        out.type = kTypeUInt32;
        out.uint32Value = 0xFFFFFFFFu;
        return true;
      case kMakeIntAlt:
        out.type = kTypeInt32Alt;
        // All 32 bits are set: 4294967295 when read as unsigned, as in the case above, but -1 when
        // read as signed.
        out.uint32Value = 0xFFFFFFFFu;
        return true;
      case kMakeUIntAlt:
        out.type = kTypeUInt32Alt;
        out.uint32Value = 7;
        return true;
      case kMakeDouble:
        SetDouble(out, 2.5);
        return true;
      case kMakeDoubleAlt:
        out.type = kTypeDoubleAlt;
        out.doubleValue = 1.25;
        return true;
      case kMakeDate:
        // In the tm convention years count from 1900 and months from 0, so 124, 0 and 15 mean 15
        // January 2024, here at 10:30:05.
        out.type = kTypeDate;
        out.dateValue.tm_year = 124;
        out.dateValue.tm_mon = 0;
        out.dateValue.tm_mday = 15;
        out.dateValue.tm_hour = 10;
        out.dateValue.tm_min = 30;
        out.dateValue.tm_sec = 5;
        return true;
      case kMakeNarrowText: {
        void* block = nullptr;
        if (Memory() == nullptr || !Memory()->Allocate(&block, 4)) return false;
        // The four bytes are "abc" and its closing zero. The count of 99 does not match them: a
        // reader that stops at the zero gets "abc", one that trusts the count runs past the block.
        std::memcpy(block, "abc", 4);
        out.type = kTypeNarrowText;
        out.buffer.narrowText = static_cast<char*>(block);
        out.buffer.count = 99;
        return true;
      }
      case kMakeBool:
        out.type = kTypeBool;
        // True, yet not 1: a host that compares with 1 instead of testing for nonzero would take
        // it for false.
        out.boolValue = 2;
        return true;
      case kMakeAccented:
        return SetText(Memory(), out, u"Grüße");
      case kMakeNonBmp:
        return SetText(Memory(), out, u"a😀b");
      case kMakeBinary:
        return SetBinary(Memory(), out, bytes, sizeof(bytes));
      case kMakeEmptyText:
        return SetText(Memory(), out, u"");
      case kMakeReference:
        Zero(referenced);
        out.type = kTypeReference;
        out.reference = &referenced;
        return true;
      case kMakeUnknown:
        out.type = 2;
        return true;
      case kMakeInvalidText:
        // A single high surrogate without its partner, which is not valid UTF-16 and has no UTF-8
        // form.
        return SetText(Memory(), out, std::u16string(1, static_cast<char16_t>(0xD800)));
      case kMakeEmptyBinary:
        return SetBinary(Memory(), out, nullptr, 0);
      default:
        return false;
    }
  }

  // Polls every 5 ms until "Unblock" runs, the file exists or the time is up. A null or empty path
  // leaves out the file check. With a timeout of 0 or less the loop never runs, and the answer is
  // false even if the file exists.
  static bool Block(const char16_t* path, long timeoutMs) {
    Log("Block start");
    // Remembered at the start, so only an "Unblock" that comes later releases this call; earlier
    // ones do not count.
    const long generation = unblockGeneration.load();
    const std::string file = path == nullptr ? std::string() : Utf8(path);
    // The steady clock keeps the timeout right when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (unblockGeneration.load() != generation ||
          (!file.empty() && access(file.c_str(), F_OK) == 0)) {
        Log("Block end released");
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Log("Block end timeout");
    return false;
  }

  std::int32_t counter = 0;
  std::int32_t hidden = 0;
  long writeOnly = 0;
  Variant value;
};

}  // namespace

TestObject* NewMainObject() { return new MainObject(); }

}  // namespace testcomp
