/*
 * Puts captured records into words: host records as one-line sentences, frames as a formatted
 * message or as hex. HostRecordText picks the wording by kind, and crashes, slow calls and
 * component exceptions share ServedRequestText to say what the host was doing. Names of members
 * come from CapturedObjects, which must be given the records in capture order through Note before
 * its descriptions can be used. A field a record lacks is replaced by a placeholder or left out,
 * so incomplete records still give a text.
 */
#include "tool/capture_words.h"

#include <cstring>
#include <limits>
#include <optional>

#include "peer/protocol.h"
#include "tool/channel.h"
#include "tool/value_notation.h"

namespace tool {
namespace {

using capture::FieldKey;
using capture::Record;
using capture::RecordKind;

// A frame body that does not decode is shown by at most this many of its first bytes.
constexpr std::size_t kHexShown = 64;

// Two digits a byte, high half first and without separators: 1F 0A gives "1F0A". A body of 65
// bytes gives 128 digits and "...".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < kHexShown; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  if (bytes.size() > kHexShown) text += "...";
  return text;
}

// Both parts are optional: "object 7 (Main)" with id and class, plain "object" with neither.
std::string ObjectName(const Record& record) {
  std::string name = "object";
  if (std::optional<std::uint64_t> id = record.Number(FieldKey::kObjectId)) {
    name += " " + std::to_string(*id);
  }
  if (std::optional<std::string> className = record.Text(FieldKey::kClassName)) {
    name += " (" + *className + ")";
  }
  return name;
}

std::string LibraryLoadText(const Record& record) {
  std::string loader = record.Text(FieldKey::kLoader).value_or("?");
  if (std::optional<std::uint64_t> id = record.Number(FieldKey::kObjectId)) {
    loader += " " + std::to_string(*id);
  }
  const std::string path = record.Text(FieldKey::kPath).value_or("");
  // The optional is compared directly, so a record without the field takes the failure wording
  // below, the same as one that says 0.
  if (record.Number(FieldKey::kSucceeded) == 1u) {
    return "library load by " + loader + ": " + path + " loaded";
  }
  return "library load by " + loader + ": " + path +
         " did not load: " + record.Text(FieldKey::kError).value_or("(no reason given)");
}

std::string AttachText(const Record& record) {
  if (record.Number(FieldKey::kSucceeded) == 1u) {
    return ObjectName(record) + " attached: extension \"" +
           record.Text(FieldKey::kExtensionName).value_or("") + "\", object channel " +
           record.Text(FieldKey::kChannel).value_or("?") + ", callback channel " +
           record.Text(FieldKey::kCallbackChannel).value_or("?");
  }
  return ObjectName(record) +
         " not attached: " + record.Text(FieldKey::kReason).value_or("(no reason given)");
}

}  // namespace

