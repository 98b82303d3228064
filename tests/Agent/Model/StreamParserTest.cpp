#include "Agent/Model/EventStreamLines.h"
#include "Agent/Model/StreamAssembler.h"
#include "Agent/Model/StreamFixtures.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

struct Parsed {
  QStringList texts;
  QStringList tools;
  AnthropicClient::StepResponse response;
  QString errorType;
  bool operator==(const Parsed&) const = default;
};

// Feeds `stream` in chunks of `chunkSize` bytes (0: whole) the way the client does.
Parsed parse(const QByteArray& stream, qsizetype chunkSize = 0) {
  Parsed out;
  StreamAssembler assembler(
      {[&](const QString& t) { out.texts << t; }, [&](const QString& t) { out.tools << t; }});
  EventStreamLines lines;
  auto onLine = [&](QByteArrayView line) { return assembler.takeLine(line); };
  const qsizetype step = chunkSize > 0 ? chunkSize : qMax<qsizetype>(stream.size(), 1);
  bool going = true;
  for (qsizetype at = 0; going && at < stream.size(); at += step)
    going = lines.feed(stream.mid(at, step), onLine);
  if (going) lines.finish(onLine);
  out.response = assembler.finish();
  if (assembler.error()) out.errorType = assembler.error()->type;
  return out;
}

QByteArray withEndings(QByteArray stream, const char* ending) {
  return stream.replace("\n", ending);
}

QJsonArray blocks(const char* json) { return QJsonDocument::fromJson(json).array(); }

QByteArray data(const char* json) { return "data: " + QByteArray(json) + "\n"; }

}  // namespace

TEST(StreamParser, FixturesAssembleTheReply) {
  const Parsed text = parse(StreamFixtures::textReply());
  EXPECT_EQ(text.response.contentBlocks, blocks(R"([{"type":"text","text":"Hello café 日本 🎬"}])"));
  EXPECT_EQ(text.texts, (QStringList{"Hello", " café 日本 🎬"}));
  EXPECT_EQ(text.response.stopReason, "end_turn");
  EXPECT_EQ(text.response.usage, (AnthropicClient::Usage{25, 15, 100, 7}));

  const Parsed tool = parse(StreamFixtures::toolReply());
  EXPECT_EQ(
      tool.response.contentBlocks,
      blocks(R"([{"type":"thinking","thinking":"The cut goes at 3 s.","signature":"EqQBCgIYAh"},
                       {"type":"text","text":"Splitting now."},
                       {"type":"tool_use","id":"toolu_01","name":"split_clip","input":{"clip_id":"c1","at_seconds":3.5}},
                       {"type":"server_tool_use","id":"srvtoolu_01","name":"web_search","input":{"query":"j cut"}}])"));
  EXPECT_EQ(tool.tools, (QStringList{"split_clip", "web_search"}));
  EXPECT_EQ(tool.response.stopReason, "tool_use");
  EXPECT_TRUE(tool.response.truncatedToolIds.isEmpty());

  const Parsed cut = parse(StreamFixtures::cutToolReply());
  EXPECT_EQ(cut.response.contentBlocks, blocks(R"([{"type":"text","text":"Adding the title."},
                       {"type":"tool_use","id":"toolu_cut","name":"add_text","input":{}}])"));
  EXPECT_EQ(cut.response.truncatedToolIds, QSet<QString>{"toolu_cut"});
  EXPECT_EQ(cut.response.stopReason, "max_tokens");

  const Parsed error = parse(StreamFixtures::errorReply("overloaded_error"));
  EXPECT_EQ(error.errorType, "overloaded_error");
  EXPECT_EQ(error.texts, QStringList{"Half a thou"});

  const Parsed unknown = parse(StreamFixtures::unknownEventsReply());
  EXPECT_EQ(unknown.response.contentBlocks, blocks(R"([{"type":"text","text":"Done."}])"));
  EXPECT_EQ(unknown.response.stopReason, "end_turn");
}

// However the bytes arrive and whichever line ending the server uses, the
// reply is the same; byte-by-byte feeding splits every multibyte character
// and every CR LF pair.
TEST(StreamParser, SameResultForEveryChunkingAndLineEnding) {
  for (const StreamFixtures::Fixture& f : StreamFixtures::all()) {
    const Parsed reference = parse(f.stream);
    for (const char* ending : {"\n", "\r", "\r\n"}) {
      for (qsizetype chunk : {qsizetype(0), qsizetype(7), qsizetype(1)}) {
        SCOPED_TRACE(testing::Message()
                     << f.name << ", ending " << QByteArray(ending).toHex().constData()
                     << ", chunk " << chunk);
        EXPECT_EQ(parse(withEndings(f.stream, ending), chunk), reference);
      }
    }
  }
}

