// A whole agent run with the subject tools on the committed walking clip:
// the model looks at who is in a frame, tracks "the ball" on the stand-in
// mask service (which answers a rectangle for every frame), then blurs the
// background behind it. The stored mattes are the rectangle, the grade is
// one undo step, and the exported frame is blurred outside the rectangle
// and left sharp inside it.

#include "Agent/Account/QorProxy.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/Support/SubjectMasking.h"
#include "Agent/Run/RunFixture.h"
#include "Engine/Composition/RenderServices.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Model/MediaSource.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "Engine/Subject/SubjectTracker.h"
#include "Platform/UserDefaults.h"
#include "support/ExportFrames.h"
#include "support/MaskStandIn.h"
#include "support/ModelRequests.h"

#include <QDir>
#include <QFileInfo>
#include <QRect>

#include <cmath>

namespace {

const QString kWalkingClip =
    QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/people-walking.mp4");
// The ball the stand-in tracks, in pixels of the 512 × 384 proxy (the clip
// is small enough to go up unscaled).
const QRect kBall(160, 96, 192, 192);
// The export: 4:3 at 720 lines, 960 × 720.
constexpr double kToExport = 720.0 / 384.0;
constexpr int kWide = 960;
constexpr int kHigh = 720;

// Mean local variance of the luma in 5 × 5 windows whose centres `keep`
// accepts, sampled every 3 pixels: how much fine detail a region holds.
double lumaDetail(const QByteArray& rgb, const std::function<bool(int, int)>& keep) {
  const auto* p = reinterpret_cast<const uchar*>(rgb.constData());
  const auto luma = [&](int x, int y) {
    const uchar* q = p + (qsizetype(y) * kWide + x) * 3;
    return 0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2];
  };
  double sum = 0;
  qint64 n = 0;
  for (int y = 2; y < kHigh - 2; y += 3)
    for (int x = 2; x < kWide - 2; x += 3) {
      if (!keep(x, y)) continue;
      double m = 0;
      double m2 = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const double v = luma(x + dx, y + dy);
          m += v;
          m2 += v * v;
        }
      m /= 25;
      sum += m2 / 25 - m * m;
      ++n;
    }
  return n ? sum / double(n) : 0;
}

class SubjectToolsRun : public RunFixture {
 protected:
  QTemporaryDir root;
  std::unique_ptr<SubjectMaskCache> cache;
  std::unique_ptr<MaskStandIn> masks;
  VideoClip walking;
  QHash<QString, QJsonObject> results;
  QList<ProjectState> states;  // the document at every model turn
  QList<qsizetype> undoDepths;
  int turn = 0;

  void SetUp() override {
    RunFixture::SetUp();
    HostedRoutes::install(QorProxy::hostedPort());
    UserDefaults::standard().remove(SubjectTracker::kHostedSetting);
    cache =
        std::make_unique<SubjectMaskCache>(SubjectMaskCache::Options{root.filePath("mattes"), {}});
    SubjectMaskCache::useSharedForTesting(cache.get());
    VideoFrameCache::clear();
    masks = std::make_unique<MaskStandIn>(backend);
    masks->frameRle = [](int) { return QJsonValue(MaskStandIn::rectangleRle({512, 384}, kBall)); };
    SubjectTracker::Options o;
    o.sleep = [](std::chrono::milliseconds, CancelFlag) -> QCoro::Task<> { co_return; };
    o.allowPrivate = [this](const QUrl& url) { return masks->isStandIn(url); };
    o.cache = cache.get();
    o.proxyFolder = root.filePath("proxies");
    QDir().mkpath(o.proxyFolder);
    SubjectTracker::setOptions(o);
  }
  void TearDown() override {
    SubjectTracker::setOptions({});
    SubjectMaskCache::useSharedForTesting(nullptr);
    cache.reset();
    HostedRoutes::install({});
    RunFixture::TearDown();
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    states.append(store.state());
    undoDepths.append(store.undoStack().size());
    using ModelScript::toolUse;
    const QString id = uuidText(walking.id);
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {toolUse("look", "detect_subjects", {{"clipId", id}, {"atSeconds", 0.25}})};
        break;
      case 1:
        blocks = {toolUse("track", "track_subject", {{"clipId", id}, {"subject", "the ball"}})};
        break;
      case 2:
        blocks = {toolUse("blur", "grade_subject",
                          {{"clipId", id},
                           {"subject", "the ball"},
                           {"target", "background"},
                           {"blurRadius", 24},
                           {"feather", 0}})};
        break;
      default:
        blocks = {ModelScript::text("The background behind the ball is blurred.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }

  QByteArray exported(const ProjectState& state, const QString& name) {
    const ExportFrames::Exported movie = ExportFrames::exportAndDecode(
        state, root.filePath(name + ".mp4"), Exporter::Resolution::hd720,
        {.seekSeconds = 0.25, .frames = 1}, Exporter::Format::mp4H264,
        SubjectMaskCache::renderProvider());
    EXPECT_FALSE(movie.error) << movie.error.value_or(QString()).toStdString();
    EXPECT_EQ(movie.frames.size(), kWide * kHigh * 3);
    return movie.frames;
  }
};

TEST_F(SubjectToolsRun, DetectTrackAndBlurTheBackground) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  // Half a second of the clip from 1 s.
  walking.name = "walking";
  walking.sourceURL = QUrl::fromLocalFile(kWalkingClip);
  walking.sourceStart = 1;
  walking.sourceDuration = 0.5;
  ProjectState start;
  start.ratio = CanvasRatio::classic;
  start.clips = {walking};
  // The fixture's folder is attached, so the tools may send its footage.
  MediaSource fixtures;
  fixtures.path = QFileInfo(kWalkingClip).absolutePath();
  start.sources = {fixtures};
  store.load(start);

  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });
  run("Blur the background behind the ball.");
  EXPECT_EQ(reportedOutcome(), "finished");
  ASSERT_EQ(states.size(), 4);

