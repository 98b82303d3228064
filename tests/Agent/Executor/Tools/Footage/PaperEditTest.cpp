// "assemble_from_story": spans fitted to candidate moments, spans already
// taken, the beat cursor and b-roll, the missed reasons, imports of files
// that live only on a source, failures in the records, durations that come
// late or not at all, and Stop while the search runs. The moment search and
// the duration probe are stood in; the placement is the real
// "add_media_to_timeline", and the timeline checker runs after every change.

#include "Agent/Executor/Tools/Footage/PaperEdit.h"

#include "Agent/Executor/Tools/Support/EditToolSupport.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Model/CancelSignal.h"
#include "Engine/Edit/TimelineLint.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <cmath>
#include <limits>
#include <memory>

namespace papereditcase {

using namespace tooltest;
using MomentSearch::Moment;
using PaperEdit::Span;

Moment moment(const char* file, double start, double end, double peak,
              std::optional<QString> said = std::nullopt) {
  Moment m;
  m.url = media(file);
  m.source = QStringLiteral("library");
  m.start = start;
  m.end = end;
  m.peak = peak;
  m.score = 0.5;
  m.why = {QStringLiteral("looks like: ") + QString::fromUtf8(file)};
  m.said = std::move(said);
  return m;
}

QJsonObject beat(const char* intent, double seconds, int track = 0) {
  return {{"intent", intent}, {"seconds", seconds}, {"track", track}};
}

struct Asked {
  QString intent;
  std::optional<QString> said;
  int limit = 0;
  bool transcribe = false;
  std::optional<QString> source;
};

struct PaperEditTest : EditToolTest {
  // What the search answers, by intent; what it was asked.
  QHash<QString, QList<Moment>> answers;
  QList<Asked> asked;
  // File lengths by path; a missing file reads as 60 s.
  QHash<QString, double> lengths;
  // Steps the timeline checker found fault with, as "<step>: <report>".
  QStringList lintFaults;
  int steps = 0;

  void SetUp() override {
    EditToolTest::SetUp();
    PaperEdit::Services& s = tools().paperEdit;
    s.search = [this](MomentSearch::Services, ProjectStore*, QString intent,
                      std::optional<QString> said, int limit, bool transcribe,
                      std::optional<QString> source,
                      std::shared_ptr<CancelSignal>) -> QCoro::Task<MomentSearch::Found> {
      asked.append({intent, said, limit, transcribe, source});
      co_return MomentSearch::Found{answers.value(intent), {}, false};
    };
    s.probe = [lengths = &lengths](const QUrl& file) {
      return lengths->value(file.toLocalFile(), 60.0);
    };
    QObject::connect(&store, &ProjectStore::stateChanged, &store, [this] {
      ++steps;
      const QJsonObject report = TimelineLint::report(
          store.state(), [](double, const QUrl&) -> std::optional<bool> { return std::nullopt; });
      if (!report.value("ok").toBool())
        lintFaults.append(QString::number(steps) + QStringLiteral(": ") +
                          QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)));
    });
  }
  void TearDown() override {
    EXPECT_TRUE(lintFaults.isEmpty()) << lintFaults.join(u'\n').toStdString();
    EditToolTest::TearDown();
  }

  // The library holds these files; the timeline is empty.
  void library(std::initializer_list<const char*> files) {
    ProjectState s;
    for (const char* f : files) s.library.append(asset(f, 60));
    load(s);
  }

  QJsonObject story(const QJsonObject& input) {
    return AgentTestSupport::await(PaperEdit::assembleFromStory(context(), input)).json.toObject();
  }
  QJsonObject story(const QJsonArray& beats, double at = 0) {
    return story(QJsonObject{{"beats", beats}, {"atSeconds", at}});
  }

  const VideoClip* clipOf(const QJsonObject& record) const {
    for (const VideoClip& c : doc().clips)
      if (c.sourceURL == mediaUrlOf(record) &&
          std::abs(c.sourceStart - record.value("sourceStartSec").toDouble()) < 0.01)
        return &c;
    return nullptr;
  }
  QUrl mediaUrlOf(const QJsonObject& record) const {
    for (const MediaAsset& a : doc().library)
      if (uuidText(a.id) == record.value("mediaId").toString()) return a.url;
    return {};
  }
};

