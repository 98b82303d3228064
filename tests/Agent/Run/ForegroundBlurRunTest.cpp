// A whole agent run with the on-device foreground matte on a generated
// clip: a bright card right of centre on a dark wall, both finely
// chequered so that a blur shows. The model looks at the frame, then blurs
// everything but the foreground. The detection finds the card alone, and
// the exported frame is blurred on the wall and left sharp on the card.

#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/Support/SubjectMasking.h"
#include "Agent/Run/RunFixture.h"
#include "Engine/Composition/RenderServices.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "Engine/Subject/SubjectTracker.h"
#include "Platform/UserDefaults.h"
#include "support/ExportFrames.h"
#include "support/ModelRequests.h"

#include <QImage>
#include <QPainter>
#include <QRect>

namespace foreground_blur_run {
namespace {

// The clip's pictures, 960 × 540, and the card on them.
constexpr int kClipWide = 960;
constexpr int kClipHigh = 540;
const QRect kCard(560, 200, 160, 140);
// The export: 16:9 at 720 lines.
constexpr int kWide = 1280;
constexpr int kHigh = 720;
constexpr double kToExport = double(kHigh) / kClipHigh;

// A chequer of 2-pixel squares in two greys.
void chequer(QImage& image, const QRect& area, int dark, int light) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const int v = ((x / 2 + y / 2) % 2) ? light : dark;
      image.setPixel(x, y, qRgb(v, v, v));
    }
}

// One second of the card at 10 frames a second, H.264 at a high quality
// (the chequers survive); empty when ffmpeg failed.
QString cardClip(const QString& folder) {
  QImage picture(kClipWide, kClipHigh, QImage::Format_RGB32);
  chequer(picture, picture.rect(), 22, 42);
  chequer(picture, kCard, 212, 242);
  const QString still = folder + QStringLiteral("/card.png");
  const QString movie = folder + QStringLiteral("/card.mp4");
  if (!picture.save(still)) return {};
  if (!TestSupport::runFfmpeg({"-y", "-loop", "1", "-i", still, "-t", "1", "-r", "10", "-c:v",
                               "libx264", "-crf", "8", "-pix_fmt", "yuv420p", movie}))
    return {};
  return movie;
}

// Mean local variance of the luma in 5 × 5 windows whose centres `keep`
// accepts, sampled every 3 pixels: how much fine detail a region holds.
double detailOf(const QByteArray& rgb, const std::function<bool(int, int)>& keep) {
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

class ForegroundBlurRun : public RunFixture {
 protected:
  QTemporaryDir root;
  std::unique_ptr<SubjectMaskCache> cache;
  VideoClip card;
  QHash<QString, QJsonObject> results;
  QList<ProjectState> states;  // the document at every model turn
  int turn = 0;

  void SetUp() override {
    RunFixture::SetUp();
    // On-device mattes only: no account, no hosted tracking.
    UserDefaults::standard().setBool(SubjectTracker::kHostedSetting, false);
    cache =
        std::make_unique<SubjectMaskCache>(SubjectMaskCache::Options{root.filePath("mattes"), {}});
    SubjectMaskCache::useSharedForTesting(cache.get());
    VideoFrameCache::clear();
  }
  void TearDown() override {
    SubjectMaskCache::useSharedForTesting(nullptr);
    cache.reset();
    UserDefaults::standard().remove(SubjectTracker::kHostedSetting);
    RunFixture::TearDown();
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    states.append(store.state());
    using ModelScript::toolUse;
    const QString id = uuidText(card.id);
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {toolUse("look", "detect_subjects", {{"clipId", id}, {"atSeconds", 0.25}})};
        break;
      case 1:
        blocks = {toolUse("blur", "grade_subject",
                          {{"clipId", id},
                           {"subject", "foreground"},
                           {"target", "background"},
                           {"blurRadius", 24},
                           {"feather", 0}})};
        break;
      default:
        blocks = {ModelScript::text("The wall behind the card is blurred.")};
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

TEST_F(ForegroundBlurRun, DetectsTheCardAndBlursTheWallBehindIt) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QString movie = cardClip(root.path());
  ASSERT_FALSE(movie.isEmpty());
  card.name = "card";
  card.sourceURL = QUrl::fromLocalFile(movie);
  card.sourceDuration = 1;
  ProjectState start;
  start.clips = {card};
  store.load(start);

  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });
  run("Blur the wall behind the card.");
  EXPECT_EQ(reportedOutcome(), "finished");
  ASSERT_EQ(states.size(), 3);

  // One object, boxed on the card.
  const QJsonObject look = results.value("look");
  const QJsonArray objects = look.value("objects").toArray();
  ASSERT_EQ(objects.size(), 1) << QJsonDocument(look).toJson().toStdString();
  const QJsonObject object = objects.first().toObject();
  EXPECT_NEAR(object.value("x").toDouble(), (kCard.x() + kCard.width() / 2.0) / kClipWide, 0.03);
  EXPECT_NEAR(object.value("y").toDouble(), (kCard.y() + kCard.height() / 2.0) / kClipHigh, 0.03);
  EXPECT_NEAR(object.value("width").toDouble(), double(kCard.width()) / kClipWide, 0.03);
  EXPECT_NEAR(object.value("height").toDouble(), double(kCard.height()) / kClipHigh, 0.03);
  EXPECT_TRUE(look.value("people").toArray().isEmpty());

  const QJsonObject blur = results.value("blur");
  ASSERT_EQ(blur.value("ok"), QJsonValue(true)) << QJsonDocument(blur).toJson().toStdString();
  ASSERT_FALSE(store.state().clips.first().effects.isEmpty());
  const ClipEffect& stage = store.state().clips.first().effects.last();
  EXPECT_EQ(stage.kind, ClipEffect::Kind::blur);
  ASSERT_TRUE(stage.mask.has_value());
  EXPECT_TRUE(stage.mask->inverted);
  EXPECT_EQ(stage.mask->subjectMode, SubjectMaskMode::foreground());

  // The exported frame against the same frame before the grade: the card
  // keeps its chequer, the wall around it loses it.
  const QByteArray plain = exported(states[1], "plain");
  const QByteArray graded = exported(store.state(), "graded");
  ASSERT_FALSE(plain.isEmpty());
  ASSERT_FALSE(graded.isEmpty());
  const QRect onCard(int(kCard.x() * kToExport), int(kCard.y() * kToExport),
                     int(kCard.width() * kToExport), int(kCard.height() * kToExport));
  const QRect inside = onCard.adjusted(8, 8, -8, -8);
  const QRect around = onCard.adjusted(-40, -40, 40, 40);
  const auto in = [&](int x, int y) { return inside.contains(x, y); };
  const auto out = [&](int x, int y) { return !around.contains(x, y); };
  EXPECT_GT(detailOf(graded, in) / detailOf(plain, in), 0.85) << "the card stays sharp";
  EXPECT_LT(detailOf(graded, out) / detailOf(plain, out), 0.4) << "the wall is blurred";
}

}  // namespace
}  // namespace foreground_blur_run
