// From loose effect keys to the exported movie: a vignette, then a blur of
// everything outside the centred ellipse, then grain, each set by one
// effect update (one undo step each), then the project exported and its
// decoded frames measured where each effect should show.

#include "Agent/Executor/Tools/Support/StoreEdits.h"

#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Engine/Export/Exporter.h"
#include "Platform/Media/ExportProbe.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include "Agent/Executor/Tools/EditToolFixture.h"

#include <QCoroTask>
#include <QDir>
#include <QJsonDocument>

#include <cmath>

namespace {

using namespace tooltest;

// Mean and spread of the grey levels of a block of an RGB24 frame.
struct Block {
  double mean = 0;
  double spread = 0;
};

Block measure(const QByteArray& frame, int width, QRect r) {
  double sum = 0, square = 0;
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const double v = uchar(frame[qsizetype(y * width + x) * 3 + 1]);  // green
      sum += v;
      square += v * v;
      ++n;
    }
  const double mean = sum / n;
  return {mean, std::sqrt(std::max(square / n - mean * mean, 0.0))};
}

double meanDifference(const QByteArray& a, const QByteArray& b, int width, QRect r) {
  double sum = 0;
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const qsizetype i = qsizetype(y * width + x) * 3 + 1;
      sum += std::abs(int(uchar(a[i])) - int(uchar(b[i])));
      ++n;
    }
  return sum / n;
}

struct EffectEditExportTest : EditToolTest {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const StoreEdits::Services with = StoreEdits::leastServices();
};

TEST_F(EffectEditExportTest, LooseKeysReachTheExportedFrames) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QDir dir(TestSupport::sandboxRoot());
  // A static checkerboard of 4-pixel squares, greys 96 and 160, half a
  // second at 30 frames per second, lossless.
  const QString source = dir.filePath(QStringLiteral("checker.mp4"));
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "color=c=gray:s=640x360:r=30:d=0.5", "-vf",
       "geq=lum='if(mod(floor(X/4)+floor(Y/4),2),160,96)':cb=128:cr=128", "-c:v", "libx264",
       "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", source}));

  VideoClip v;
  v.sourceURL = QUrl::fromLocalFile(source);
  v.sourceDuration = 0.5;
  for (ClipEffect::Kind kind :
       {ClipEffect::Kind::vignette, ClipEffect::Kind::blur, ClipEffect::Kind::grain})
    v.effects.append(ClipEffect::make(kind));  // no settings yet: nothing drawn
  ProjectState s;
  s.ratio = CanvasRatio::wide;
  s.clips = {v};
  load(s);
  const QString clipID = idOf(v.id);

  auto update = [&](int which, const char* input) {
    const qsizetype before = undoSteps();
    const auto done =
        StoreEdits::updateClipEffect(edit, store, with, clipID, idOf(v.effects[which].id),
                                     QJsonDocument::fromJson(input).object());
    EXPECT_TRUE(done.found);
    EXPECT_EQ(undoSteps(), before + 1) << input;
    return clipWith(v.id).effects[which];
  };
  const ClipEffect vignette = update(0, R"({"vignetteAmount": 80})");
  EXPECT_EQ(vignette.vignette, (VignetteSettings{80, 70, 50}));
  const ClipEffect blur =
      update(1, R"({"blurRadius": 6, "maskKind": "shape", "maskInverted": true})");
  EXPECT_EQ(blur.blurRadius, 6);
  ASSERT_TRUE(blur.mask);
  EXPECT_EQ(blur.mask->kind, EffectMask::Kind::shape);
  EXPECT_EQ(blur.mask->shape, EffectMask::Shape::ellipse);
  EXPECT_EQ(blur.mask->feather, 0.25);
  EXPECT_TRUE(blur.mask->inverted);
  const ClipEffect grain = update(2, R"({"grainAmount": 40, "shadowBias": 0})");
  EXPECT_EQ(grain.grain, (GrainSettings{40, 1, 0}));
  EXPECT_EQ(clipWith(v.id).activeEffects().size(), 3);

  const QUrl to = QUrl::fromLocalFile(dir.filePath(QStringLiteral("effects.mp4")));
  Exporter exporter;
  QCoro::waitFor(
      exporter.exportProject(doc(), Exporter::Format::mp4H264, Exporter::Resolution::hd720, to));
  ASSERT_FALSE(exporter.lastError());
  const ExportProbe::Report report = ExportProbe::probeNow(to.toLocalFile());
  ASSERT_TRUE(report.decodeOK) << report.decodeError.value_or(QString()).toStdString();
  EXPECT_EQ(report.framesDecoded, 15);

  const QByteArray all = MediaFiles::decode(to.toLocalFile());
  constexpr int W = 1280, H = 720;
  constexpr qsizetype kFrame = qsizetype(W) * H * 3;
  ASSERT_EQ(all.size(), kFrame * 15);
  const QByteArray third = all.mid(3 * kFrame, kFrame);
  const QByteArray ninth = all.mid(9 * kFrame, kFrame);

  // The source is 640 × 360 drawn on 1280 × 720: the ellipse (0.4 of the
  // frame each way) spans 384...896 by 216...504.
  const QRect centre(600, 330, 80, 60);
  const QRect side(90, 330, 80, 60);  // outside the ellipse, inside the vignette's start
  const QRect corner(0, 0, 60, 60);
  const Block sharp = measure(third, W, centre);
  const Block blurred = measure(third, W, side);
  EXPECT_NEAR(sharp.mean, 128, 6) << "the centre keeps its level";
  EXPECT_GT(sharp.spread, 25) << "the checkerboard stays sharp inside the ellipse";
  EXPECT_LT(blurred.spread, 12) << "and is blurred outside it";
  EXPECT_LT(measure(third, W, corner).mean, sharp.mean - 40) << "the vignette darkens the corners";
  // The source does not move: what changes between frames is the grain,
  // seen in the flat blurred area.
  EXPECT_GT(meanDifference(third, ninth, W, side), 1.5);
  EXPECT_GT(blurred.spread, 1.0) << "grain over the blurred area";
}

}  // namespace
