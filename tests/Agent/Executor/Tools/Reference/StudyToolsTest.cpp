// "study_reference_shot" over a small generated reference (the real pixel
// study and motion trace, a canned vision reader): the shot's bounds checked
// before anything else, the answer's keys with and without a reading, the
// failures it names, the process's study store, a stopped call; and the two
// read-outs (the vision summary lines and the grammar object).

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/ToolCallRules.h"
#include "Engine/Recreation/MotionTrace.h"
#include "Engine/StyleReference/ReferenceAnalysis.h"
#include "Platform/NotificationHub.h"
#include "Platform/QorError.h"
#include "support/TestSupport.h"

#include "Agent/Executor/Tools/ToolHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <stdexcept>

namespace {

using namespace tooltest;

// Two seconds at 320 × 180 and 15 fps: white paper, a black bar rising
// into place over the first second. Made once, under the home folder (where
// the read rule lets tools read).
QString risingBar() {
  static QTemporaryDir dir(QDir::homePath() + QStringLiteral("/qor-study-XXXXXX"));
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("rising.mp4"));
    const bool made = TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "color=c=white:s=320x180:r=15:d=2", "-vf",
         "drawbox=x=100:y='110-50*min(t\\,1)':w=120:h=24:color=black:t=fill", "-c:v", "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p", file});
    return made && QFileInfo(file).size() > 0 ? file : QString();
  }();
  return path;
}

ReferenceVision::Text text(const QString& words, double x = 0.12, double y = 0.4) {
  ReferenceVision::Text t;
  t.text = words;
  t.box = {x, y, 0.3, 0.1};
  t.sizeRel = 0.075;
  t.weight = QStringLiteral("bold");
  t.style = QStringLiteral("sans");
  t.color = QStringLiteral("#FFFFFF");
  return t;
}

ReferenceVision::Picture picture(const QString& kind, QorPixels::Box box, bool lift) {
  return {kind, box, kind + QStringLiteral(" mark"), lift};
}

ReferenceVision::FrameReading frameAt(double seconds, int texts) {
  ReferenceVision::FrameReading f;
  f.seconds = seconds;
  for (int i = 0; i < texts; ++i) f.texts.append(text(QStringLiteral("T%1").arg(i)));
  f.background = {QStringLiteral("flat"), {QStringLiteral("#FFFFFF")}};
  f.notes = QStringLiteral("note %1").arg(seconds);
  return f;
}

// A reading of one frame per time asked, the third the fullest (settled).
ReferenceVision::Reading readingOf(const QList<ReferenceVision::Frame>& frames) {
  ReferenceVision::Reading r;
  for (qsizetype i = 0; i < frames.size(); ++i)
    r.frames.append(frameAt(frames[i].seconds, i == 2 ? 3 : 1));
  r.palette = {QStringLiteral("#FFFFFF"), QStringLiteral("#000000")};
  r.model = QStringLiteral("stand-in");
  return r;
}

// The tool over a canned vision reader (whatever `answer` makes of the
// frames it is handed), with the progress lines it posts and an empty store.
struct StudyFixture {
  Harness h;
  QStringList progress;
  QList<QList<double>> visionCalls;  // the frame times of each reading asked for
  int pixelCalls = 0;
  std::function<ReferenceVision::Reading(const QList<ReferenceVision::Frame>&)> answer = readingOf;
  ObserverToken watching;

  StudyFixture() {
    watching = NotificationHub::shared().addObserver(
        StyleReference::kAgentProgress,
        [this](const QVariant& line) { progress.append(line.toString()); });
    StudyTools::Readers readers;
    readers.pixels = [this](const QString& path, double from, double to, int count) {
      ++pixelCalls;  // the call waits for the worker, so this never races
      return ReferenceShotStudy::study(path, from, to, count);
    };
    readers.vision = [this](QList<ReferenceVision::Frame> frames,
                            CancelSignal*) -> QCoro::Task<ReferenceVision::Reading> {
      QList<double> times;
      for (const ReferenceVision::Frame& f : frames) times.append(f.seconds);
      visionCalls.append(times);
      co_return answer(frames);
    };
    h.seams().studyReaders = (readers);
  }
  ~StudyFixture() { NotificationHub::shared().removeObserver(watching); }

  ToolResult call(QJsonObject input) {
    input.insert(QStringLiteral("path"), risingBar());
    ToolContext context = h.context();
    return AgentTestSupport::await(
        ToolDispatch::run(context, QStringLiteral("study_reference_shot"), input));
  }
};

