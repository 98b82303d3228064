// "find_shots": which videos it searches and queues, what it answers while
// the models or the indexes are missing, and how it writes the shots; then
// end to end over two generated clips indexed in the background.

#include "Agent/Executor/Tools/Footage/FindShotsTool.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Engine/Footage/VisualIndex.h"
#include "Platform/Vision/VisualSearchError.h"
#include "support/TestSupport.h"
#include "support/VisualFakes.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace tooltest;

struct FindShots : EditToolTest {
  QSet<QUrl> indexed;
  QList<QList<QUrl>> enqueued;
  bool installed = true;
  bool configured = false;
  struct Call {
    QString query;
    QList<QUrl> urls;
    int limit = 0;
    int perFile = 0;
  };
  QList<Call> calls;
  QList<VisualSearch::Hit> answer;
  std::optional<VisualSearchError> failure;

  void SetUp() override {
    EditToolTest::SetUp();
    FindShotsTool::Services s;
    s.modelsInstalled = [this] { return installed; };
    s.modelsConfigured = [this] { return configured; };
    s.downloadBytes = [] { return std::optional<qint64>(354'612'345); };
    s.indexed = [this](const QUrl& url) { return indexed.contains(url); };
    s.enqueue = [this](const QList<QUrl>& urls) { enqueued.append(urls); };
    // Runs on a pool thread while the test's thread awaits the tool.
    s.search = [this](QString query, QList<QUrl> urls, int limit, int perFile) {
      calls.append({query, urls, limit, perFile});
      return VisualSearch::answered([this] {
        if (failure) throw *failure;
        return answer;
      });
    };
    tools().findShots = s;
  }

  MediaAsset video(const char* name, bool isIndexed) {
    MediaAsset a = asset(name, 30);
    if (isIndexed) indexed.insert(a.url);
    return a;
  }
  void library(const QList<MediaAsset>& assets) {
    ProjectState s;
    s.library = assets;
    load(s);
  }
  QJsonObject find(QJsonObject input) { return run("find_shots", input); }

  static VisualSearch::Hit hit(const MediaAsset& a, double start, double end, float score) {
    return {a.url, start, end, score, start + 0.25};
  }
};

TEST_F(FindShots, ABlankQueryIsRefused) {
  library({video("a.mov", true)});
  for (const QJsonValue& q : {QJsonValue(" \n\t "), QJsonValue(3), QJsonValue()}) {
    QJsonObject input;
    if (!q.isUndefined()) input.insert("query", q);
    EXPECT_EQ(find(input), err("query required"));
  }
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_TRUE(enqueued.isEmpty());
}

TEST_F(FindShots, TheLimitIsClampedAndThreeSpansComeFromEachFile) {
  const MediaAsset a = video("a.mov", true);
  library({a});
  struct Case {
    const char* name;
    QJsonValue limit;
    int passed;
  };
  const Case cases[] = {
      {"0", 0, 1}, {"50", 50, 20}, {"text", "five", 8}, {"absent", {}, 8}, {"2.9", 2.9, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    QJsonObject input{{"query", "  a wide coastline \n"}};
    if (!c.limit.isNull()) input.insert("limit", c.limit);
    answer = {};
    for (int i = 0; i < 25; ++i) answer.append(hit(a, i, i + 1, 0.5f));
    const QJsonObject out = find(input);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].query, "a wide coastline");
    EXPECT_EQ(calls[0].limit, c.passed);
    EXPECT_EQ(calls[0].perFile, 3);
    EXPECT_EQ(out["shots"].toArray().size(), c.passed);
    EXPECT_EQ(out["query"], "a wide coastline");
  }
}