// The checks run from the least known to the most: no request type means outside any request, a
// type without an object id means a control message, and only then are the object's members looked
// at. For method 0 named Echo the brief wording gives "in method 0 (Echo)", the other "during the
// call of method 0 (Echo)".
std::string ServedRequestText(const Record& record, const CapturedObjects& objects,
                              RequestWording wording) {
  const bool brief = wording == RequestWording::kBrief;
  const std::int64_t type = record.Signed(FieldKey::kRequestType).value_or(-1);
  const std::int64_t member = record.Signed(FieldKey::kMemberNumber).value_or(-1);
  if (type < 0) return "outside any request";
  if (!record.Number(FieldKey::kObjectId)) {
    return (brief ? "in control message " : "while handling control message ") +
           std::to_string(type);
  }
  const Description* description = nullptr;
  if (auto found = objects.descriptions.find(*record.Number(FieldKey::kObjectId));
      found != objects.descriptions.end()) {
    description = &found->second;
  }
  // An empty description stands in when the capture holds none for the object, so `members` can be
  // bound without a null check. It has to outlive `label`, which uses it by reference.
  const Description none;
  const Description& members = description != nullptr ? *description : none;
  const std::string number = std::to_string(member);
  // Only a number a request can carry names a member; any other is shown as it is. The brief
  // words name only the members of a description the capture holds.
  const bool named = member >= std::numeric_limits<std::int32_t>::min() &&
                     member <= std::numeric_limits<std::int32_t>::max() &&
                     (description != nullptr || !brief);
  // The range test in `named` comes before the cast because narrowing would change the number:
  // 4294967296 would turn into 0 and be given the name of member 0.
  const auto label = [&](std::string (*name)(const Description&, std::int32_t)) {
    return named ? " (" + name(members, static_cast<std::int32_t>(member)) + ")" : std::string();
  };
  const std::string during = brief ? "in " : "during ";
  switch (type) {
    case peer::kCallMethodType:
      return (brief ? "in method " : "during the call of method ") + number + label(MethodLabel);
    case peer::kSetPropertyType:
      return during + "the setting of property " + number + label(PropertyLabel);
    case peer::kGetPropertyType:
      return during + "the reading of property " + number + label(PropertyLabel);
    // Other requests show their type number. The brief form adds the object; the longer one adds
    // the member only from 0 up, since -1 also stands for a record without one.
    default:
      if (brief) return "in request " + std::to_string(type) + " of " + ObjectName(record);
      return "during request " + std::to_string(type) +
             (member >= 0 ? ", member " + number : std::string());
  }
}

namespace {

// ": the words" of a record's reason; nothing when it has none.
std::string ReasonSuffix(const Record& record) {
  const std::optional<std::string> reason = record.Text(FieldKey::kReason);
  return reason ? ": " + *reason : std::string();
}

std::string CrashText(const Record& record, const CapturedObjects& objects) {
  const int signal = static_cast<int>(record.Number(FieldKey::kSignal).value_or(0));
  std::string text = "crash: signal " + std::to_string(signal);
  // strsignal may return null on some platforms, and a later call may overwrite its text, so the
  // result is tested and copied at once. Signal 11 reads "signal 11 (Segmentation fault)" with
  // glibc in English.
  if (const char* description = ::strsignal(signal)) text += std::string(" (") + description + ")";
  return text + " " + CrashPlaceText(record, objects) + ReasonSuffix(record);
}

}  // namespace

// A crash without an object id is placed on the main thread, which gives for example "on the main
// thread while handling control message 4".
std::string CrashPlaceText(const Record& crash, const CapturedObjects& objects) {
  return (crash.Number(FieldKey::kObjectId) ? "in " + ObjectName(crash) : "on the main thread") +
         " " + ServedRequestText(crash, objects, RequestWording::kPlace);
}

void CapturedObjects::Note(const Record& record) {
  if (record.kind == RecordKind::kObjectAttach) {
    // The object's thread writes its attach record before its description.
    if (auto id = record.Number(FieldKey::kObjectId)) {
      // If a later object uses the same channel name, it takes over the entry, so frames from then
      // on are credited to it.
      idOfChannel_[record.Text(FieldKey::kChannel).value_or("")] = *id;
    }
    return;
  }
  if (record.kind != RecordKind::kFrameWritten) return;
  const auto id = idOfChannel_.find(record.channel);
  // Frames of unknown channels, and of objects already described, are dropped before the costlier
  // decoding of the body. The first readable description of an object is therefore the one that
  // stays.
  if (id == idOfChannel_.end() || descriptions.count(id->second) != 0) return;
  const std::optional<values::Message> message = BodyMessage(record.body);
  if (!message || MessageType(*message) != peer::kDescribeReplyType) return;
  try {
    // The right side is evaluated before the map entry is made, so a description that cannot be
    // read leaves no empty entry behind, and a later reply can still supply one.
    descriptions[id->second] = ReadDescription(*message);
  } catch (const std::exception&) {
  }
}