// The JSON the answer's text carries after its header sentence.
QJsonObject carried(const ToolResult& result) {
  const qsizetype at = result.text.indexOf(u'{');
  if (at < 0) return {};
  return QJsonDocument::fromJson(result.text.mid(at).toUtf8()).object();
}

QStringList keysOf(const QJsonObject& o) {
  QStringList keys = o.keys();
  keys.sort();
  return keys;
}

TEST(StudyTool, BoundsAreCheckedBeforeTheReferenceIsLookedFor) {
  StudyFixture f;
  const QJsonObject cases[] = {
      {{"fromSeconds", 3}, {"toSeconds", 3}},
      {{"fromSeconds", "3"}, {"toSeconds", 4}},
      {{"fromSeconds", 1}, {"toSeconds", "2"}},
      {{"fromSeconds", 2}, {"toSeconds", 1}},
      {{"toSeconds", 1}},
      {{"fromSeconds", 0}},
  };
  for (const QJsonObject& input : cases) {
    SCOPED_TRACE(QJsonDocument(input).toJson(QJsonDocument::Compact).toStdString());
    // A path that does not exist: resolving it would answer "No file at".
    QJsonObject named = input;
    named.insert(QStringLiteral("path"), QDir::homePath() + QStringLiteral("/no-such-shot.mp4"));
    ToolContext context = f.h.context();
    const ToolResult result = AgentTestSupport::await(
        ToolDispatch::run(context, QStringLiteral("study_reference_shot"), named));
    EXPECT_EQ(errorOf(result.json.toObject()), StudyTools::kBoundsError);
  }
  EXPECT_TRUE(f.progress.isEmpty()) << f.progress.join(u'|').toStdString();
  EXPECT_EQ(f.pixelCalls, 0);
  EXPECT_EQ(f.h.reference->studies.size(), 0);
}

TEST(StudyTool, StudiesTheShotReadsItAndKeepsTheStudy) {
  ASSERT_FALSE(risingBar().isEmpty());
  StudyFixture f;
  const ToolResult result = f.call({{"fromSeconds", 0.2}, {"toSeconds", 1.8}, {"frames", 40}});
  ASSERT_EQ(result.mediaType, QStringLiteral("image/jpeg")) << result.json.toString().toStdString();
  EXPECT_FALSE(result.base64.isEmpty());
  // 40 frames asked: the study holds it at 16.
  EXPECT_TRUE(result.text.startsWith(
      QStringLiteral("Frame-step of the reference shot 0.2s\u20131.8s, tiles t0\u2026t15 in")))
      << result.text.left(120).toStdString();
  EXPECT_EQ(f.progress, (QStringList{StudyTools::kSteppingStage, StudyTools::kReadingStage}));

  const QJsonObject o = carried(result);
  const QString id = o.value("studyId").toString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^study-[0-9a-f]{6}$")).match(id).hasMatch())
      << id.toStdString();
  EXPECT_EQ(o.value("tiles").toArray().size(), 16);
  EXPECT_EQ(o.value("frame").toObject().value("width").toInt(), 320);
  EXPECT_EQ(o.value("frame").toObject().value("height").toInt(), 180);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^pixels \\d+\\.\\ds, read\\+motion \\d+\\.\\ds$"))
                  .match(o.value("timing").toString())
                  .hasMatch());
  const QJsonObject reliability = o.value("reliability").toObject();
  EXPECT_TRUE(reliability.value("read").toBool());
  EXPECT_FALSE(reliability.value("cachedRead").toBool());
  EXPECT_FALSE(o.contains("readError"));

  // Six frames read, spread over the shot; the timeline holds the first five
  // in order although the third is the settled one.
  ASSERT_EQ(f.visionCalls.size(), 1);
  ASSERT_EQ(f.visionCalls[0].size(), 6);
  for (const double t : f.visionCalls[0]) {
    EXPECT_GE(t, 0.2 - 0.07);
    EXPECT_LE(t, 1.8);
  }
  const QJsonArray timeline = o.value("readTimeline").toArray();
  ASSERT_EQ(timeline.size(), 5);
  for (qsizetype i = 0; i < 5; ++i)
    EXPECT_DOUBLE_EQ(timeline[i].toObject().value("seconds").toDouble(), f.visionCalls[0][i]);
  EXPECT_EQ(timeline[2].toObject().value("texts").toArray().size(), 3);
  EXPECT_EQ(o.value("read").toObject().value("texts").toArray().size(), 3);
  EXPECT_EQ(o.value("palette").toArray().size(), 2);
  EXPECT_EQ(o.value("grammars").toObject().value("type").toString(),
            QStringLiteral("3 block(s) \u2014 place from read.texts"));

  // The study is the one stored under the id, with both readers' parts.
  const std::optional<StudyTools::StoredStudy> stored = f.h.reference->studies.find(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->referencePath, QFileInfo(risingBar()).canonicalFilePath());
  EXPECT_EQ(stored->from, 0.2);
  EXPECT_EQ(stored->to, 1.8);
  EXPECT_EQ(stored->study.tiles.size(), 16);
  ASSERT_TRUE(stored->vision);
  EXPECT_EQ(stored->vision->frames.size(), 6);
  ASSERT_TRUE(stored->motion);
  EXPECT_EQ(stored->motion->fps, StudyTools::kTraceFps);
  EXPECT_EQ(o.contains("motion"), stored->motion->reliable);
  EXPECT_EQ(reliability.value("motion").toBool(), stored->motion->reliable);

  // A second call on the same shot is a second study; the first stays.
  const ToolResult again = f.call({{"fromSeconds", 0.2}, {"toSeconds", 1.8}, {"motion", false}});
  const QString second = carried(again).value("studyId").toString();
  EXPECT_NE(second, id);
  EXPECT_TRUE(f.h.reference->studies.find(id));
  ASSERT_TRUE(f.h.reference->studies.find(second));
  EXPECT_FALSE(f.h.reference->studies.find(second)->motion);
  EXPECT_EQ(f.h.reference->studies.latest()->id, second);
  EXPECT_EQ(carried(again).value("grammars").toObject().value("motion").toString(),
            QStringLiteral("not traced"));
}

