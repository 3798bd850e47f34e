#include "tool/replay_library.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "peer/protocol.h"
#include "tool/capture_replay.h"
#include "tool/channel.h"
#include "values/cbor_codec.h"

namespace tool {
namespace {

// The most zeros added to a cut frame to see what the host makes of it.
constexpr std::size_t kMostZeros = 1 << 20;

// The "type" as the host takes it: its channels take any value that converts to an integer
// (a decimal text, a fraction cut toward zero) when they look for a chunk frame, and its control
// loop only a number when it chooses the handler.
std::optional<std::int32_t> HostType(const values::Message& message, bool numbersOnly) {
  if (!values::HasMember(message, "type")) return std::nullopt;
  const values::Message& type = values::Member(message, "type");
  if (numbersOnly && !type.is_number()) return std::nullopt;
  try {
    return values::ToInt32(type);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool IsPiece(const values::Message& message) {
  return HostType(message, false) == peer::kChunkType;
}

bool CarriesPath(const values::Message& message) {
  const std::optional<std::int32_t> type = HostType(message, true);
  if (type != peer::kInitType && type != peer::kSetLibraryPathType) return false;
  if (values::HasMember(message, "path")) return true;
  return type == peer::kInitType && values::HasMember(message, "AppInfo") &&
         values::HasMember(values::Member(message, "AppInfo"), "path");
}

}  // namespace

void LibraryPaths::Refuse(std::size_t number, const std::string& why) const {
  throw CaptureUnusableError("record " + std::to_string(number) + ": " + why +
                             "; a library path in it cannot be replaced with --library");
}

bool LibraryPaths::Replace(values::Message& message) {
  if (!CarriesPath(message)) return false;
  bool replaced = false;
  // The host takes any value for a path, as its text; an empty one loads nothing.
  const auto visit = [&](values::Message& holder) {
    if (!values::HasMember(holder, "path")) return;
    std::string path;
    try {
      path = values::ToText(holder["path"]);
    } catch (const std::exception&) {
      return;  // Nor can the host take it for a path.
    }
    if (path.empty()) return;
    if (std::find(found_.begin(), found_.end(), path) == found_.end()) found_.push_back(path);
    if (library_.empty()) return;
    holder["path"] = library_;
    replaced = true;
  };
  visit(message);
  if (HostType(message, true) == peer::kInitType && values::HasMember(message, "AppInfo")) {
    visit(message["AppInfo"]);
  }
  return replaced;
}

ControlFrames LibraryPaths::Whole(values::Message message, values::Bytes body) {
  ControlFrames frames;
  if (Replace(message)) body = values::EncodeCbor(message);
  frames.bodies.push_back(std::move(body));
  frames.message = std::move(message);
  return frames;
}

ControlFrames LibraryPaths::Next(const capture::Record& frame, std::size_t number) {
  values::Bytes body(frame.body.begin(), frame.body.end());
  if (frame.Incomplete()) {
    // The host decodes a frame cut short as the bytes that came, then zeros: what that gives is
    // looked at when the zeros are few, and taken for a path otherwise.
    const bool few = frame.announced <= body.size() || frame.announced - body.size() <= kMostZeros;
    std::optional<values::Message> message;
    if (few) {
      values::Bytes padded = body;
      padded.resize(std::max<std::size_t>(padded.size(), frame.announced), 0);
      message = BodyMessage(padded);
    }
    if (!few || (message && (CarriesPath(*message) || IsPiece(*message)))) {
      Refuse(number, "a control frame cut short, which the host reads padded with zeros");
    }
    if (!pieces_.empty()) {
      Refuse(sequenceStart_, "the chunk sequence on the control channel does not join (record " +
                                 std::to_string(number) + " is cut short)");
    }
    return ControlFrames{.bodies = {}, .message = std::nullopt};
  }
  std::optional<values::Message> message = BodyMessage(body);
  const bool piece = message && IsPiece(*message);
  if (!pieces_.empty() && !piece) {
    Refuse(sequenceStart_, "the chunk sequence on the control channel does not join (record " +
                               std::to_string(number) + " is not one of its pieces)");
  }
  if (!piece) {
    if (!message) return ControlFrames{.bodies = {std::move(body)}, .message = std::nullopt};
    return Whole(std::move(*message), std::move(body));
  }
  if (pieces_.empty()) sequenceStart_ = number;
  std::optional<std::string> text;
  try {
    text = chunks_.Add(*message);
  } catch (const std::exception& error) {
    Refuse(sequenceStart_, "the chunk sequence on the control channel does not join (record " +
                               std::to_string(number) + ": " + error.what() + ")");
  }
  pieces_.push_back(std::move(body));
  if (!text) return {};
  std::vector<values::Bytes> pieces = std::move(pieces_);
  pieces_.clear();
  values::Message joined;
  try {
    joined = values::ParseJsonText(*text);
  } catch (const std::exception&) {
    Refuse(sequenceStart_,
           "the chunk sequence on the control channel joins into a text that is "
           "not a message");
  }
  ControlFrames frames;
  if (Replace(joined)) {
    frames.bodies.push_back(values::EncodeCbor(joined));
  } else {
    frames.bodies = std::move(pieces);
  }
  frames.message = std::move(joined);
  return frames;
}

void LibraryPaths::End() const {
  if (!pieces_.empty()) {
    Refuse(sequenceStart_,
           "the chunk sequence on the control channel does not join (the capture ends before "
           "its last piece)");
  }
}

}  // namespace tool
