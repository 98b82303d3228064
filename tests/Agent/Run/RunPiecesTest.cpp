// The pure pieces of a run: reading the brief, compaction of the wire
// history, and the tool watchdog's race.

#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/RunBrief.h"
#include "Agent/Run/ToolWatchdog.h"
#include "Agent/Session/HistoryCompaction.h"
#include "support/AgentTestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <chrono>

using ToolResult = AgentExecutor::ToolResult;
using namespace std::chrono_literals;

namespace {

TEST(RunBrief, CreativeBriefsMatchTastePhrasesAsSubstrings) {
  struct Case {
    const char* text;
    bool creative;
  } cases[] = {
      {"Make it POP", true},
      {"give me a project summary", true},   // "pro"
      {"what does this function do", true},  // "fun"
      {"split at 3 seconds", false},
      {"delete the second clip", false},
      {"do something with the intro", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RunBrief::isCreativeBrief(c.text), c.creative);
  }
}

TEST(RunBrief, BigJobByTotalLengthOrAssetCount) {
  const auto library = [](int count, double totalSeconds) {
    QList<MediaAsset> assets(count);
    for (MediaAsset& a : assets) a.duration = totalSeconds / count;
    return assets;
  };
  struct Case {
    const char* name;
    QList<MediaAsset> library;
    bool big;
  } cases[] = {
      {"20 assets, 30 minutes", library(20, 1800), false},
      {"21 assets", library(21, 60), true},
      {"30 minutes and a second", library(2, 1801), true},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunBrief::isBigJob(c.library), c.big);
  }
}

TEST(RunBrief, PromptWordsSplitAtSpacesOnly) {
  EXPECT_EQ(RunBrief::promptWords("cut\tthis"), 1);
  EXPECT_EQ(RunBrief::promptWords("cut  this"), 2);
  EXPECT_EQ(RunBrief::promptWords("cut\nthis now"), 2);
  EXPECT_EQ(RunBrief::promptWords(""), 0);
}

// ---- Compaction ---------------------------------------------------------