TEST(StudyTool, UnreadOrUnreadableShotsSayWhyAndStillStore) {
  ASSERT_FALSE(risingBar().isEmpty());
  struct Case {
    const char* name;
    bool read;
    std::function<ReferenceVision::Reading(const QList<ReferenceVision::Frame>&)> answer;
    const char* readError;  // nullptr: no "readError"
    bool readReliability;
  };
  const Case cases[] = {
      {"not asked", false, readingOf, nullptr, false},
      {"bad answer", true,
       [](const QList<ReferenceVision::Frame>&) -> ReferenceVision::Reading {
         throw ReferenceVision::Failure(QStringLiteral("Sorry"));
       },
       "the vision reader was unavailable (The vision reader returned something unreadable: "
       "Sorry) \u2014 type and pictures were not read; the pixel measurements still stand",
       false},
      {"signed out", true,
       [](const QList<ReferenceVision::Frame>&) -> ReferenceVision::Reading {
         throw std::runtime_error("Sign in to use the agent");
       },
       "the vision reader was unavailable (Sign in to use the agent) \u2014 type and pictures "
       "were not read; the pixel measurements still stand",
       false},
      {"no frames read", true,
       [](const QList<ReferenceVision::Frame>&) { return ReferenceVision::Reading{}; },
       "the vision reader was unavailable (it read no frame) \u2014 type and pictures were not "
       "read; the pixel measurements still stand",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StudyFixture f;
    f.answer = c.answer;
    const QJsonObject o =
        carried(f.call({{"fromSeconds", 0}, {"toSeconds", 2}, {"frames", 3}, {"read", c.read}}));
    ASSERT_TRUE(o.contains("studyId"));
    EXPECT_FALSE(o.contains("read"));
    EXPECT_FALSE(o.contains("palette"));
    EXPECT_FALSE(o.contains("readTimeline"));
    if (c.readError)
      EXPECT_EQ(o.value("readError").toString(), QString::fromUtf8(c.readError));
    else
      EXPECT_FALSE(o.contains("readError"));
    EXPECT_EQ(o.value("reliability").toObject().value("read").toBool(), c.readReliability);
    const QJsonObject grammars = o.value("grammars").toObject();
    EXPECT_EQ(grammars.value("type").toString(), QStringLiteral("unread"));
    EXPECT_EQ(grammars.size(), 3);
    EXPECT_EQ(f.visionCalls.size(), c.read ? 1 : 0);
    EXPECT_EQ(f.progress.contains(StudyTools::kReadingStage), c.read);
    // The pixel part stands either way, and the study is kept.
    EXPECT_EQ(o.value("tiles").toArray().size(), 3);
    EXPECT_EQ(f.h.reference->studies.size(), 1);
  }
}

TEST(StudyTool, AFailedPixelStudyOrAStoppedCallStoresNothing) {
  ASSERT_FALSE(risingBar().isEmpty());
  {
    StudyFixture f;
    StudyTools::Readers readers;
    readers.pixels = [](const QString&, double, double, int) -> ReferenceShotStudy::Study {
      throw QorError::captureFailed(QStringLiteral("No frames could be decoded"));
    };
    f.h.seams().studyReaders = (readers);
    const QJsonObject o = f.call({{"fromSeconds", 0}, {"toSeconds", 2}}).json.toObject();
    EXPECT_EQ(errorOf(o), QStringLiteral("Capture failed: No frames could be decoded"));
    EXPECT_EQ(o.value("cause").toString(), QStringLiteral("unknown"));
    EXPECT_TRUE(o.value("retryable").toBool());
    EXPECT_FALSE(o.value("charged").toBool(true));
    EXPECT_EQ(f.h.reference->studies.size(), 0);
  }
  // Stopped while the readers run (the vision reader raises the call's
  // stop), and stopped before the call starts.
  for (const bool early : {false, true}) {
    SCOPED_TRACE(early ? "stopped before" : "stopped while reading");
    StudyFixture f;
    auto stop = std::make_shared<CancelSignal>();
    if (early) stop->cancel();
    f.answer = [stop](const QList<ReferenceVision::Frame>& frames) {
      stop->cancel();
      return readingOf(frames);
    };
    const ToolCallCancel::Scope scope(stop);
    const QJsonObject o =
        f.call({{"fromSeconds", 0}, {"toSeconds", 2}, {"frames", 3}}).json.toObject();
    EXPECT_TRUE(o.contains("error"));
    EXPECT_EQ(f.h.reference->studies.size(), 0);
  }
}

TEST(StudyTool, ALinkIsFetchedFromItsStartThroughTheShot) {
  ASSERT_FALSE(risingBar().isEmpty());
  StudyFixture f;
  std::optional<double> asked;
  bool sectioned = true;
  f.h.seams().fetcher = ([&](QUrl, double maxSeconds, std::optional<LinkFetch::Section> section,
                             CancelFlag) -> QCoro::Task<LinkFetch::Fetch> {
    asked = maxSeconds;
    sectioned = section.has_value();
    LinkFetch::Fetched fetched;
    fetched.url = QUrl::fromLocalFile(risingBar());
    co_return fetched;
  });
  ToolContext context = f.h.context();
  const ToolResult result =
      AgentTestSupport::await(ToolDispatch::run(context, QStringLiteral("study_reference_shot"),
                                                {{"url", "https://example.com/watch"},
                                                 {"fromSeconds", 1},
                                                 {"toSeconds", 1.9},
                                                 {"frames", 3},
                                                 {"read", false},
                                                 {"motion", false}}));
  // A part fetched alone would start at 0 s and shift every time the study
  // reports; the whole opening through the shot keeps them.
  EXPECT_FALSE(sectioned);
  ASSERT_TRUE(asked);
  EXPECT_GE(*asked, 1.9);
  const QJsonArray tiles = carried(result).value("tiles").toArray();
  ASSERT_EQ(tiles.size(), 3);
  for (const QJsonValue& tile : tiles) EXPECT_GE(tile.toObject().value("seconds").toDouble(), 1.0);
}

TEST(StudyTool, WaitsAsLongAsTheLongReferenceTools) {
  EXPECT_EQ(ToolCallRules::sequentialSeconds(QStringLiteral("study_reference_shot")), 600);
}

StudyTools::StoredStudy bare(double from) {
  StudyTools::StoredStudy s;
  s.from = from;
  s.to = from + 1;
  return s;
}

TEST(StudyStore, KeepsTheFiftyLatestUnderFreshIds) {
  StudyTools::StudyStore store;
  EXPECT_FALSE(store.latest());
  QStringList ids;
  for (int i = 0; i < 51; ++i) ids.append(store.add(bare(i)));
  EXPECT_EQ(store.size(), 50);
  EXPECT_FALSE(store.find(ids.first()));
  ASSERT_TRUE(store.find(ids[1]));
  EXPECT_EQ(store.find(ids[1])->from, 1);
  EXPECT_EQ(store.latest()->id, ids.last());
  EXPECT_EQ(store.latest()->from, 50);
  EXPECT_FALSE(store.find(ids.last().toUpper()));

  // An id drawn twice is drawn again: the first study is not replaced.
  QStringList drawn{"study-aaaaaa", "study-aaaaaa", "study-aaaaaa", "study-bbbbbb"};
  const StudyTools::IdSource draw = [&drawn] { return drawn.takeFirst(); };
  StudyTools::StudyStore fresh;
  EXPECT_EQ(fresh.add(bare(1), draw), QStringLiteral("study-aaaaaa"));
  EXPECT_EQ(fresh.add(bare(2), draw), QStringLiteral("study-bbbbbb"));
  EXPECT_EQ(fresh.find(QStringLiteral("study-aaaaaa"))->from, 1);
  EXPECT_EQ(fresh.find(QStringLiteral("study-bbbbbb"))->from, 2);
}

// ---- the read-outs ----

std::optional<ReferenceVision::Reading> settledOn(ReferenceVision::FrameReading frame,
                                                  QStringList grammars = {}) {
  ReferenceVision::Reading r;
  r.frames = {std::move(frame)};
  r.grammars = std::move(grammars);
  return r;
}

TEST(StudyReadOuts, VisionSummaryLines) {
  EXPECT_TRUE(StudyTools::visionSummary(std::nullopt).isEmpty());
  EXPECT_TRUE(StudyTools::visionSummary(ReferenceVision::Reading{}).isEmpty());

  ReferenceVision::FrameReading f = frameAt(1, 0);
  f.background = {QStringLiteral("gradient"),
                  {QStringLiteral("#111111"), QStringLiteral("#222222")}};
  EXPECT_EQ(StudyTools::visionSummary(settledOn(f)),
            QStringList{QStringLiteral("background: gradient #111111 #222222")});

  f.texts = {text(QStringLiteral("Launch\nDay"))};
  for (int i = 1; i < 9; ++i) f.texts.append(text(QStringLiteral("W%1").arg(i)));
  ReferenceVision::Shape card;
  card.role = QStringLiteral("card");
  card.box = {0.1, 0.2, 0.8, 0.3};
  card.fill = QStringLiteral("#1E1E1E");
  f.shapes = {card};
  for (int i = 0; i < 9; ++i)
    f.pictures.append(picture(i == 0 ? QStringLiteral("logo") : QStringLiteral("photo"),
                              {0, 0, 0.1, 0.1}, i != 1));
  const QStringList lines =
      StudyTools::visionSummary(settledOn(f, {QStringLiteral("type"), QStringLiteral("lineart")}));
  ASSERT_EQ(lines.size(), 4);
  const QString first =
      QStringLiteral("\u201CLaunch / Day\u201D bold sans 7.5% cap height at (12%,40%) #FFFFFF");
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("type: ") + first + QStringLiteral("; ")))
      << lines[0].toStdString();
  // Nine texts: the first six only.
  EXPECT_EQ(lines[0].count(QStringLiteral("cap height")), 6);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("\u201CW5\u201D")));
  EXPECT_FALSE(lines[0].contains(QStringLiteral("\u201CW6\u201D")));
  EXPECT_EQ(lines[1], QStringLiteral("shapes: card #1E1E1E at (10%,20%) 80x30%"));
  // Nine pictures: all of them, numbered from 0.
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral(
      "pictures: [0] logo \u201Clogo mark\u201D \u2192 LIFT it, do not redraw; [1] photo "
      "\u201Cphoto mark\u201D \u2192 rebuild in code; [2] ")))
      << lines[2].toStdString();
  EXPECT_TRUE(lines[2].contains(QStringLiteral("[8] photo")));
  EXPECT_EQ(lines[3],
            QStringLiteral("background: gradient #111111 #222222; grammars: type, lineart"));
}