TEST(PaperEditSpans, FitsTheBeatToTheCandidate) {
  struct Row {
    const char* what;
    Moment candidate;
    double length;
    double duration;
    std::optional<Span> span;
  };
  const QString words = QStringLiteral("we launch today");
  const Row rows[] = {
      {"centred on the peak", moment("a.mov", 10, 30, 20), 6, 60, Span{17, 23}},
      {"the candidate's end limits it", moment("a.mov", 10, 30, 29), 6, 60, Span{24, 30}},
      {"the candidate's start limits it", moment("a.mov", 10, 30, 11), 6, 60, Span{10, 16}},
      {"a short candidate: centred, longer than it", moment("a.mov", 10, 12, 11), 6, 60,
       Span{8, 14}},
      {"near the file's start", moment("a.mov", 0, 2, 1), 6, 60, Span{0, 6}},
      {"a file shorter than the beat", moment("a.mov", 0, 2, 1), 6, 5, Span{0, 5}},
      {"near the file's end", moment("a.mov", 55, 57, 58), 6, 60, Span{54, 60}},
      {"spoken: from its start whatever the peak", moment("a.mov", 10, 30, 25, words), 6, 60,
       Span{10, 16}},
      {"spoken, in a file of 14 s", moment("a.mov", 10, 30, 25, words), 6, 14, Span{10, 14}},
      {"spoken but shorter than the beat: centred", moment("a.mov", 10, 12, 11, words), 6, 60,
       Span{8, 14}},
      {"spoken, starting past the file's end", moment("a.mov", 30, 40, 30, words), 6, 20,
       std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(PaperEdit::fit(r.candidate, r.length, r.duration), r.span);
  }
}

TEST(PaperEditSpans, ClosedRangesThatTouchOverlap) {
  EXPECT_TRUE(PaperEdit::overlaps({17, 23}, {23, 29}));
  EXPECT_TRUE(PaperEdit::overlaps({23, 29}, {17, 23}));
  EXPECT_TRUE(PaperEdit::overlaps({17, 23}, {18, 19}));
  EXPECT_FALSE(PaperEdit::overlaps({17, 23}, {23.01, 29}));
  EXPECT_FALSE(PaperEdit::overlaps({42, 48}, {17, 23}));
}

TEST(PaperEditBeats, ReadsTheBeatKeys) {
  struct Row {
    const char* what;
    QJsonObject beat;
    std::optional<PaperEdit::Beat> read;
  };
  const auto read = [](double seconds, int track, std::optional<QString> said = std::nullopt,
                       std::optional<QString> source = std::nullopt) {
    return PaperEdit::Beat{
        3, QStringLiteral("the launch"), seconds, std::move(said), track, std::move(source)};
  };
  const Row rows[] = {
      {"defaults", {{"intent", "  the launch\n"}}, read(4, 0)},
      {"seconds below the shortest", {{"intent", "the launch"}, {"seconds", 0.2}}, read(0.5, 0)},
      {"seconds as text", {{"intent", "the launch"}, {"seconds", "5"}}, read(4, 0)},
      {"track 2 is b-roll", {{"intent", "the launch"}, {"track", 2}}, read(4, 1)},
      {"track -1 is V1", {{"intent", "the launch"}, {"track", -1}}, read(4, 0)},
      {"track 0.9 is V1", {{"intent", "the launch"}, {"track", 0.9}}, read(4, 0)},
      {"track as text is V1", {{"intent", "the launch"}, {"track", "1"}}, read(4, 0)},
      {"said and source",
       {{"intent", "the launch"}, {"said", " we launch "}, {"source", "CARD"}},
       read(4, 0, QStringLiteral(" we launch "), QStringLiteral("CARD"))},
      {"an intent of white space", {{"intent", " \n\t"}}, std::nullopt},
      {"an intent that is not text", {{"intent", 5}}, std::nullopt},
      {"no intent", {{"seconds", 5}}, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(PaperEdit::readBeat(3, r.beat), r.read);
  }
}

TEST_F(PaperEditTest, RefusesInputWithoutBeats) {
  library({"a.mov"});
  const QJsonObject usage = err("beats required: [{intent, seconds, said?, track?}]");
  EXPECT_EQ(story(QJsonObject{}), usage);
  EXPECT_EQ(story(QJsonObject{{"beats", QJsonArray{}}}), usage);
  EXPECT_EQ(story(QJsonObject{{"beats", "launch"}}), usage);
  EXPECT_EQ(story(QJsonObject{{"beats", QJsonArray{beat("launch", 6), 3}}}), usage);
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(PaperEditTest, PlacesBeatsBackToBackWithTheirSpansAndAlternates) {
  library({"a.mov", "b.mov"});
  answers["the launch"] = {moment("a.mov", 10, 30, 20), moment("b.mov", 0, 6, 1),
                           moment("a.mov", 40, 50, 45), moment("b.mov", 20, 30, 25)};
  answers["the crowd"] = {moment("b.mov", 30, 40, 35, QStringLiteral("so many people"))};
  const QJsonObject out =
      story(QJsonObject{{"beats", QJsonArray{beat("the launch", 6), beat("the crowd", 3)}},
                        {"transcribe", true},
                        {"atSeconds", 0}});
  ASSERT_TRUE(out.value("ok").toBool()) << QJsonDocument(out).toJson().toStdString();
  const QJsonArray placed = out.value("placed").toArray();
  ASSERT_EQ(placed.size(), 2);
  const QJsonObject first = placed[0].toObject();
  EXPECT_EQ(first.value("beat").toInt(), 0);
  EXPECT_EQ(first.value("intent").toString(), "the launch");
  EXPECT_EQ(first.value("name").toString(), "a.mov");
  EXPECT_EQ(first.value("source").toString(), "library");
  EXPECT_EQ(first.value("sourceStartSec").toDouble(), 17);
  EXPECT_EQ(first.value("sourceDurationSec").toDouble(), 6);
  EXPECT_EQ(first.value("timelineStart").toDouble(), 0);
  EXPECT_EQ(first.value("timelineEnd").toDouble(), 6);
  EXPECT_EQ(first.value("why").toArray(), QJsonArray{"looks like: a.mov"});
  EXPECT_FALSE(first.contains("said"));
  // Two alternates in search order, each at its own start.
  EXPECT_EQ(first.value("alternates").toArray(),
            (QJsonArray{QJsonObject{{"name", "b.mov"},
                                    {"path", "/media/b.mov"},
                                    {"startSec", 0},
                                    {"why", QJsonArray{"looks like: b.mov"}}},
                        QJsonObject{{"name", "a.mov"},
                                    {"path", "/media/a.mov"},
                                    {"startSec", 40},
                                    {"why", QJsonArray{"looks like: a.mov"}}}}));
  // The second beat starts where the first ended, from its spoken start.
  const QJsonObject second = placed[1].toObject();
  EXPECT_EQ(second.value("sourceStartSec").toDouble(), 30);
  EXPECT_EQ(second.value("sourceDurationSec").toDouble(), 3);
  EXPECT_EQ(second.value("said").toString(), "so many people");
  EXPECT_EQ(second.value("timelineStart").toDouble(), 6);
  EXPECT_EQ(second.value("timelineEnd").toDouble(), 9);
  EXPECT_EQ(out.value("missed").toArray(), QJsonArray{});
  EXPECT_EQ(out.value("note").toString(),
            "Each beat lists alternates — offer them if the user wants a different take. "
            "Tighten with trim_clip; captions and music as usual.");

  // Every beat searched once, with 12 candidates and the call's "transcribe".
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[0].limit, 12);
  EXPECT_TRUE(asked[0].transcribe);
  // One undoable step per placement; each lands on V1 with its span.
  EXPECT_EQ(undoSteps(), 2);
  for (const QJsonValue& r : placed) {
    const VideoClip* c = clipOf(r.toObject());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->track, 0);
    EXPECT_NEAR(c->sourceDuration, r.toObject().value("sourceDurationSec").toDouble(), 1e-9);
  }
}

TEST_F(PaperEditTest, ALaterBeatTakesTheNextSpanThatOverlapsNoEarlierOne) {
  library({"a.mov"});
  // The same three candidates for both beats: the first beat takes 17-23;
  // the second cannot take it again, nor 23-29, which only touches it, and
  // takes 42-48 of the same file.
  const QList<Moment> same{moment("a.mov", 10, 30, 20), moment("a.mov", 20, 32, 26),
                           moment("a.mov", 40, 50, 45)};
  answers["the launch"] = same;
  answers["the launch again"] = same;
  const QJsonObject out = story(QJsonArray{beat("the launch", 6), beat("the launch again", 6)});
  const QJsonArray placed = out.value("placed").toArray();
  ASSERT_EQ(placed.size(), 2);
  EXPECT_EQ(placed[0].toObject().value("sourceStartSec").toDouble(), 17);
  // A beat's alternates may overlap its own span; they are not taken.
  EXPECT_EQ(placed[0].toObject().value("alternates").toArray().size(), 2);
  EXPECT_EQ(placed[1].toObject().value("sourceStartSec").toDouble(), 42);
  EXPECT_EQ(placed[1].toObject().value("alternates").toArray(), QJsonArray{});
}

TEST_F(PaperEditTest, BrollBeatsLandOverTheV1BeatBeforeThem) {
  library({"a.mov", "b.mov", "c.mov", "d.mov"});
  answers["host"] = {moment("a.mov", 0, 30, 10)};
  answers["city"] = {moment("b.mov", 0, 30, 10)};
  answers["street"] = {moment("c.mov", 0, 30, 10)};
  answers["close"] = {moment("d.mov", 0, 30, 10)};
  const QJsonObject out = story(
      QJsonArray{beat("host", 6), beat("city", 2, 1), beat("street", 2, 2), beat("close", 4)});
  const QJsonArray placed = out.value("placed").toArray();
  ASSERT_EQ(placed.size(), 4) << QJsonDocument(out).toJson().toStdString();
  // Both b-roll beats are asked for at the V1 beat's start; the second lands
  // wherever the placement finds room for it.
  const VideoClip* city = clipOf(placed[1].toObject());
  const VideoClip* street = clipOf(placed[2].toObject());
  ASSERT_TRUE(city && street);
  EXPECT_EQ(city->track, 1);
  EXPECT_EQ(city->timelineStart, 0);
  EXPECT_GE(street->track, 1);
  EXPECT_FALSE(street->track == 1 && street->timelineStart < city->timelineEnd());
  // B-roll never moves the cursor: the next V1 beat follows the first.
  const VideoClip* close = clipOf(placed[3].toObject());
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->track, 0);
  EXPECT_EQ(close->timelineStart, 6);
}

