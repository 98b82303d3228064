// "index_footage" and "search_footage": the spans a file's notes, record
// and transcript give the search, the search's answers, and which files the
// indexing tool hands the indexer.

#include "Agent/Executor/Tools/Footage/FootageSearchTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Agent/Model/AnthropicClient.h"
#include "Agent/Model/CancelSignal.h"
#include "Engine/Footage/FootageCompletion.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/AtomicFile.h"
#include "Platform/NotificationHub.h"
#include "support/StandInBackend.h"

#include <QImage>
#include <QTemporaryDir>

namespace {

using namespace tooltest;
using FootageSearch::Segment;

TEST(FootageSearchSegments, NotesRecordAndTranscriptInTheirOrder) {
  MediaAsset m = asset("a.mov", 60);
  FootageNotes::Notes notes;
  notes.summary = "Beach day";
  notes.shots = {{1, 2, "wide", QStringList{"sand", "sky"}}, {3, 4, "close", std::nullopt}};
  notes.quotes = {{5, 6, "We made it"}};
  FootageNotes::Intelligence i;
  i.summary = "Beach day";  // the same as the notes': one summary span
  i.keywords = {"beach", "sun"};
  i.moments = {{10, 12, "she laughs", "HIGH", "reveal"}, {20, 21, "a wave", "odd", "broll"}};
  i.standouts = {{0.2, "first light"}, {59.5, "last light"}, {30, ""}};
  i.primarySubject = "a girl";
  i.keyObjects = {"kite", ""};
  i.people = {"Ana"};
  i.audioEvents = {{"scribe:door_slam", 7, 8, std::nullopt}};
  notes.intelligence = i;
  Transcript t;
  t.words = {{"Hello", 30, 30.5, std::nullopt}, {"there.", 30.5, 31, std::nullopt}};

  const QList<Segment> got = FootageSearchTools::segments(m, notes, t);
  const QList<Segment> want{
      {"Beach day", 0, 60, "summary", 1},
      {"wide sand sky", 1, 2, "shot", 1},
      {"close", 3, 4, "shot", 1},
      {"We made it", 5, 6, "quote", 1},
      {"beach sun", 0, 60, "keywords", 1},
      {"reveal: she laughs", 10, 12, "moment", 1.08},
      {"broll: a wave", 20, 21, "moment", 1.0},
      {"first light", 0, 1.7, "standout", 1.05},
      {"last light", 59, 60, "standout", 1.05},
      {"a girl kite Ana", 0, 60, "content", 1},
      {"sound: door slam", 7, 8, "sound", 1},
      {"Hello there.", 30, 31, "transcript", 1},
  };
  EXPECT_EQ(got, want);

  // A picture has no length: a standout keeps its whole span.
  MediaAsset still = asset("p.png", 0);
  FootageNotes::Notes stillNotes;
  FootageNotes::Intelligence si;
  si.standouts = {{10, "sign"}};
  stillNotes.intelligence = si;
  EXPECT_EQ(FootageSearchTools::segments(still, stillNotes, std::nullopt),
            (QList<Segment>{{"sign", 9.5, 11.5, "standout", 1.05}}));
}

// Library files on disk (their notes and transcripts are keyed by the file
// itself), the model stood in for the rerank.
struct FootageTools : EditToolTest {
  QTemporaryDir dir;
  StandInBackend backend;

