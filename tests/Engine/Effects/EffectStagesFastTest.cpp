// The effect stack's faster stages (the matte's box, the blur's reach,
// planes side by side, the aberration by rows) against the straightforward
// stages they stand for: the same stacks on the same pictures give the
// same values, bit for bit.

#include "Engine/Effects/ClipEffectRenderer.h"
#include "Engine/Effects/EffectStages.h"
#include "Platform/Image/EffectKernels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Pixels::FloatImage;

// Gradients with a fine pattern in blue, and a blue "sky" in the top band.
FloatImage scene(int w, int h, bool withAlpha) {
  FloatImage im(w, h);
  if (withAlpha) im.alpha.resize(im.pixels());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      const bool sky = y < h / 3;
      const float a = withAlpha ? 0.25f + 0.75f * float(x) / float(w) : 1.0f;
      im.rgb[0][i] = (sky ? 0.1f : float(x) / float(w)) * a;
      im.rgb[1][i] = (sky ? 0.35f : float(y) / float(h)) * a;
      im.rgb[2][i] = (sky ? 0.9f : float((x ^ y) & 255) / 255.0f) * a;
      if (withAlpha) im.alpha[i] = a;
    }
  return im;
}

ClipEffect blurEntry(double radius, EffectMask mask) {
  ClipEffect e = ClipEffect::make(ClipEffect::Kind::blur);
  e.blurRadius = radius;
  e.mask = mask;
  return e;
}

EffectMask colourRange() {
  EffectMask m;
  m.kind = EffectMask::Kind::colorRange;
  m.hue = 220;
  m.hueRange = 40;
  m.feather = 0.08;
  return m;
}

EffectMask ellipse(double x, double y, double size, bool inverted = false) {
  EffectMask m;
  m.kind = EffectMask::Kind::shape;
  m.shape = EffectMask::Shape::ellipse;
  m.x = x;
  m.y = y;
  m.width = size;
  m.height = size;
  m.inverted = inverted;
  return m;
}

EffectMask rect(double x, double y, double size) {
  EffectMask m = ellipse(x, y, size);
  m.shape = EffectMask::Shape::rect;
  m.feather = 0.5;
  return m;
}

struct Case {
  const char* name;
  int width;
  int height;
  bool alpha;
  QList<ClipEffect> stack;
};

std::vector<Case> cases() {
  ClipEffect grain = ClipEffect::make(ClipEffect::Kind::grain);
  grain.grain = GrainSettings{30, 1, 60};
  ClipEffect halation = ClipEffect::make(ClipEffect::Kind::halation);
  halation.glow = GlowSettings{};
  ClipEffect chroma = ClipEffect::make(ClipEffect::Kind::chromaAb);
  chroma.chromaAb = ChromaAbSettings{};
  ClipEffect chromaAll = chroma;
  chromaAll.chromaAb->cornerOnly = false;
  chromaAll.chromaAb->strength = 14;
  ClipEffect vignette = ClipEffect::make(ClipEffect::Kind::vignette);
  vignette.vignette = VignetteSettings{};
  ClipEffect maskedVignette = vignette;
  maskedVignette.mask = ellipse(0.8, 0.7, 0.3);
  maskedVignette.amount = 60;
  ClipEffect halfBlur = blurEntry(8, colourRange());
  halfBlur.amount = 50;
  return {
      {"the bench's stack at 1080p",
       1920,
       1080,
       false,
       {grain, halation, chroma, vignette, blurEntry(8, colourRange())}},
      {"a reduced blur in a corner, odd size",
       641,
       363,
       false,
       {blurEntry(8, ellipse(0.1, 0.9, 0.2))}},
      {"a wide blur touching two edges", 643, 361, false, {blurEntry(24, rect(0.95, 0.05, 0.3))}},
      {"a full-size blur inside", 640, 360, false, {blurEntry(3, ellipse(0.5, 0.5, 0.2))}},
      {"everything but a disc, alpha",
       500,
       300,
       true,
       {blurEntry(10, ellipse(0.3, 0.4, 0.3, true))}},
      {"a keyed blur at half amount, alpha", 480, 270, true, {chromaAll, halfBlur}},
      {"a masked vignette at 60", 400, 226, false, {maskedVignette}},
      {"aberration over the whole frame, odd size", 1001, 563, false, {chromaAll}},
      {"aberration toward the corners", 720, 1280, false, {chroma}},
  };
}