TEST_F(PaperEditTest, StartsAtTheEndOfV1WithoutAtSeconds) {
  ProjectState s;
  s.library = {asset("a.mov", 60)};
  s.clips = {clip(0, 8, 0, "a.mov")};
  load(s);
  answers["the launch"] = {moment("a.mov", 30, 40, 35)};
  const QJsonObject out =
      story(QJsonObject{{"beats", QJsonArray{beat("the launch", 4)}}, {"atSeconds", "soon"}});
  const QJsonArray placed = out.value("placed").toArray();
  ASSERT_EQ(placed.size(), 1);
  EXPECT_EQ(placed[0].toObject().value("timelineStart").toDouble(), 8);
}

TEST_F(PaperEditTest, BeatsThatFindNothingAreMissedWithTheirReason) {
  library({"a.mov"});
  lengths["/media/blip.mov"] = 0.5;
  lengths["/media/gone.mov"] = 60;  // in no library and not on disk
  answers["nothing"] = {};
  answers["too short"] = {moment("blip.mov", 0, 6, 1)};
  answers["on a source"] = {moment("gone.mov", 10, 30, 20)};
  answers["same span"] = {moment("gone.mov", 18, 30, 24)};
  answers["fine"] = {moment("a.mov", 0, 6, 1)};
  const QJsonObject out =
      story(QJsonArray{beat("nothing", 4), QJsonObject{{"intent", "   "}}, beat("too short", 4),
                       beat("on a source", 6), beat("same span", 6), beat("fine", 4)});
  EXPECT_EQ(
      out.value("missed").toArray(),
      (QJsonArray{
          QJsonObject{{"beat", 0}, {"intent", "nothing"}, {"reason", "nothing matched"}},
          QJsonObject{
              {"beat", 2}, {"intent", "too short"}, {"reason", "every match was already used"}},
          QJsonObject{
              {"beat", 3}, {"intent", "on a source"}, {"reason", "could not import gone.mov"}},
          // The span of the import that failed stays taken.
          QJsonObject{
              {"beat", 4}, {"intent", "same span"}, {"reason", "every match was already used"}}}));
  const QJsonArray placed = out.value("placed").toArray();
  ASSERT_EQ(placed.size(), 1);
  EXPECT_EQ(placed[0].toObject().value("beat").toInt(), 5);
  EXPECT_TRUE(out.value("ok").toBool());
  // The white-space beat was never searched.
  EXPECT_EQ(asked.size(), 5);
}