QJsonObject user(const QJsonValue& content) { return {{"role", "user"}, {"content", content}}; }
QJsonObject assistantText() {
  return {{"role", "assistant"},
          {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "ok"}}}}};
}
QJsonObject textResult(const QString& id, const QString& content) {
  return {{"type", "tool_result"}, {"tool_use_id", id}, {"content", content}};
}
QJsonObject imageItem(const QString& data) {
  return {
      {"type", "image"},
      {"source", QJsonObject{{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", data}}}};
}
QJsonObject imageResult(const QString& id, const QJsonArray& items) {
  return {{"type", "tool_result"}, {"tool_use_id", id}, {"content", items}};
}
// `before` plain user turns after the long result.
QJsonArray historyWithLongResult(const QString& longText, int after) {
  QJsonArray h{user(QJsonArray{textResult("t", longText)})};
  for (int i = 0; i < after; ++i) {
    h.append(assistantText());
    h.append(user(QString("turn %1").arg(i)));
  }
  return h;
}
QString resultText(const QJsonArray& h) { return h[0]["content"][0]["content"].toString(); }

TEST(HistoryCompaction, TrimsLongResultsOutsideTheRecentWindow) {
  const QString head(600, QChar(u'h'));
  struct Case {
    const char* name;
    QString text;
    int userTurnsAfter;
    bool trimmed;
  } cases[] = {
      {"2400 characters", QString(2400, QChar(u'x')), 6, false},
      {"2401 characters", head + QString(1801, QChar(u'x')), 6, true},
      {"sixth-last user message", head + QString(2000, QChar(u'x')), 5, false},
      {"fewer than six user messages", head + QString(2000, QChar(u'x')), 2, false},
      // 2401 user-perceived characters, each two code units.
      {"emoji counted as characters", QString("\U0001F3AC").repeated(2401), 6, true},
      {"emoji under the limit", QString("\U0001F3AC").repeated(2400), 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonArray out =
        HistoryCompaction::compacted(historyWithLongResult(c.text, c.userTurnsAfter));
    const QString kept = resultText(out);
    if (c.trimmed) {
      EXPECT_TRUE(kept.endsWith(HistoryCompaction::kTrimMarker));
      EXPECT_EQ(kept.left(kept.size() - HistoryCompaction::kTrimMarker.size()),
                c.text.left(c.text.startsWith(QChar(u'h')) ? 600 : 1200));
    } else {
      EXPECT_EQ(kept, c.text);
    }
  }
  EXPECT_EQ(HistoryCompaction::kTrimMarker.size(), 104);
}

TEST(HistoryCompaction, KeepsTheFourNewestToolImages) {
  const QJsonObject placeholder{{"type", "text"}, {"text", HistoryCompaction::kImagePlaceholder}};
  const QJsonObject caption{{"type", "text"}, {"text", "frame at 3s"}};
  // Oldest first: one image with caption, then one result with two images,
  // then two single images; an image straight in a message is not a tool's.
  QJsonArray h{
      user(QJsonArray{imageResult("a", {imageItem("A"), caption})}),
      assistantText(),
      user(QJsonArray{imageResult("b", {imageItem("B1"), imageItem("B2")})}),
      assistantText(),
      user(QJsonArray{imageResult("c", {imageItem("C")}), imageResult("d", {imageItem("D")})}),
      assistantText(),
      user(QJsonArray{imageItem("direct")}),
  };
  const QJsonArray out = HistoryCompaction::compacted(h);
  // Five tool images: the oldest becomes the placeholder and keeps its caption.
  EXPECT_EQ(out[0]["content"][0]["content"].toArray(), (QJsonArray{placeholder, caption}));
  EXPECT_EQ(out[2], h[2]);
  EXPECT_EQ(out[4], h[4]);
  EXPECT_EQ(out[6], h[6]);
  // Stable under a second pass; a sixth image later pushes out the older of B.
  EXPECT_EQ(HistoryCompaction::compacted(out), out);
  QJsonArray more = out;
  more.append(assistantText());
  more.append(user(QJsonArray{imageResult("e", {imageItem("E")})}));
  const QJsonArray again = HistoryCompaction::compacted(more);
  EXPECT_EQ(again[2]["content"][0]["content"].toArray(),
            (QJsonArray{placeholder, imageItem("B2")}));
  // Four or fewer: nothing changes.
  QJsonArray four = h;
  four.removeAt(0);
  EXPECT_EQ(HistoryCompaction::compacted(four), four);
}

// ---- Watchdog -----------------------------------------------------------

QCoro::Task<ToolResult> after(std::chrono::milliseconds wait, ToolResult result, bool* done) {
  co_await QCoro::sleepFor(wait);
  if (done) *done = true;
  co_return result;
}

TEST(ToolWatchdog, FirstRacerDecidesTheResult) {
  const ToolResult ok = ToolResult::fromJson(QJsonObject{{"ok", true}});
  struct Case {
    const char* name;
    double seconds;
    int workMs;
    bool stopAtOnce;
    ToolResult expected;
    bool cancelled;
  } cases[] = {
      {"work first", 5, 20, false, ok, false},
      {"stop already requested", 5, 400, true, ToolWatchdog::stopResult("split_clip"), true},
      {"limit first, fraction dropped", 0.3, 2000, false,
       ToolWatchdog::timeoutResult("split_clip", 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cancel = std::make_shared<CancelSignal>();
    QElapsedTimer clock;
    clock.start();
    const ToolResult got = AgentTestSupport::await(ToolWatchdog::withWatchdog(
        c.seconds, "split_clip", [&] { return c.stopAtOnce; },
        [&] { return after(std::chrono::milliseconds(c.workMs), ok, nullptr); }, cancel));
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(cancel->isCancelled(), c.cancelled);
    EXPECT_LT(clock.elapsed(), c.workMs + 1000);
  }
}

TEST(ToolWatchdog, StopRequestedMidCallIsNoticedWithinAPoll) {
  bool stop = false;
  bool workDone = false;
  QTimer::singleShot(100, [&] { stop = true; });
  QElapsedTimer clock;
  clock.start();
  const ToolResult got = AgentTestSupport::await(ToolWatchdog::withWatchdog(
      150, "list_files", [&] { return stop; },
      [&] { return after(1500ms, ToolResult::fromJson(QJsonObject{}), &workDone); }));
  EXPECT_EQ(got, ToolWatchdog::stopResult("list_files"));
  EXPECT_LT(clock.elapsed(), 700);
  EXPECT_FALSE(workDone);  // abandoned, still running
  EXPECT_TRUE(TestSupport::waitUntil([&] { return workDone; }, 3000));
}

// The advice is the tool spec's; a name without a spec gets the general one.
TEST(ToolWatchdog, TimeoutAdviceByToolName) {
  struct Case {
    const char* name;
    bool sound;
  } cases[] = {{"generate_music", true},
               {"generate_sfx", true},
               {"generate_sfx_layer", false},
               {"generate_voiceover", false},
               {"split_clip", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = ToolWatchdog::timeoutResult(c.name, 150.9).json["error"].toString();
    EXPECT_TRUE(text.startsWith(
        QString(c.name) +
        " took longer than 150s and was abandoned. It was cancelled and did not happen. "));
    EXPECT_EQ(text.contains("The sound service is slow right now."), c.sound);
    EXPECT_EQ(text.contains("The app may be under heavy load."), !c.sound);
  }
}

}  // namespace