  const QJsonObject look = results.value("look");
  EXPECT_TRUE(look.value("people").isArray()) << QJsonDocument(look).toJson().toStdString();
  EXPECT_FALSE(look.value("advice").toString().isEmpty());
  EXPECT_EQ(states[1], states[0]) << "detection changes nothing";

  // One upload of the proxy, and a matte of the rectangle at every tracked
  // tick.
  const QJsonObject track = results.value("track");
  ASSERT_EQ(track.value("ok"), QJsonValue(true)) << QJsonDocument(track).toJson().toStdString();
  EXPECT_EQ(track.value("subject"), "track:the ball");
  EXPECT_EQ(track.value("coveragePct"), 100);
  EXPECT_EQ(masks->actions().count("PUT"), 1);
  EXPECT_EQ(states[2], states[1]) << "tracking changes nothing";
  ASSERT_TRUE(cache->waitForIdle(TestSupport::hangGuardMs()));
  const SubjectMaskCache::Series series =
      cache->series(walking.sourceURL, SubjectMaskMode::tracked("the ball"), std::nullopt);
  const QSet<qint64> ticks = cache->ticksOnDisk(series);
  EXPECT_EQ(ticks.size(), track.value("frames").toInt());
  QImage rectangle(512, 384, QImage::Format_Grayscale8);
  rectangle.fill(0);
  for (int y = kBall.top(); y <= kBall.bottom(); ++y)
    memset(rectangle.scanLine(y) + kBall.left(), 255, size_t(kBall.width()));
  for (qint64 t : ticks) {
    SCOPED_TRACE(t);
    EXPECT_EQ(cache->readFromDisk(series, t).convertToFormat(QImage::Format_Grayscale8), rectangle);
  }

  // The grade: one undo step, three stages (the primary look kept under the
  // masked blur), the tracked matte found at once.
  const QJsonObject blur = results.value("blur");
  ASSERT_EQ(blur.value("ok"), QJsonValue(true)) << QJsonDocument(blur).toJson().toStdString();
  EXPECT_EQ(undoDepths[3], undoDepths[2] + 1);
  EXPECT_TRUE(blur.value("note").toString().startsWith("\"the ball\" tracked frame-accurately"));
  EXPECT_EQ(masks->actions().count("PUT"), 1) << "the stored mattes are used again";
  ASSERT_EQ(states[3].clips.first().effects.size(), 2);
  const ClipEffect& stage = states[3].clips.first().effects.last();
  EXPECT_EQ(stage.kind, ClipEffect::Kind::blur);
  EXPECT_TRUE(stage.mask->inverted);

  // Blurred outside the rectangle only: the exported frame against the same
  // frame before the grade.
  const QByteArray plain = exported(states[2], "plain");
  const QByteArray graded = exported(store.state(), "graded");
  ASSERT_FALSE(plain.isEmpty());
  ASSERT_FALSE(graded.isEmpty());
  const QRect ball(int(kBall.x() * kToExport), int(kBall.y() * kToExport),
                   int(kBall.width() * kToExport), int(kBall.height() * kToExport));
  const QRect inside = ball.adjusted(16, 16, -16, -16);
  const QRect outside = ball.adjusted(-70, -70, 70, 70);
  const auto in = [&](int x, int y) { return inside.contains(x, y); };
  const auto out = [&](int x, int y) { return !outside.contains(x, y); };
  const double sharpInside = lumaDetail(graded, in) / lumaDetail(plain, in);
  const double sharpOutside = lumaDetail(graded, out) / lumaDetail(plain, out);
  EXPECT_GT(sharpInside, 0.85) << "inside the ball the picture keeps its detail";
  EXPECT_LT(sharpOutside, 0.4) << "around it the picture is blurred";
}

}  // namespace