TEST_F(PaperEditTest, NothingPlacedIsNotOk) {
  library({"a.mov"});
  answers["nothing"] = {};
  const QJsonObject out = story(QJsonArray{beat("nothing", 4)});
  EXPECT_EQ(out, (QJsonObject{{"ok", false},
                              {"placed", QJsonArray{}},
                              {"missed", QJsonArray{QJsonObject{{"beat", 0},
                                                                {"intent", "nothing"},
                                                                {"reason", "nothing matched"}}}},
                              {"note",
                               "Nothing was placed. Loosen the beats, attach the drive with "
                               "attach_source, or wait for the index (find_moments reports "
                               "coverage)."}}));
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(PaperEditTest, APlacementThatFailsIsReportedAndTheCallIsNotOk) {
  ProjectState s;
  s.library = {asset("a.mov", 60), asset("b.mov", 60)};
  s.lockedVideoTracks = {1};
  load(s);
  answers["host"] = {moment("a.mov", 0, 30, 10)};
  answers["city"] = {moment("b.mov", 0, 30, 10)};
  const QJsonObject out = story(QJsonArray{beat("host", 6), beat("city", 2, 1)});
  const QJsonArray placed = out.value("placed").toArray();
  ASSERT_EQ(placed.size(), 2);
  EXPECT_TRUE(placed[0].toObject().contains("timelineStart"));
  const QJsonObject broll = placed[1].toObject();
  EXPECT_EQ(broll.value("error").toString(), "Track V2 is locked");
  EXPECT_FALSE(broll.contains("timelineStart"));
  EXPECT_FALSE(out.value("ok").toBool());
  // The beat that landed stays placed.
  EXPECT_EQ(undoSteps(), 1);
}

TEST_F(PaperEditTest, ImportsAFileThatLivesOnlyOnASource) {
  const QTemporaryDir folder(QDir::homePath() + QStringLiteral("/qor-paper-XXXXXX"));
  const QString file = folder.filePath(QStringLiteral("harbour.mp4"));
  ASSERT_TRUE(
      TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25", "-t", "3", "-c:v",
                              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file}));
  library({"a.mov"});
  // The real probe reads the file's length.
  tools().paperEdit.probe = PaperEdit::defaultServices().probe;
  Moment m = moment("a.mov", 0, 3, 1);
  m.url = QUrl::fromLocalFile(file);
  m.source = QStringLiteral("CARD");
  answers["harbour"] = {m};
  const QJsonObject out = story(QJsonArray{beat("harbour", 2)});
  const QJsonArray placed = out.value("placed").toArray();
  ASSERT_EQ(placed.size(), 1) << QJsonDocument(out).toJson().toStdString();
  EXPECT_EQ(placed[0].toObject().value("name").toString(), "harbour");
  EXPECT_EQ(placed[0].toObject().value("source").toString(), "CARD");
  EXPECT_EQ(placed[0].toObject().value("sourceStartSec").toDouble(), 0);
  ASSERT_EQ(doc().library.size(), 2);
  EXPECT_EQ(doc().library[1].url, QUrl::fromLocalFile(file));
  // The import went to the library only: the one clip is the placement's.
  ASSERT_EQ(doc().clips.size(), 1);
  EXPECT_EQ(doc().clips[0].sourceDuration, 2);
}

