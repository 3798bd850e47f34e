// capture show FILE: a capture as a timestamped log, one line a record.
#include <cstdint>
#include <cstdio>
#include <optional>

#include "capture/capture_reader.h"
#include "tool/capture_words.h"
#include "tool/commands.h"
#include "tool/request_answers.h"
#include "tool/terminal_text.h"
#include "tool/tool.h"
#include "tool/value_notation.h"
#include "values/message.h"

namespace tool {
namespace {

using capture::Record;

std::string Seconds(std::uint64_t nanoseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "+%.6f", static_cast<double>(nanoseconds) / 1e9);
  return text;
}

// The time of `record` since the first record; 0 for a record that says it came earlier.
std::uint64_t SinceStart(const Record& record, std::uint64_t start) {
  return record.time >= start ? record.time - start : 0;
}

bool IsUnsignedKey(capture::FieldKey key) {
  using capture::FieldKey;
  return key == FieldKey::kHostId || key == FieldKey::kProcessId || key == FieldKey::kObjectId ||
         key == FieldKey::kSucceeded || key == FieldKey::kSignal || key == FieldKey::kElapsed;
}

// A field's value: a number for the keys that hold one, a text for every other.
values::Message FieldValue(const capture::Field& field) {
  const bool isSigned =
      field.key == capture::FieldKey::kRequestType || field.key == capture::FieldKey::kMemberNumber;
  if (field.bytes.size() == 8 && (isSigned || IsUnsignedKey(field.key))) {
    std::uint64_t number = 0;
    for (int i = 7; i >= 0; --i) {
      number = number << 8 | static_cast<std::uint8_t>(field.bytes[static_cast<std::size_t>(i)]);
    }
    if (isSigned) return static_cast<std::int64_t>(number);
    return number;
  }
  return field.bytes;
}

std::string LogLine(const Record& record, std::uint64_t start, const CapturedObjects& objects,
                    bool neverAnswered) {
  const std::string time = Seconds(SinceStart(record, start));
  if (record.IsFrame()) {
    return time + "  " + TerminalText(record.channel) + "  " + DirectionText(record) + "  " +
           TerminalText(FrameBodyText(record)) +
           (neverAnswered ? std::string(" ") + RequestAnswers::kMark : "");
  }
  // The record's texts are the host's, or whoever wrote the file: each stays on its line.
  std::string line = time + "  " + TerminalText(HostRecordText(record, objects));
  for (const std::string& frame : BacktraceFrames(record)) {
    line += "\n      " + TerminalText(frame);
  }
  return line;
}

// {"time_ns": ..., "record": "frame read", "channel": ..., "direction": ..., "message": ...}
// for a frame; the host's records give their fields by name.
std::string JsonLine(const Record& record, std::uint64_t start, const CapturedObjects& objects,
                     bool neverAnswered) {
  values::Message line{{"time_ns", SinceStart(record, start)},
                       {"record", capture::KindName(record.kind)}};
  if (record.IsFrame()) {
    line["channel"] = record.channel;
    line["direction"] = DirectionText(record);
    line["incomplete"] = record.Incomplete();
    line["bytes"] = record.body.size();
    if (neverAnswered) line["never_answered"] = true;
    if (std::optional<values::Message> message = FrameMessage(record)) {
      // Binary values and dates as the tool's notation words, as everywhere else.
      line["message"] = values::ParseJsonText(FormatValue(*message));
    } else {
      line["hex"] = FrameHex(record);
    }
  } else {
    line["text"] = HostRecordText(record, objects);
    values::Message fields = values::Message::object();
    for (const capture::Field& field : record.fields) {
      const std::string name = capture::FieldName(field.key);
      values::Message value = FieldValue(field);
      if (field.key == capture::FieldKey::kArgument) {
        fields[name].push_back(value);
      } else if (field.key == capture::FieldKey::kBacktrace) {
        fields[name] = BacktraceFrames(record);
      } else {
        fields[name] = value;
      }
    }
    line["fields"] = fields;
  }
  return values::DumpCompact(line);
}

}  // namespace

int RunCaptureCommand(CommandContext& context, const Operands& operands) {
  const std::string& file = operands[1];
  capture::CaptureReader reader(file);
  if (!reader.Error().empty()) {
    context.output.Err("extrun-platform: cannot read the capture " + file + ": " + reader.Error());
    return kExitUsage;
  }
  // A first pass for what the lines name (the members of a crash) and which requests got no
  // reply, a second for the lines: one record is held at a time.
  CapturedObjects objects;
  RequestAnswers answers;
  std::optional<std::uint64_t> start;
  Record record;
  while (reader.Next(record)) {
    if (!start) start = record.time;
    objects.Note(record);
    answers.Note(record);
  }
  reader.Rewind();
  while (reader.Next(record)) {
    const bool neverAnswered = answers.NeverAnswered(record);
    context.output.Out(context.options.json
                           ? JsonLine(record, start.value_or(0), objects, neverAnswered)
                           : LogLine(record, start.value_or(0), objects, neverAnswered));
  }
  if (!reader.Warning().empty()) {
    // The reason of a capture stop record comes from the file: it stays on its line.
    context.output.Err("warning: " + file + ": " + TerminalText(reader.Warning()));
  }
  return 0;
}

}  // namespace tool