float furthest(const FloatImage& a, const FloatImage& b) {
  float d = 0;
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < a.pixels(); ++i) d = std::max(d, std::abs(a.rgb[c][i] - b.rgb[c][i]));
  for (size_t i = 0; i < a.alpha.size() && i < b.alpha.size(); ++i)
    d = std::max(d, std::abs(a.alpha[i] - b.alpha[i]));
  return d;
}

struct PlainStages {
  PlainStages() { ClipEffectRenderer::setPlainStages(true); }
  ~PlainStages() { ClipEffectRenderer::setPlainStages(false); }
};

TEST(EffectStagesFast, EveryStackDrawsAsTheStraightforwardStagesDo) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const FloatImage source = scene(c.width, c.height, c.alpha);
    FloatImage plain = source;
    {
      const PlainStages straightforward;
      ClipEffectRenderer::apply(c.stack, plain, 1.0);
    }
    FloatImage fast = source;
    ClipEffectRenderer::apply(c.stack, fast, 1.0);
    ASSERT_FALSE(plain == source) << "the stack changed nothing";
    ASSERT_EQ(fast.alpha.size(), plain.alpha.size());
    EXPECT_TRUE(fast == plain) << "furthest apart by " << furthest(fast, plain);
  }
}

// A masked blur of a picture with alpha keeps the alpha outside its
// matte: the blur shows only through the matte, alpha as colour.
TEST(EffectStagesFast, AMaskedBlurKeepsAlphaOutsideItsMatte) {
  const FloatImage source = scene(300, 200, true);
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain);
    ClipEffectRenderer::setPlainStages(plain);
    FloatImage im = source;
    ClipEffectRenderer::apply({blurEntry(6, ellipse(0.2, 0.2, 0.2))}, im, 0);
    ClipEffectRenderer::setPlainStages(false);
    const size_t far = size_t(150) * 300 + 250;
    EXPECT_EQ(im.alpha[far], source.alpha[far]);
    EXPECT_EQ(im.rgb[0][far], source.rgb[0][far]);
  }
}

// The row resampler gives the warp's values, and a band of the exact blur
// the whole blur's, at the picture's edges too.
TEST(EffectStagesFast, RowKernelsGiveTheWholePictureKernelsValues) {
  for (const auto& [w, h, factor] :
       {std::tuple{97, 61, 1.0123}, std::tuple{1920, 1080, 1 - 0.003125},
        std::tuple{64, 300, 0.87}}) {
    SCOPED_TRACE(w);
    const FloatImage source = scene(w, h, false);
    std::vector<float> warped;
    Pixels::scaleAboutCentre(source.rgb[2], warped, w, h, factor);
    const Pixels::CentreScale rows(w, h, factor);
    std::vector<float> byRows(source.pixels());
    for (int y = 0; y < h; ++y)
      rows.row(source.rgb[2].data(), y, 0, w, byRows.data() + size_t(y) * size_t(w));
    EXPECT_EQ(byRows, warped);

    for (double radius : {0.6, 1.5, 4.0}) {
      std::vector<float> whole = source.rgb[2];
      Pixels::gaussianBlur(whole, w, h, radius);
      std::vector<float> bands(source.pixels());
      for (int from = 0; from < h; from += 17)
        Pixels::blurRowsExact(source.rgb[2], bands, w, h, radius, from, std::min(h, from + 17));
      EXPECT_EQ(bands, whole) << radius;
    }
  }
}

TEST(EffectStagesFast, TheMattesBoxHoldsItsNonZeroPixels) {
  const int w = 10, h = 6;
  std::vector<float> m(size_t(w) * h, 0.0f);
  EXPECT_TRUE(EffectStages::matteBox(m, w, h).isEmpty());
  m[size_t(1) * w + 7] = 0.2f;
  m[size_t(4) * w + 2] = 1.0f;
  m[size_t(5) * w + 9] = std::nanf("");  // not a number selects nothing
  m[size_t(0) * w + 0] = -1.0f;
  EXPECT_EQ(EffectStages::matteBox(m, w, h), (EffectStages::MatteBox{2, 1, 8, 5}));
}

}  // namespace
