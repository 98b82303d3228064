// Subject mattes reach the export: the committed walking clip under a solid
// card placed behind the subject shows the people through the card, and a
// subject-masked blur changes the people only. The mattes come from the
// on-device segmenter through the shared cache, as in the app.

#include "Engine/Composition/RenderServices.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "support/ExportFrames.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const QString kWalking = QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/people-walking.mp4");
// In pixels of the 512 × 384 clip at 1.25 s (measured by hand once): the
// man in a dark jacket left of the sign, collar to ankles, and grass far
// below everyone.
const QRect kWalker(250, 124, 12, 45);
const QRect kGrass(0, 250, 180, 90);
// The export: 4:3 at 720 lines, 960 × 720.
constexpr double kScale = 960.0 / 512.0;
constexpr int kWidth = 960;
constexpr int kHeight = 720;

QRect onExport(const QRect& r) {
  return QRect(int(std::lround(r.x() * kScale)), int(std::lround(r.y() * kScale)),
               int(std::lround(r.width() * kScale)), int(std::lround(r.height() * kScale)));
}

struct Wiring : ::testing::Test {
  QTemporaryDir root;
  std::unique_ptr<SubjectMaskCache> cache;

  void SetUp() override {
    cache =
        std::make_unique<SubjectMaskCache>(SubjectMaskCache::Options{root.filePath("mattes"), {}});
    SubjectMaskCache::useSharedForTesting(cache.get());
    VideoFrameCache::clear();
  }
  void TearDown() override {
    SubjectMaskCache::useSharedForTesting(nullptr);
    cache.reset();
  }

  // 0.5 s of the clip from 1 s, on the bottom track.
  static ProjectState walking() {
    ProjectState state;
    state.ratio = CanvasRatio::classic;
    VideoClip v;
    v.sourceURL = QUrl::fromLocalFile(kWalking);
    v.sourceStart = 1;
    v.sourceDuration = 0.5;
    state.clips.append(v);
    return state;
  }

  // The frame at source 1.25 s as RGB24.
  QByteArray exported(const ProjectState& state, const QString& name) {
    const ExportFrames::Exported movie = ExportFrames::exportAndDecode(
        state, root.filePath(name + ".mp4"), Exporter::Resolution::hd720,
        {.seekSeconds = 0.25, .frames = 1}, Exporter::Format::mp4H264,
        SubjectMaskCache::renderProvider());
    EXPECT_FALSE(movie.error) << movie.error.value_or(QString()).toStdString();
    EXPECT_EQ(movie.frames.size(), kWidth * kHeight * 3);
    return movie.frames;
  }

  static QRgb at(const QByteArray& rgb, int x, int y) {
    const auto* p =
        reinterpret_cast<const uchar*>(rgb.constData()) + (qsizetype(y) * kWidth + x) * 3;
    return qRgb(p[0], p[1], p[2]);
  }
};

// Pixels of the box near the card's magenta.
double magentaShare(const QByteArray& rgb, const QRect& box) {
  qint64 n = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb c = Wiring::at(rgb, x, y);
      n += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) > 200 ? 1 : 0;
    }
  return double(n) / double(box.width() * box.height());
}

double meanDifference(const QByteArray& a, const QByteArray& b, const QRect& box) {
  double sum = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb p = Wiring::at(a, x, y);
      const QRgb q = Wiring::at(b, x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * box.width() * box.height());
}

TEST_F(Wiring, ACardBehindTheSubjectIsHiddenWhereThePersonIs) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  ProjectState state = walking();
  MotionLayer card;
  card.kind = MotionLayer::Kind::rect;
  card.widthRel = 1;
  card.heightRel = 1;
  card.colorHex = QStringLiteral("#FF00FF");
  MotionClip title;
  title.spec.durationSeconds = 0.5;
  title.spec.background = QStringLiteral("transparent");
  title.spec.layers = {card};
  title.track = 1;
  title.behindSubject = SubjectMaskMode::person();
  state.motions.append(title);

  const QByteArray frame = exported(state, "behind");
  ASSERT_FALSE(frame.isEmpty());
  EXPECT_GT(magentaShare(frame, onExport(kGrass)), 0.99) << "the card covers the ground";
  EXPECT_LT(magentaShare(frame, onExport(kWalker)), 0.5) << "the walker stands in front of it";

  // Without the subject the card covers everyone.
  state.motions[0].behindSubject.reset();
  const QByteArray flat = exported(state, "in-front");
  ASSERT_FALSE(flat.isEmpty());
  EXPECT_GT(magentaShare(flat, onExport(kWalker)), 0.99);
}

TEST_F(Wiring, ASubjectMaskedBlurTouchesOnlyThePeople) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  ProjectState state = walking();
  const QByteArray plain = exported(state, "plain");
  ClipEffect blur;
  blur.kind = ClipEffect::Kind::blur;
  blur.blurRadius = 12;
  blur.mask = EffectMask{};
  blur.mask->kind = EffectMask::Kind::subject;
  state.clips[0].effects = {blur};
  const QByteArray blurred = exported(state, "blurred");
  ASSERT_FALSE(plain.isEmpty());
  ASSERT_FALSE(blurred.isEmpty());
  EXPECT_LT(meanDifference(plain, blurred, onExport(kGrass)), 1.5) << "the ground is untouched";
  EXPECT_GT(meanDifference(plain, blurred, onExport(kWalker)), 4.0) << "the walker is blurred";
}

}  // namespace