  MediaAsset file(const QString& name, double duration = 30) {
    const QString path = dir.filePath(name);
    AtomicFile::write(path, name.toUtf8());
    MediaAsset m = asset("x.mov", duration);
    m.url = QUrl::fromLocalFile(path);
    m.name = name;
    return m;
  }
  void said(const MediaAsset& m, const QStringList& words) {
    Transcript t;
    for (int i = 0; i < words.size(); ++i)
      t.words << TranscriptWord{words[i], i * 1.0, i + 0.5, {}};
    ASSERT_TRUE(AtomicFile::write(Transcription::cacheFile(m.url), t.encoded()).ok());
  }
  void indexedAs(const MediaAsset& m, const QString& summary) {
    FootageNotes::Intelligence i;
    i.summary = summary;
    i.editingPriority = 4;
    FootageNotes::attach(i, m.url);
  }
  void library(const QList<MediaAsset>& assets) {
    ProjectState s;
    s.library = assets;
    load(s);
  }
  void SetUp() override {
    EditToolTest::SetUp();
    backend.useAsBackend();
    AnthropicClient::setTiming(AgentTestSupport::fastTiming());
  }
  void TearDown() override {
    AnthropicClient::setTiming({});
    EditToolTest::TearDown();
  }
  QJsonObject search(QJsonObject input) { return run("search_footage", input); }
};

TEST_F(FootageTools, SearchFindsTheSpokenLineAndNamesTheUnindexedFiles) {
  QList<MediaAsset> assets;
  for (int i = 0; i < 12; ++i) {
    assets << file(QStringLiteral("take%1.mov").arg(i));
    said(assets.last(), {"we", "walked", QStringLiteral("kayak%1").arg(i), "home."});
  }
  assets << file("beach.mov");
  indexedAs(assets.last(), "She laughs with her kayak on the beach");
  library(assets);

  EXPECT_EQ(search({{"query", " \n "}}), (QJsonObject{{"error", "query required"}}));

  const QJsonObject out = search({{"query", "kayak3"}, {"rerank", false}});
  EXPECT_EQ(out["method"].toString(), "lexical only (no embeddings service)");
  EXPECT_EQ(out["timeBasis"].toString(),
            "source seconds \u2014 feed straight into assemble_cut spans");
  const QJsonArray hits = out["hits"].toArray();
  ASSERT_EQ(hits.size(), 1);
  EXPECT_EQ(hits.at(0).toObject(), (QJsonObject{{"mediaId", idOf(assets[3].id)},
                                                {"name", "take3.mov"},
                                                {"start", 0},
                                                {"end", 3.5},
                                                {"evidence", "we walked kayak3 home."},
                                                {"kind", "transcript"},
                                                {"score", 1}}));
  QJsonArray first10;
  for (int i = 0; i < 10; ++i) first10.append(QStringLiteral("take%1.mov").arg(i));
  EXPECT_EQ(out["unindexed"].toArray(), first10);
  EXPECT_TRUE(out["unindexedNote"].toString().startsWith(
      "12 file(s) have no sidecar and only match on transcript text"));
  EXPECT_TRUE(backend.requests().isEmpty());

  // The record's summary is searched too.
  const QJsonObject beach = search({{"query", "laughs beach"}, {"rerank", false}});
  EXPECT_EQ(beach["hits"][0]["kind"].toString(), "summary");

  // No overlap: no hits, the note, and no rerank request.
  const QJsonObject none = search({{"query", "zebra"}});
  EXPECT_TRUE(none["hits"].toArray().isEmpty());
  EXPECT_EQ(none["method"].toString(), "lexical only (no embeddings service)");
  EXPECT_TRUE(none["note"].toString().startsWith("No lexical overlap"));
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(FootageTools, SearchLimitsAndTheRerank) {
  QList<MediaAsset> assets;
  for (int i = 0; i < 12; ++i) {
    assets << file(QStringLiteral("take%1.mov").arg(i));
    said(assets.last(), {"the", "harbour", "at", "dawn."});
  }
  library(assets);
  struct Case {
    QJsonValue limit;
    int rows;
  };
  for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{25, 10}, Case{2.9, 2}, Case{"3", 6}}) {
    SCOPED_TRACE(QJsonDocument(QJsonArray{c.limit}).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(search({{"query", "harbour"}, {"limit", c.limit}, {"rerank", false}})["hits"]
                  .toArray()
                  .size(),
              c.rows);
  }

  // Signed in, the model reorders; "rerank" as text still reranks.
  AgentTestSupport::TestAccount account{AgentTestSupport::session()};
  backend.enqueue(
      "/functions/v1/qor-ai",
      StandInBackend::Reply::json(
          200,
          QJsonObject{{"content", QJsonArray{QJsonObject{
                                      {"type", "text"}, {"text", R"([{"i": 0, "score": 0}])"}}}}}));
  const QJsonObject out = search({{"query", "harbour"}, {"rerank", "yes"}});
  EXPECT_EQ(out["method"].toString(), "lexical + haiku rerank");
  // The first lexical hit scored 0 by the model sinks below the others.
  EXPECT_EQ(out["hits"][0]["name"].toString(), "take1.mov");
  EXPECT_EQ(backend.requests("/functions/v1/qor-ai").size(), 1);
}

TEST_F(FootageTools, NothingToSearchInAnEmptyLibrary) {
  library({file("silent.mov")});
  EXPECT_EQ(search({{"query", "anything"}}),
            (QJsonObject{{"query", "anything"},
                         {"hits", QJsonArray{}},
                         {"note",
                          "Nothing to search yet: no sidecars, notes, or transcripts. Run "
                          "index_footage {all:true} first."}}));
}

// Stills the indexer can read, the model scripted.
struct IndexTools : FootageTools {
  int requests = 0;
  QStringList progress;
  ObserverToken watch;