TEST(StudyReadOuts, GrammarObject) {
  StudyTools::StoredStudy s;
  QJsonObject g = StudyTools::grammars(s);
  EXPECT_EQ(keysOf(g), (QStringList{"lineart", "motion", "type"}));
  EXPECT_EQ(g.value("type").toString(), QStringLiteral("unread"));
  EXPECT_EQ(g.value("motion").toString(), QStringLiteral("not traced"));
  EXPECT_EQ(g.value("lineart").toString(),
            QStringLiteral("no \u2014 ignore trace.nodes, they are not a drawing"));

  // An empty settled frame: every part "none".
  s.vision = settledOn(frameAt(1, 0));
  g = StudyTools::grammars(s);
  EXPECT_EQ(keysOf(g), (QStringList{"background", "layout", "lift", "lineart", "motion", "type"}));
  EXPECT_EQ(g.value("type").toString(), QStringLiteral("none"));
  EXPECT_EQ(g.value("layout").toString(), QStringLiteral("none"));
  EXPECT_EQ(g.value("lift").toString(), QStringLiteral("none"));
  EXPECT_EQ(g.value("background").toString(), QStringLiteral("flat"));

  // A picture covering 70 % of the frame is the footage itself on a video
  // background, a picture to lift on any other; one not marked never counts.
  ReferenceVision::FrameReading f = frameAt(1, 2);
  f.pictures = {picture(QStringLiteral("screen"), {0, 0, 1, 0.7}, true),
                picture(QStringLiteral("logo"), {0, 0, 0.2, 0.2}, true),
                picture(QStringLiteral("icon"), {0, 0, 0.2, 0.2}, false)};
  s.vision = settledOn(f);
  EXPECT_EQ(StudyTools::grammars(s).value("lift").toString(),
            QStringLiteral("2 picture(s) must be lifted, not redrawn"));
  f.background.kind = QStringLiteral("video");
  s.vision = settledOn(f);
  g = StudyTools::grammars(s);
  EXPECT_EQ(g.value("lift").toString(), QStringLiteral("1 picture(s) must be lifted, not redrawn"));
  EXPECT_EQ(
      g.value("background").toString(),
      QStringLiteral("video \u2014 footage under the graphics; rebuild only what sits on it"));
  EXPECT_EQ(g.value("type").toString(), QStringLiteral("2 block(s) \u2014 place from read.texts"));

  QorPixels::Trace drawing;
  drawing.isLineArt = true;
  s.study.trace = drawing;
  s.motion = ReferenceMotionTrace::Trace{};
  EXPECT_EQ(StudyTools::grammars(s).value("motion").toString(),
            QStringLiteral("0 tracked element(s), 0 entrances read"));
  ReferenceMotionTrace::Track entering;
  entering.entrance = ReferenceMotionTrace::Entrance{};
  s.motion->tracks = {entering, ReferenceMotionTrace::Track{}};
  g = StudyTools::grammars(s);
  EXPECT_EQ(g.value("motion").toString(), QStringLiteral("2 tracked element(s), 1 entrances read"));
  EXPECT_EQ(g.value("lineart").toString(),
            QStringLiteral("yes \u2014 draw from trace.nodes/edges"));
}