TEST_F(PaperEditTest, DurationsThatComeLateOrAreNotFiniteReadAsZero) {
  struct Row {
    const char* what;
    double answer;
    double read;
  };
  const Row rows[] = {
      {"a length", 12.5, 12.5},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
      {"infinite", std::numeric_limits<double>::infinity(), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    tools().paperEdit.probe = [v = r.answer](const QUrl&) { return v; };
    EXPECT_EQ(AgentTestSupport::await(PaperEdit::duration(tools().paperEdit, media("a.mov"))),
              r.read);
  }
  // A probe that has not answered by the deadline reads as 0, and its file
  // is never chosen.
  auto release = std::make_shared<QSemaphore>();
  tools().paperEdit.probe = [release](const QUrl&) {
    release->acquire();
    return 60.0;
  };
  tools().paperEdit.probeDeadline = std::chrono::milliseconds(100);
  library({"a.mov"});
  answers["late"] = {moment("a.mov", 0, 6, 1)};
  const QJsonObject out = story(QJsonArray{beat("late", 4)});
  release->release(2);
  EXPECT_EQ(out.value("missed").toArray(),
            (QJsonArray{QJsonObject{
                {"beat", 0}, {"intent", "late"}, {"reason", "every match was already used"}}}));
}

TEST_F(PaperEditTest, TheEventLoopKeepsTurningWhileAProbeTakesEightSeconds) {
  library({"a.mov"});
  tools().paperEdit.probe = [](const QUrl&) {
    QThread::sleep(8);
    return 60.0;
  };
  answers["slow"] = {moment("a.mov", 0, 6, 1)};
  // A 50 ms timer measures how late each of its turns comes. A probe run on
  // the main thread would hold a turn back the whole 8 s; the bounds leave
  // room for a loaded machine and still tell the two apart.
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 latest = 0;
  int turns = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    latest = std::max(latest, now - last - 50);
    last = now;
    ++turns;
  });
  clock.start();
  tick.start(50);
  const QJsonObject out = story(QJsonArray{beat("slow", 4)});
  tick.stop();
  EXPECT_GT(turns, 40);
  EXPECT_LE(latest, 2000);
  EXPECT_EQ(out.value("placed").toArray().size(), 1);
}

