// One effect timeline exported twice through the Exporter, once with the
// straightforward stages and once with the faster ones, and the two movies
// compared frame by frame: the faster stages change no exported value.

#include "Engine/Effects/ClipEffectRenderer.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "support/ExportFrames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>

namespace {

// The stack the effect benchmark draws (grain, halation, aberration,
// vignette, a blur keyed to the sky blue) and a blur outside a small
// ellipse near one corner, over footage whose top third is sky.
QList<ClipEffect> stack() {
  ClipEffect grain = ClipEffect::make(ClipEffect::Kind::grain);
  grain.grain = GrainSettings{30, 1, 60};
  ClipEffect halation = ClipEffect::make(ClipEffect::Kind::halation);
  halation.glow = GlowSettings{};
  ClipEffect chroma = ClipEffect::make(ClipEffect::Kind::chromaAb);
  chroma.chromaAb = ChromaAbSettings{};
  ClipEffect vignette = ClipEffect::make(ClipEffect::Kind::vignette);
  vignette.vignette = VignetteSettings{};
  ClipEffect keyed = ClipEffect::make(ClipEffect::Kind::blur);
  keyed.blurRadius = 8;
  keyed.mask = EffectMask{};
  keyed.mask->kind = EffectMask::Kind::colorRange;
  keyed.mask->hue = 220;
  keyed.mask->hueRange = 40;
  keyed.mask->feather = 0.08;
  ClipEffect corner = ClipEffect::make(ClipEffect::Kind::blur);
  corner.blurRadius = 5;
  corner.amount = 70;
  corner.mask = EffectMask{};
  corner.mask->x = 0.85;
  corner.mask->y = 0.8;
  corner.mask->width = 0.2;
  corner.mask->height = 0.2;
  return {grain, halation, chroma, vignette, keyed, corner};
}

TEST(EffectStackExport, TheFasterStagesExportTheSameFrames) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QDir dir(TestSupport::sandboxRoot());
  const QString footage = dir.filePath(QStringLiteral("effect-footage.mov"));
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=0.4", "-vf",
                                      "drawbox=x=0:y=0:w=iw:h=ih/3:color=0x3070E0:t=fill", "-c:v",
                                      "png", footage}));
  ProjectState state;
  state.ratio = CanvasRatio::wide;
  VideoClip shot;
  shot.sourceURL = QUrl::fromLocalFile(footage);
  shot.sourceDuration = 0.4;
  shot.effects = stack();
  state.clips.append(shot);

  const auto exported = [&](const QString& name, bool plain) {
    VideoFrameCache::clear();
    ClipEffectRenderer::setPlainStages(plain);
    const ExportFrames::Exported movie = ExportFrames::exportAndDecode(
        state, dir.filePath(name), Exporter::Resolution::hd720, {}, Exporter::Format::prores422);
    ClipEffectRenderer::setPlainStages(false);
    EXPECT_FALSE(movie.error) << movie.error.value_or(QString()).toStdString();
    return movie.frames;
  };
  const QByteArray plain = exported(QStringLiteral("effects-plain.mov"), true);
  const QByteArray fast = exported(QStringLiteral("effects-fast.mov"), false);
  constexpr qsizetype kFrame = qsizetype(1280) * 720 * 3;
  ASSERT_EQ(plain.size(), 12 * kFrame);
  ASSERT_EQ(fast.size(), plain.size());
  // The effects reached the movie: its first frame is not the footage's.
  const QByteArray footageFrames = MediaFiles::decode(footage);
  ASSERT_EQ(footageFrames.size(), plain.size());
  EXPECT_NE(footageFrames.left(kFrame), plain.left(kFrame));
  for (qsizetype f = 0; f < 12; ++f) {
    int furthest = 0;
    qsizetype differing = 0;
    for (qsizetype i = f * kFrame; i < (f + 1) * kFrame; ++i) {
      const int d = std::abs(int(uchar(plain[i])) - int(uchar(fast[i])));
      furthest = std::max(furthest, d);
      differing += d != 0;
    }
    EXPECT_EQ(differing, 0) << "frame " << f << ": furthest apart by " << furthest;
    if (differing) break;
  }
}

}  // namespace
