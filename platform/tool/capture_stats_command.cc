// capture stats FILE: a session at a glance, one table row per member and per object.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "peer/protocol.h"
#include "tool/capture_stats.h"
#include "tool/commands.h"
#include "tool/terminal_text.h"
#include "tool/text_table.h"
#include "tool/tool.h"
#include "values/message.h"

namespace tool {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The plus sign marks an offset from the first record: 1500000 ns gives "+0.001500". The largest
// 64-bit time needs 19 characters, so the buffer is wide enough.
std::string Seconds(std::uint64_t nanoseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "+%.6f", static_cast<double>(nanoseconds) / 1e9);
  return text;
}

// Three decimals keep each microsecond: 1234 gives "1.234".
std::string Milliseconds(std::uint32_t microseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(microseconds) / 1e3);
  return text;
}

// "Echo" for a method, "get Counter" for a property, "describe" for a request of no member.
std::string MemberText(const MemberStats& member) {
  // A call whose number could not be read has no name either, so it shows as plain "call".
  if (member.name.empty()) return member.request;
  if (member.requestType == peer::kCallMethodType) return member.name;
  return member.request + " " + member.name;
}

// The control channel has no class; the words in brackets keep its cell from being blank.
std::string ClassText(const MemberStats& member) {
  return member.control ? "(control channel)" : member.className;
}

// The first row holds the headings, and each later row must give the same 12 cells in the same
// order: seven here, four for the latency and one for the unanswered requests.
Rows MemberRows(const CaptureStats& stats) {
  Rows rows{{"Class", "Member", "Calls", "Errors", "Call-backs", "Bytes in", "Bytes out", "Min",
             "Median", "P99", "Max", "Unanswered"}};
  for (const MemberStats& member : stats.members) {
    std::vector<std::string> row{ClassText(member),
                                 MemberText(member),
                                 std::to_string(member.calls),
                                 std::to_string(member.errors),
                                 std::to_string(member.callbacks),
                                 std::to_string(member.bytesIn),
                                 std::to_string(member.bytesOut)};
    if (const std::optional<LatencySummary>& latency = member.latency) {
      for (std::uint32_t figure : {latency->min, latency->median, latency->p99, latency->max}) {
        row.push_back(Milliseconds(figure));
      }
    } else {
      // Four dashes fill the latency columns of a member without a reply, so that its last figure
      // stays under Unanswered.
      row.insert(row.end(), 4, "-");
    }
    row.push_back(std::to_string(member.unanswered));
    rows.push_back(std::move(row));
  }
  return rows;
}

// An object without a captured end shows "-", which cannot be mistaken for an end at "+0.000000".
Rows ObjectRows(const CaptureStats& stats) {
  Rows rows{{"Object", "Class", "Channel", "Created", "Ended", "Why"}};
  for (const ObjectStats& object : stats.objects) {
    rows.push_back({std::to_string(object.id), object.className, object.channel,
                    Seconds(object.created), object.ended ? Seconds(*object.ended) : "-",
                    object.why});
  }
  return rows;
}

// Each member's line has the same keys; what does not apply is null rather than empty or 0, so a
// reader of the lines can tell a missing number from member number 0.
values::Message MemberJson(const MemberStats& member) {
  values::Message line{
      {"stats", "member"},
      {"class", member.control ? values::Message() : values::Message(member.className)},
      {"control", member.control},
      {"request", member.request},
      {"request_type", member.requestType},
      {"calls", member.calls},
      {"errors", member.errors},
      {"callbacks", member.callbacks},
      {"bytes_in", member.bytesIn},
      {"bytes_out", member.bytesOut},
      {"unanswered", member.unanswered}};
  line["member"] = member.name.empty() ? values::Message() : values::Message(member.name);
  line["number"] = member.number ? values::Message(*member.number) : values::Message();
  // Null unless the member had a reply. The figures stay whole microseconds here, while the table
  // shows milliseconds.
  line["latency_us"] = values::Message();
  if (member.latency) {
    line["latency_us"] = {{"min", member.latency->min},
                          {"median", member.latency->median},
                          {"p99", member.latency->p99},
                          {"max", member.latency->max}};
  }
  return line;
}

// Times stay in whole nanoseconds, without the rounding of the table, and a null end means that
// none was captured.
values::Message ObjectJson(const ObjectStats& object) {
  return {{"stats", "object"},
          {"object_id", object.id},
          {"class", object.className},
          {"channel", object.channel},
          {"created_ns", object.created},
          {"ended_ns", object.ended ? values::Message(*object.ended) : values::Message()},
          {"why", object.why}};
}

// "Members (3, note):" and the table under it; the heading alone when it has no row.
void PrintTable(Output& output, const std::string& heading, const std::string& note,
                const Rows& rows, const std::vector<bool>& rightAligned) {
  // The heading row is not counted, so 4 rows print as 3. `rows` must hold at least that row: the
  // subtraction is unsigned and would wrap on an empty list.
  output.Out(heading + " (" + std::to_string(rows.size() - 1) + ", " + note + "):");
  if (rows.size() == 1) return;
  for (const std::string& line : FormatTable(rows, rightAligned, 2)) output.Out(line);
}

}  // namespace

// Only a capture that cannot be opened for reading ends with the usage status. One whose records
// stop early still gets its figures, followed by a warning, and status 0.
int RunCaptureStatsCommand(CommandContext& context, const Operands& operands) {
  const std::string& file = operands[1];
  capture::CaptureReader reader(file);
  if (!reader.Error().empty()) {
    context.output.Err("extrun-platform: cannot read the capture " + file + ": " + reader.Error());
    return kExitUsage;
  }
  const CaptureStats stats = ComputeCaptureStats(reader);
  // Members come first, then objects, one JSON value a line; the "stats" key tells the two kinds
  // apart. The totals line belongs to the text form only.
  if (context.options.json) {
    for (const MemberStats& member : stats.members) {
      context.output.Out(values::DumpCompact(MemberJson(member)));
    }
    for (const ObjectStats& object : stats.objects) {
      context.output.Out(values::DumpCompact(ObjectJson(object)));
    }
  } else {
    // substr(1) takes off the plus sign, since this is a length and not an offset: "+12.500000"
    // prints as "12.500000 s".
    context.output.Out(TerminalText(file) + ": " + std::to_string(stats.records) +
                       " records over " + Seconds(stats.duration).substr(1) + " s");
    // The figures and times right-aligned.
    std::vector<bool> figures(12, true);
    // Class and Member are text and stay left-aligned. The 12 flags have to match the columns of
    // MemberRows, as the 6 below match those of ObjectRows.
    figures[0] = figures[1] = false;
    PrintTable(context.output, "Members", "latency in milliseconds", MemberRows(stats), figures);
    PrintTable(context.output, "Objects", "seconds since the first record", ObjectRows(stats),
               {true, false, false, true, true, false});
  }
  // Asked after the records have been read, because the warning tells where and why they end. It
  // goes through Err, apart from the figures, so it does not mix with the JSON lines.
  if (!reader.Warning().empty()) {
    context.output.Err("warning: " + file + ": " + TerminalText(reader.Warning()));
  }
  return 0;
}

}  // namespace tool