TEST_F(FindShots, WritesShotsInSourceSecondsAndNotesWeakMatches) {
  const MediaAsset a = video("a.mov", true);
  const MediaAsset b = video("b.mov", true);
  MediaAsset gone = asset("gone.mov", 10);  // not in the library
  library({a, b});
  struct Case {
    const char* name;
    QList<VisualSearch::Hit> hits;
    QJsonValue note;  // undefined: none
  };
  const Case cases[] = {
      {"a weak best",
       {hit(a, 1, 2, 0.049f)},
       "Weak matches (best score 0.05). Look with capture_frame at `peak` before cutting."},
      {"just strong enough", {hit(a, 1, 2, 0.05f)}, QJsonValue::Undefined},
      {"nothing scored", {}, "Nothing scored. Try a plainer description of what is visible."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.hits;
    const QJsonObject out = find({{"query", "a bottle"}});
    EXPECT_EQ(out.value("note"), c.note);
    EXPECT_FALSE(out.contains("pending"));
  }

  answer = {{b.url, 12.3456, 14.00049, 0.3f, 13.0006}, hit(gone, 1, 2, 0.2f), hit(a, 0, 0.5, 0.1f)};
  const QJsonObject out = find({{"query", "a bottle"}});
  EXPECT_EQ(calls.last().urls, (QList<QUrl>{a.url, b.url}));
  const QJsonArray shots = out["shots"].toArray();
  ASSERT_EQ(shots.size(), 2);  // the file outside the library gives no row
  EXPECT_EQ(shots[0], (QJsonObject{{"mediaId", idOf(b.id)},
                                   {"name", "b.mov"},
                                   {"start", 12.346},
                                   {"end", 14.0},
                                   {"peak", 13.001},
                                   {"score", double(0.3f)}}));
  EXPECT_EQ(shots[1].toObject()["mediaId"], idOf(a.id));
  EXPECT_EQ(out["timeBasis"],
            "source seconds — feed straight into assemble_cut spans or add_media_to_timeline "
            "{mediaId, sourceStartSec, sourceDurationSec}");
}

TEST_F(FindShots, QueuesPendingFilesAndListsTheFirst20) {
  QList<MediaAsset> assets{video("indexed.mov", true)};
  for (int i = 0; i < 25; ++i)
    assets.append(
        video(QStringLiteral("p%1.mov").arg(i, 2, 10, QChar('0')).toUtf8().constData(), false));
  library(assets);
  answer = {hit(assets[0], 0, 1, 0.4f)};
  const QJsonObject out = find({{"query", "a dog"}});
  const QJsonArray pending = out["pending"].toArray();
  ASSERT_EQ(pending.size(), 20);
  EXPECT_EQ(pending[0], "p00.mov");
  EXPECT_EQ(pending[19], "p19.mov");
  EXPECT_EQ(out["pendingNote"], "25 file(s) still indexing in the background; results may widen.");
  ASSERT_EQ(enqueued.size(), 1);
  EXPECT_EQ(enqueued[0].size(), 25);
  EXPECT_EQ(calls.last().urls, QList<QUrl>{assets[0].url});
}

TEST_F(FindShots, AnswersAtOnceWhileNothingIsIndexedOrTheModelsAreMissing) {
  const MediaAsset done = video("done.mov", true);
  const MediaAsset waiting = video("waiting.mov", false);
  MediaAsset still = asset("still.png", 0);
  still.isImage = true;
  const MediaAsset voice = asset("voice.wav", 10, false);
  library({done, still, waiting, voice});

  // Only images and sound named: no candidate at all.
  EXPECT_EQ(find({{"query", "a dog"}, {"mediaIds", QJsonArray{idOf(still.id), idOf(voice.id)}}}),
            (QJsonObject{{"query", "a dog"},
                         {"shots", QJsonArray{}},
                         {"pending", QJsonArray{}},
                         {"note", "No file is indexed yet; 0 queued. Try again in a moment."}}));
  // Only the pending video named.
  EXPECT_EQ(find({{"query", "a dog"}, {"mediaIds", QJsonArray{idOf(waiting.id), "NOPE"}}}),
            (QJsonObject{{"query", "a dog"},
                         {"shots", QJsonArray{}},
                         {"pending", QJsonArray{"waiting.mov"}},
                         {"note", "No file is indexed yet; 1 queued. Try again in a moment."}}));
  EXPECT_TRUE(calls.isEmpty());

  // The models missing: every candidate video is queued and listed.
  installed = false;
  enqueued.clear();
  const QJsonObject missing = find({{"query", "a dog"}});
  EXPECT_EQ(missing, (QJsonObject{{"query", "a dog"},
                                  {"shots", QJsonArray{}},
                                  {"pending", QJsonArray{"done.mov", "waiting.mov"}},
                                  {"note",
                                   "Visual search models are not installed on this "
                                   "computer (docs/visual-search.md). Use search_footage "
                                   "meanwhile, or try again shortly."}}));
  ASSERT_FALSE(enqueued.isEmpty());
  EXPECT_EQ(enqueued.last(), (QList<QUrl>{done.url, waiting.url}));
  configured = true;
  EXPECT_EQ(find({{"query", "a dog"}})["note"],
            "Visual search is being set up on this computer (one-time model download, 355 MB). "
            "Use search_footage meanwhile, or try again shortly.");
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(FindShots, ASearchThatFailsIsRetryable) {
  library({video("a.mov", true)});
  failure = VisualSearchError::model(QStringLiteral("the text encoder did not load"));
  EXPECT_EQ(find({{"query", "a dog"}}),
            (QJsonObject{{"error", "Model problem: the text encoder did not load"},
                         {"cause", "visual_search"},
                         {"retryable", true}}));
}

// Two clips made by ffmpeg, red then blue, indexed in the background with
// the real decoder and the stand-in encoders.
TEST_F(FindShots, FindsTheRedClipAfterBothAreIndexed) {
  QTemporaryDir dir;
  auto make = [&](const QString& name, const QString& colour) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i",
                                        "color=c=" + colour + ":size=160x90:rate=25:duration=3",
                                        "-c:v", "libx264", "-pix_fmt", "yuv420p", path}));
    return path;
  };
  MediaAsset red = RecordBuilders::mediaAsset(QUrl::fromLocalFile(make("red.mp4", "red")), 3, true,
                                              false, "red");
  MediaAsset blue = RecordBuilders::mediaAsset(QUrl::fromLocalFile(make("blue.mp4", "blue")), 3,
                                               true, false, "blue");
  library({red, blue});

  QTemporaryDir sidecars;
  VisualIndex::Services services = VisualIndex::defaultServices();
  services.isInstalled = [] { return true; };
  services.embed = &VisualFakes::embedImages;
  services.yield = PlaybackYield{};
  services.directory = sidecars.path();
  VisualIndex index(services);
  VisualSearch::Seams seams;
  seams.embedText = &VisualFakes::embedText;
  seams.index = [&index](const QUrl& url) { return index.index(url); };
  FindShotsTool::Services& s = tools().findShots;
  s.indexed = [&index](const QUrl& url) { return QFile::exists(index.sidecarPath(url)); };
  s.enqueue = [&index](const QList<QUrl>& urls) { index.enqueue(urls); };
  s.search = [seams](QString query, QList<QUrl> urls, int limit, int perFile) {
    return VisualSearch::answered(
        [&] { return VisualSearch::search(query, urls, limit, perFile, seams); });
  };

  const QJsonObject first = find({{"query", "something red"}});
  EXPECT_EQ(first["note"], "No file is indexed yet; 2 queued. Try again in a moment.");
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return index.epoch() == 2 && !index.isWorking() &&
           index.status() == VisualIndex::Status::idle();
  }));
  const QJsonObject out = find({{"query", "something red"}});
  const QJsonArray shots = out["shots"].toArray();
  ASSERT_EQ(shots.size(), 1) << QJsonDocument(out).toJson().toStdString();
  const QJsonObject shot = shots[0].toObject();
  EXPECT_EQ(shot["mediaId"], idOf(red.id));
  EXPECT_EQ(shot["start"], 0.0);
  EXPECT_EQ(shot["end"], 2.95);
  EXPECT_GT(shot["score"].toDouble(), 0.9);
  EXPECT_FALSE(out.contains("pending"));
  EXPECT_FALSE(out.contains("note"));
}

}  // namespace