  MediaAsset still(const QString& name) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    MediaAsset m = asset("x.png", 0, true);
    m.url = QUrl::fromLocalFile(path);
    m.name = name;
    m.isImage = true;
    m.hasAudio = false;
    return m;
  }
  void SetUp() override {
    FootageTools::SetUp();
    FootageCompletion::install(
        [this](FootageCompletion::Request) -> QCoro::Task<FootageCompletion::Reply> {
          ++requests;
          co_return FootageCompletion::Reply{
              QJsonArray{QJsonObject{{"type", "text"},
                                     {"text", R"({"summary":"A blue card.","editingPriority":4,
                                             "keywords":["a","b","c","d","e","f","g","h","i"]})"}}},
              std::nullopt};
        });
    watch = NotificationHub::shared().addObserver(
        "qor.agentProgress", [this](const QVariant& v) { progress << v.toString(); });
  }
  void TearDown() override {
    NotificationHub::shared().removeObserver(watch);
    FootageCompletion::install({});
    FootageTools::TearDown();
  }
  QJsonObject index(const QJsonObject& input) { return run("index_footage", input); }
};

TEST_F(IndexTools, TargetsAndTheirErrors) {
  const MediaAsset a = still("a.png");
  const MediaAsset b = still("b.png");
  library({a, b});
  struct Case {
    QJsonObject input;
    QString error;
  };
  const QList<Case> cases{
      {{}, "Pass mediaId, mediaIds, or all: true"},
      {{{"all", false}}, "Pass mediaId, mediaIds, or all: true"},
      {{{"all", "true"}}, "Pass mediaId, mediaIds, or all: true"},
      {{{"mediaIds", QJsonArray{idOf(a.id), 3}}}, "Pass mediaId, mediaIds, or all: true"},
      {{{"mediaId", ""}}, "No library asset with id "},
      {{{"mediaIds", QJsonArray{idOf(a.id), idOf(b.id).toLower()}}},
       "No library asset with id " + idOf(b.id).toLower()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QJsonDocument(c.input).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(index(c.input), (QJsonObject{{"error", c.error}}));
  }
  EXPECT_EQ(requests, 0);
  EXPECT_FALSE(FootageNotes::read(a.url));
}

TEST_F(IndexTools, IndexesEachChosenFileOnceAndReportsIt) {
  const MediaAsset a = still("a.png");
  const MediaAsset b = still("b.png");
  library({a, b});
  // An id named twice is indexed once.
  const QJsonObject out = index({{"mediaId", idOf(a.id)}, {"mediaIds", QJsonArray{idOf(a.id)}}});
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(out["ok"].toBool());
  EXPECT_EQ(out["indexed"].toInt(), 1);
  const QJsonObject row = out["files"][0].toObject();
  EXPECT_EQ(row["name"].toString(), "a.png");
  EXPECT_FALSE(row["skipped"].toBool());
  EXPECT_EQ(row["keywords"].toArray(), (QJsonArray{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(row["priority"].toInt(), 4);
  EXPECT_EQ(progress, (QStringList{"Indexed 1/1: a.png"}));

  // Named again without force: answered from its record.
  const QJsonObject again = index({{"mediaId", idOf(a.id)}});
  EXPECT_EQ(again["alreadyIndexed"].toInt(), 1);
  EXPECT_TRUE(again["files"][0]["skipped"].toBool());
  EXPECT_EQ(requests, 1);

  // All: only the file without a record; then nothing is left to do.
  EXPECT_EQ(index({{"all", true}, {"mediaId", idOf(a.id)}})["indexed"].toInt(), 1);
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(index({{"all", true}}),
            (QJsonObject{{"ok", true},
                         {"indexed", 0},
                         {"note",
                          "Everything in the library already has a sidecar. Pass force: "
                          "true to redo."}}));
  EXPECT_EQ(index({{"all", true}, {"force", true}})["indexed"].toInt(), 2);
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(IndexTools, AnyFailedFileMakesOkFalseAndAStoppedCallStartsNoFile) {
  const MediaAsset a = still("a.png");
  MediaAsset broken = file("broken.png", 0);  // text, not a picture
  broken.isImage = true;
  broken.hasAudio = false;
  library({a, broken});
  const QJsonObject out = index({{"all", true}});
  EXPECT_FALSE(out["ok"].toBool());
  EXPECT_EQ(out["failed"].toInt(), 1);
  EXPECT_EQ(out["indexed"].toInt(), 1);

  const MediaAsset c = still("c.png");
  library({c});
  const int before = requests;
  {
    auto stopped = std::make_shared<CancelSignal>();
    stopped->cancel();
    const ToolCallCancel::Scope scope(stopped);
    index({{"mediaId", idOf(c.id)}});
  }
  EXPECT_EQ(requests, before);
  EXPECT_FALSE(FootageNotes::read(c.url));
}

}  // namespace
