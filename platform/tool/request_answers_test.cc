#include "tool/request_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/cbor_codec.h"
#include "values/message.h"

namespace tool {
namespace {

using capture::FieldKey;
using capture::Record;
using capture::RecordKind;

Record Start() {
  Record record{.kind = RecordKind::kHostStart};
  record.fields = {
      {FieldKey::kArgument, "extrun"}, {FieldKey::kArgument, "ctl"}, {FieldKey::kArgument, "7"}};
  return record;
}

Record Attach(const std::string& channel) {
  Record record{.kind = RecordKind::kObjectAttach};
  record.fields = {{FieldKey::kChannel, channel}};
  return record;
}

Record Ended() { return Record{.kind = RecordKind::kObjectEnd}; }

Record Frame(bool written, const std::string& channel, const values::Message& message) {
  Record record{.kind = written ? RecordKind::kFrameWritten : RecordKind::kFrameRead};
  record.channel = channel;
  record.body = values::EncodeCbor(message);
  record.announced = static_cast<std::uint32_t>(record.body.size());
  return record;
}

Record Asked(const std::string& channel, int type) {
  return Frame(false, channel, values::Message{{"type", type}});
}
Record Answered(const std::string& channel, int type) {
  return Frame(true, channel, values::Message{{"type", type}});
}

// The requests marked in a second pass, by their index among the records.
std::vector<std::size_t> Marked(const std::vector<Record>& records) {
  RequestAnswers answers;
  for (const Record& record : records) answers.Note(record);
  std::vector<std::size_t> marked;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (answers.NeverAnswered(records[i])) marked.push_back(i);
  }
  return marked;
}

TEST(RequestAnswersTest, MarksTheRequestsThatGotNoReplyBeforeTheEnd) {
  const struct {
    const char* name;
    std::vector<Record> records;
    std::vector<std::size_t> marked;
  } kCases[] = {
      {"every request answered",
       {Start(), Asked("ctl", 0), Answered("ctl", 1), Attach("obj1"), Answered("obj1", 5),
        Asked("obj1", 2), Answered("obj1", 3), Asked("obj1", 8), Answered("obj1", 11)},
       {}},
      {"last call unanswered",
       {Start(), Attach("obj1"), Answered("obj1", 5), Asked("obj1", 2), Answered("obj1", 3),
        Asked("obj1", 2)},
       {5}},
      {"call-backs and their answers are not requests",
       {Start(), Attach("obj1"), Asked("obj1", 2), Answered("obj1", 62), Asked("obj1", 63)},
       {2}},
      {"two channels, one left open",
       {Start(), Attach("obj1"), Attach("obj2"), Asked("obj1", 6), Asked("obj2", 8),
        Answered("obj2", 9)},
       {3}},
      {"control message unanswered",
       {Start(), Asked("ctl", 0), Answered("ctl", 1), Asked("ctl", 37)},
       {3}},
      {"messages without a reply",
       {Start(), Asked("ctl", 4), Asked("ctl", 10), Asked("ctl", 12)},
       {}},
      {"a channel no attach record names", {Start(), Asked("other", 2)}, {}},
      // The first object's call stays open when its object ends; the second object's is
      // answered.
      {"a channel name used again by a new object",
       {Start(), Attach("obj1"), Answered("obj1", 5), Asked("obj1", 2), Ended(), Attach("obj1"),
        Answered("obj1", 5), Asked("obj1", 2), Answered("obj1", 3)},
       {3}},
      {"both objects of a channel name leave a request open",
       {Start(), Attach("obj1"), Asked("obj1", 8), Ended(), Attach("obj1"), Asked("obj1", 2),
        Answered("obj1", 3), Asked("obj1", 6)},
       {2, 7}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Marked(c.records), c.marked);
  }
}

}  // namespace
}  // namespace tool