TEST(StreamParser, EdgeCasesOfTheEventTable) {
  const QByteArray textStart =
      data(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})");
  struct Case {
    const char* name;
    QByteArray stream;
    const char* blocks;
    QSet<QString> truncated;
    const char* stopReason = "end_turn";
  };
  const Case cases[] = {
      {"tool without arguments: empty input delta",
       data(
           R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"t1","name":"undo","input":{}}})") +
           data(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"  \n"}})"),
       R"([{"type":"tool_use","id":"t1","name":"undo","input":{}}])",
       {}},
      {"tool with no delta keeps its start input; a start without input gets {}",
       data(
           R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"t1","name":"a","input":{"k":1}}})") +
           data(
               R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"t2","name":"b"}})"),
       R"([{"type":"tool_use","id":"t1","name":"a","input":{"k":1}},{"type":"tool_use","id":"t2","name":"b","input":{}}])",
       {}},
      {"body ends mid tool input without message_delta",
       data(
           R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"t9","name":"a","input":{}}})") +
           data(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{\"x\": [1, 2"}})"),
       R"([{"type":"tool_use","id":"t9","name":"a","input":{}}])",
       {"t9"}},
      {"input that parses to a non-object is truncated",
       data(
           R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"t3","name":"a","input":{}}})") +
           data(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"[1]"}})"),
       R"([{"type":"tool_use","id":"t3","name":"a","input":{}}])",
       {"t3"}},
      {"thinking without signature and empty text are dropped",
       data(
           R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":""}})") +
           data(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"hm"}})") +
           data(
               R"({"type":"content_block_start","index":1,"content_block":{"type":"text","text":""}})") +
           data(
               R"({"type":"content_block_start","index":2,"content_block":{"type":"redacted_thinking","data":"abc"}})"),
       R"([{"type":"redacted_thinking","data":"abc"}])",
       {}},
      {"skipped index leaves an empty block; a delta there writes into it",
       textStart +
           data(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"a"}})") +
           data(
               R"({"type":"content_block_start","index":2,"content_block":{"type":"text","text":"c"}})") +
           data(
               R"({"type":"content_block_delta","index":1,"delta":{"type":"signature_delta","signature":"s"}})"),
       R"([{"type":"text","text":"a"},{"signature":"s"},{"type":"text","text":"c"}])",
       {}},
      {"deltas beyond the blocks, negative or fractional indexes change nothing",
       textStart +
           data(
               R"({"type":"content_block_delta","index":5,"delta":{"type":"text_delta","text":"x"}})") +
           data(
               R"({"type":"content_block_delta","index":-1,"delta":{"type":"text_delta","text":"x"}})") +
           data(
               R"({"type":"content_block_delta","index":0.5,"delta":{"type":"text_delta","text":"x"}})") +
           data(
               R"({"type":"content_block_start","index":100000000,"content_block":{"type":"text","text":"huge"}})") +
           data(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"ok"}})"),
       R"([{"type":"text","text":"ok"}])",
       {}},
      {"lines that are not data lines or not objects are skipped",
       textStart +
           "data:{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\","
           "\"text\":\"x\"}}\n" +
           "\n" + "event: content_block_delta\n" + "data: [1,2]\n" + "data: {not json\n" +
           data(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"y"}})"),
       R"([{"type":"text","text":"y"}])",
       {}},
      {"unknown block types are kept as the start event gave them",
       data(
           R"({"type":"content_block_start","index":0,"content_block":{"type":"web_search_tool_result","tool_use_id":"s1","content":[]}})"),
       R"([{"type":"web_search_tool_result","tool_use_id":"s1","content":[]}])",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = parse(c.stream);
    EXPECT_EQ(p.response.contentBlocks, blocks(c.blocks));
    EXPECT_EQ(p.response.truncatedToolIds, c.truncated);
    EXPECT_EQ(p.response.stopReason, c.stopReason);
  }
}

TEST(StreamParser, UsageIsSummedAndReplacedAsTheEventsSay) {
  const QByteArray start = data(
      R"({"type":"message_start","message":{"usage":{"input_tokens":10,"cache_read_input_tokens":4}}})");
  const Parsed twoStarts = parse(
      start + start + data(R"({"type":"message_delta","delta":{},"usage":{"output_tokens":3}})") +
      data(
          R"({"type":"message_delta","delta":{"stop_reason":"pause_turn"},"usage":{"output_tokens":9}})"));
  EXPECT_EQ(twoStarts.response.usage, (AnthropicClient::Usage{20, 9, 8, 0}));
  EXPECT_EQ(twoStarts.response.stopReason, "pause_turn");

  const Parsed noDelta = parse(start);
  EXPECT_EQ(noDelta.response.stopReason, "end_turn");
  EXPECT_EQ(noDelta.response.usage.outputTokens, 0);
}

TEST(StreamParser, AnErrorEventStopsReading) {
  const Parsed p = parse(StreamFixtures::errorReply("api_error") +
                         data(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})"));
  EXPECT_EQ(p.errorType, "api_error");
  EXPECT_EQ(p.response.stopReason, "end_turn");  // the message_delta after the error was never read
  EXPECT_EQ(p.response.usage.outputTokens, 0);
}
