#include "Agent/Model/EventStreamLines.h"
#include "Agent/Model/StreamAssembler.h"
#include "Agent/Model/StreamFixtures.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

// Readable failure messages for the values these tests compare.
static void PrintTo(const QJsonArray& a, std::ostream* os) {
  *os << QJsonDocument(a).toJson(QJsonDocument::Compact).constData();
}

namespace AnthropicClient {
static void PrintTo(const Usage& u, std::ostream* os) {
  *os << "{input " << u.inputTokens << ", output " << u.outputTokens << ", cache read "
      << u.cacheReadTokens << ", cache write " << u.cacheWriteTokens << "}";
}
}  // namespace AnthropicClient

namespace {

struct Parsed {
  QStringList texts;
  QStringList tools;
  AnthropicClient::StepResponse response;
  QString errorType;
  bool stopped = false;  // message_stop was taken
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
  out.stopped = assembler.sawMessageStop();
  return out;
}

QByteArray withEndings(QByteArray stream, const char* ending) {
  return stream.replace("\n", ending);
}

QJsonArray blocks(const char* json) { return QJsonDocument::fromJson(json).array(); }

// One event made of a single data line.
QByteArray data(const char* json) { return "data: " + QByteArray(json) + "\n\n"; }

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
      {"a skipped index leaves no block; a delta there changes nothing",
       textStart +
           data(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"a"}})") +
           data(
               R"({"type":"content_block_start","index":2,"content_block":{"type":"text","text":"c"}})") +
           data(
               R"({"type":"content_block_delta","index":1,"delta":{"type":"signature_delta","signature":"s"}})"),
       R"([{"type":"text","text":"a"},{"type":"text","text":"c"}])",
       {}},
      {"a start at a used index replaces the block and its input pieces",
       data(
           R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"t1","name":"a","input":{}}})") +
           data(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{\"old\": "}})") +
           data(
               R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"t2","name":"b","input":{}}})") +
           data(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{\"new\": 1}"}})"),
       R"([{"type":"tool_use","id":"t2","name":"b","input":{"new":1}}])",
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
      {"data that is not a JSON object is skipped",
       textStart + "event: content_block_delta\n" + data("[1,2]") + data("{not json") +
           data(
               R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"y"}})") +
           data(R"({"type":"content_block_delta","index":0,"delta":"text_delta"})"),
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

// Streams that follow the event-stream field rules and the streaming reply's
// own rules: each gives the reply the official format means.
TEST(StreamParser, FormatRulesGiveTheMeantReply) {
  using AnthropicClient::Usage;
  struct Case {
    const char* name;
    QByteArray stream;
    const char* blocks;
    Usage usage;
    const char* stopReason;
    QStringList texts;
    QStringList tools;
  };
  const Case cases[] = {
      {"a surrogate pair split across input pieces joins again",
       StreamFixtures::splitSurrogateToolReply(),
       R"([{"type":"tool_use","id":"toolu_a","name":"add_text","input":{"text":"Take 🎬 one"}},
           {"type":"tool_use","id":"toolu_b","name":"add_text","input":{"text":"Take 🎬 two"}}])",
       {30, 44, 0, 0},
       "tool_use",
       {},
       {"add_text", "add_text"}},
      {"message_delta usage is the new total; null counts change nothing",
       StreamFixtures::revisedUsageReply(),
       R"([{"type":"text","text":"Counted."}])",
       {12, 21, 3000, 40},
       "end_turn",
       {"Counted."},
       {}},
      {"joined data lines, fields without the space, comments and empty events",
       StreamFixtures::fieldRulesReply(),
       R"([{"type":"text","text":"One, two."}])",
       {8, 6, 0, 0},
       "end_turn",
       {"One, ", "two."},
       {}},
      {"a signed thinking block stays even without text; an unsigned one goes",
       StreamFixtures::signedEmptyThinkingReply(),
       R"([{"type":"thinking","thinking":"","signature":"EuYBCkQYAiJA"},
           {"type":"tool_use","id":"toolu_t","name":"undo","input":{}}])",
       {50, 30, 0, 0},
       "tool_use",
       {},
       {"undo"}},
      {"a delta reaches only a block of its kind; a gap leaves no block",
       StreamFixtures::mismatchedDeltasReply(),
       R"([{"type":"text","text":"Kept."},
           {"type":"tool_use","id":"toolu_m","name":"split_clip","input":{"at":2}},
           {"type":"text","text":"After the gap."}])",
       {5, 9, 0, 0},
       "tool_use",
       {"Kept."},
       {"split_clip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = parse(c.stream);
    EXPECT_EQ(p.response.contentBlocks, blocks(c.blocks));
    EXPECT_EQ(p.response.usage, c.usage);
    EXPECT_EQ(p.response.stopReason, c.stopReason);
    EXPECT_TRUE(p.response.truncatedToolIds.isEmpty());
    EXPECT_EQ(p.texts, c.texts);
    EXPECT_EQ(p.tools, c.tools);
    EXPECT_TRUE(p.stopped);
  }
}

// An event is taken only at its blank line: a body that ends inside its last
// event never completes it, whatever the line ending.
TEST(StreamParser, AnUnterminatedLastEventIsDropped) {
  for (const char* ending : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(QByteArray(ending).toHex().constData());
    const QByteArray whole = withEndings(StreamFixtures::textReply(), ending);
    EXPECT_TRUE(parse(whole).stopped);
    const QByteArray lastLineEnded = whole.chopped(qstrlen(ending));
    const QByteArray lastLineOpen = lastLineEnded.chopped(qstrlen(ending));
    for (const QByteArray& cut : {lastLineEnded, lastLineOpen}) {
      const Parsed p = parse(cut, 7);
      EXPECT_FALSE(p.stopped);
      EXPECT_EQ(p.response.contentBlocks,
                blocks(R"([{"type":"text","text":"Hello café 日本 🎬"}])"));
    }
  }
}