// The pixel study and the motion trace are long work, kept off Qt's
// global pool (Qt's own painting waits on that one): both run on the
// study's own pool.
TEST(StudyTool, ThePixelStudyAndTheTraceRunOnTheStudysOwnPool) {
  ASSERT_FALSE(risingBar().isEmpty());
  StudyFixture f;
  struct Seen {
    QString pool;
    bool onGlobal = true;
  };
  auto seen = [] {
    return Seen{QThread::currentThread()->objectName(),
                QThreadPool::globalInstance()->contains(QThread::currentThread())};
  };
  Seen pixels, motion;
  StudyTools::Readers readers;
  readers.pixels = [&](const QString& path, double from, double to, int count) {
    pixels = seen();  // the call waits for the worker, so this never races
    return ReferenceShotStudy::study(path, from, to, count);
  };
  readers.vision = [](QList<ReferenceVision::Frame> frames,
                      CancelSignal*) -> QCoro::Task<ReferenceVision::Reading> {
    co_return readingOf(frames);
  };
  readers.motion = [&](const QString& path, double from, double to, double fps,
                       const CancelFlag& cancel) {
    motion = seen();
    return ReferenceMotionTrace::trace(path, from, to, fps, cancel);
  };
  f.h.seams().studyReaders = readers;
  const ToolResult result = f.call({{"fromSeconds", 0.2}, {"toSeconds", 1.8}, {"frames", 8}});
  ASSERT_EQ(result.mediaType, QStringLiteral("image/jpeg")) << result.text.toStdString();
  for (const Seen& s : {pixels, motion}) {
    EXPECT_FALSE(s.onGlobal);
    EXPECT_EQ(s.pool, QStringLiteral("qor.referenceStudy"));
  }
}

}  // namespace