std::string HostRecordText(const Record& record, const CapturedObjects& objects) {
  switch (record.kind) {
    case RecordKind::kHostStart: {
      std::string text =
          "host start: extrun " + record.Text(FieldKey::kVersion).value_or("?") + ", host id " +
          std::to_string(record.Number(FieldKey::kHostId).value_or(0)) + ", process " +
          std::to_string(record.Number(FieldKey::kProcessId).value_or(0)) + ", arguments:";
      for (const std::string& argument : record.Texts(FieldKey::kArgument)) {
        text += " " + argument;
      }
      return text;
    }
    case RecordKind::kLibraryLoad:
      return LibraryLoadText(record);
    case RecordKind::kObjectAttach:
      return AttachText(record);
    case RecordKind::kObjectEnd:
      return ObjectName(record) + " ended: " + record.Text(FieldKey::kReason).value_or("?");
    case RecordKind::kControlEnd:
      return "control loop ended: " + record.Text(FieldKey::kReason).value_or("?");
    case RecordKind::kCrash:
      return CrashText(record, objects);
    case RecordKind::kCaptureStop:
      return "capture stopped: " + record.Text(FieldKey::kReason).value_or("(no reason given)");
    case RecordKind::kSlowCall:
      return "slow call in " + ObjectName(record) + " " +
             ServedRequestText(record, objects, RequestWording::kPlace) + ": " +
             std::to_string(record.Number(FieldKey::kElapsed).value_or(0)) + " ms" +
             ReasonSuffix(record);
    case RecordKind::kComponentException:
      return "component exception in " + ObjectName(record) + " " +
             ServedRequestText(record, objects, RequestWording::kPlace) + ReasonSuffix(record);
    // Any other kind, frames among them, gets just its kind name and the size of its body.
    default:
      return capture::KindName(record.kind) + " (" + std::to_string(record.body.size()) + " bytes)";
  }
}

// Splits the text at newlines and drops empty lines: "a\n\nb\n" gives "a" and "b". A last line
// without a newline is kept, and a record without a backtrace gives an empty list.
std::vector<std::string> BacktraceFrames(const Record& record) {
  std::vector<std::string> frames;
  const std::string text = record.Text(FieldKey::kBacktrace).value_or("");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) frames.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return frames;
}

std::optional<values::Message> FrameMessage(const Record& frame) {
  // The missing bytes of a cut frame would be read as part of its message.
  if (frame.Incomplete() && !frame.Written()) return std::nullopt;
  return BodyMessage(frame.body);
}

std::string FrameHex(const Record& frame) { return Hex(frame.body); }

// The number alone does not tell which channel it came from, so the caller must know that it is a
// control message. An empty result leaves the wording for other types to the caller.
std::optional<std::string> ControlMessageName(std::int64_t type) {
  switch (type) {
    case peer::kInitType:
      return "init";
    case peer::kCreateObjectType:
      return "create object";
    case peer::kSetLibraryPathType:
      return "set library path";
    case peer::kCountObjectsType:
      return "count objects";
    case peer::kListClassesType:
      return "list classes";
    default:
      return std::nullopt;
  }
}

std::string DirectionText(const Record& frame) {
  return frame.Written() ? "host->platform" : "platform->host";
}

std::string FrameBodyText(const Record& frame) {
  std::string text;
  // The same condition under which FrameMessage refuses to decode, so the text can tell a cut
  // frame from a whole body that is no message. With 3 of 10 bytes, 01 02 03, the result is "(3
  // bytes 010203) [cut: 3 of 10 bytes]".
  const bool cut = frame.Incomplete() && !frame.Written();
  if (std::optional<values::Message> message = FrameMessage(frame)) {
    text = FormatValue(*message);
  } else {
    text = std::string(cut ? "(" : "(not a message: ") + std::to_string(frame.body.size()) +
           " bytes " + Hex(frame.body) + ")";
  }
  // A written frame whose write failed is still decoded, so its message can appear in front of
  // this note.
  if (frame.Incomplete()) {
    text += frame.Written() ? " [the write failed]"
                            : " [cut: " + std::to_string(frame.body.size()) + " of " +
                                  std::to_string(frame.announced) + " bytes]";
  }
  if ((frame.flags & wire::capture_format::kFrameShortened) != 0) {
    text += " [shortened: " + std::to_string(frame.announced) + " bytes announced]";
  }
  return text;
}

}  // namespace tool