TEST_F(PaperEditTest, StopDuringTheTranscriptionsPlacesNothing) {
  // The real moment search over one attached folder whose only file (also
  // in the library) is found by its name; its transcription is still running when the user
  // stops the run.
  const QTemporaryDir card;
  const QString file = QDir(card.path()).filePath(QStringLiteral("launch.mp4"));
  ProjectState s;
  MediaSource source;
  source.name = QStringLiteral("CARD");
  source.path = card.path();
  s.sources = {source};
  // In the library too: left to run, the call would place it.
  s.library = {RecordBuilders::mediaAsset(QUrl::fromLocalFile(file), 60)};
  load(s);
  auto cancel = std::make_shared<CancelSignal>();
  int transcriptions = 0;
  MomentSearch::Services& m = tools().momentSearch;
  m.files = [file](const MediaSource&) {
    return QList<MediaSources::File>{{file, 1000, false, std::nullopt}};
  };
  m.coverage = [](const QList<MediaSource>&) { return SourceIndexer::Coverage{1, 1}; };
  m.hurry = [](double) {};
  m.modelsInstalled = [] { return false; };
  m.cachedTranscript = [](const QUrl&) { return std::optional<Transcript>(); };
  m.transcribe = [&transcriptions, cancel](QUrl) -> QCoro::Task<Result<Transcript>> {
    ++transcriptions;
    QTimer::singleShot(20, cancel.get(), [cancel] { cancel->cancel(); });
    QTimer never;
    never.setSingleShot(true);
    never.start(std::chrono::minutes(10));
    co_await never;
    co_return Transcript{};
  };
  tools().paperEdit.search = PaperEdit::defaultServices().search;

  auto call = [&] {
    // The body takes its call's cancellation as it starts.
    const ToolCallCancel::Scope scope(cancel);
    return PaperEdit::assembleFromStory(
        context(), QJsonObject{{"beats", QJsonArray{beat("the launch", 4), beat("the launch", 4)}},
                               {"transcribe", true}});
  }();
  const QJsonObject out = AgentTestSupport::await(std::move(call)).json.toObject();
  EXPECT_EQ(transcriptions, 1);
  EXPECT_EQ(out, EditTools::stoppedError());
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_TRUE(doc().clips.isEmpty());
  EXPECT_EQ(doc().library.size(), 1);
}

}  // namespace papereditcase
