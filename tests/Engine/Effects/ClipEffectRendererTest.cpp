// The clip effect renderer: the stack walk (skips, mattes, amounts, order)
// and each stage's rules that the picture shows.

#include "Engine/Effects/ClipEffectRenderer.h"
#include "Engine/Effects/EffectStages.h"
#include "Engine/Effects/EffectTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using Pixels::FloatImage;

// A busy picture: gradients in every channel.
FloatImage picture(int w, int h) {
  FloatImage im(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      im.rgb[0][i] = float(x) / float(w);
      im.rgb[1][i] = float(y) / float(h);
      im.rgb[2][i] = float((x * 7 + y * 3) % 64) / 64.0f;
    }
  return im;
}

FloatImage flat(int w, int h, float r, float g, float b) {
  FloatImage im(w, h);
  std::fill(im.rgb[0].begin(), im.rgb[0].end(), r);
  std::fill(im.rgb[1].begin(), im.rgb[1].end(), g);
  std::fill(im.rgb[2].begin(), im.rgb[2].end(), b);
  return im;
}

float maxDifference(const FloatImage& a, const FloatImage& b) {
  float d = 0;
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < a.pixels(); ++i) d = std::max(d, std::abs(a.rgb[c][i] - b.rgb[c][i]));
  return d;
}

bool allFinite(const FloatImage& im) {
  for (const auto& plane : im.rgb)
    for (float v : plane)
      if (!std::isfinite(v)) return false;
  return true;
}

// Curves that send every channel to `level`.
ClipEffect levelCurves(float level) {
  ClipEffect e = ClipEffect::make(ClipEffect::Kind::curves);
  e.curves = CurveSet{{{0, level}, {1, level}}, {}, {}, {}};
  return e;
}

ClipEffect vignette() {
  ClipEffect e = ClipEffect::make(ClipEffect::Kind::vignette);
  e.vignette = VignetteSettings{};
  return e;
}

TEST(ClipEffectRenderer, EmptyAndNoOpStacksLeaveTheFrame) {
  const FloatImage source = picture(64, 36);
  ClipEffect off = vignette();
  off.enabled = false;
  ClipEffect none = vignette();
  none.amount = 0;
  ClipEffect blur = ClipEffect::make(ClipEffect::Kind::blur);  // no radius
  const QList<QList<ClipEffect>> stacks = {
      {}, {off, none, blur, ClipEffect::make(ClipEffect::Kind::unknown)}};
  for (const auto& stack : stacks) {
    FloatImage im = source;
    ClipEffectRenderer::apply(stack, im, 0);
    EXPECT_EQ(im, source) << stack.size();
  }
}

TEST(ClipEffectRenderer, ASubjectMaskWithoutMatteSkipsOnlyItsEntry) {
  const FloatImage source = picture(64, 36);
  ClipEffect masked = levelCurves(1);
  masked.mask = EffectMask{};
  masked.mask->kind = EffectMask::Kind::subject;
  FloatImage onlyVignette = source;
  ClipEffectRenderer::apply({vignette()}, onlyVignette, 0);
  FloatImage im = source;
  ClipEffectRenderer::apply({masked, vignette()}, im, 0);
  EXPECT_EQ(im, onlyVignette);

  // With a matte of the whole frame, the entry applies (white).
  const std::vector<float> everything(source.pixels(), 1.0f);
  im = source;
  ClipEffectRenderer::apply({masked}, im, 0, &everything);
  EXPECT_LT(maxDifference(im, flat(64, 36, 1, 1, 1)), 1e-6);
}

TEST(ClipEffectRenderer, AColourKeyReadsTheEarlierEntriesOutput) {
  // Grey in; the first entry makes it pure red; the second is keyed on red
  // and halves the red, which the grey input alone would not select.
  ClipEffect toRed = ClipEffect::make(ClipEffect::Kind::curves);
  toRed.curves = CurveSet{{}, {{0, 1}, {1, 1}}, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}};
  ClipEffect keyed = ClipEffect::make(ClipEffect::Kind::curves);
  keyed.curves = CurveSet{{}, {{0, 0.5}, {1, 0.5}}, {}, {}};
  keyed.mask = EffectMask{};
  keyed.mask->kind = EffectMask::Kind::colorRange;
  keyed.mask->hue = 0;
  FloatImage im = flat(64, 36, 0.5f, 0.5f, 0.5f);
  ClipEffectRenderer::apply({toRed, keyed}, im, 0);
  EXPECT_NEAR(im.rgb[0][100], 0.5, 1e-3);
  EXPECT_NEAR(im.rgb[1][100], 0, 1e-3);
  FloatImage grey = flat(64, 36, 0.5f, 0.5f, 0.5f);
  ClipEffectRenderer::apply({keyed}, grey, 0);
  EXPECT_EQ(grey, flat(64, 36, 0.5f, 0.5f, 0.5f));
}

TEST(ClipEffectRenderer, AmountMixesTheEntryOverItsInput) {
  const FloatImage source = flat(16, 16, 0.2f, 0.4f, 0.6f);
  const struct {
    const char* name;
    double amount;
    float want[3];
  } cases[] = {
      {"100", 100, {1, 1, 1}},
      {"above 100", 250, {1, 1, 1}},
      {"50: an even mix", 50, {0.6f, 0.7f, 0.8f}},
      {"25", 25, {0.4f, 0.55f, 0.7f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClipEffect white = levelCurves(1);
    white.amount = c.amount;
    FloatImage im = source;
    ClipEffectRenderer::apply({white}, im, 0);
    for (size_t ch = 0; ch < 3; ++ch) EXPECT_NEAR(im.rgb[ch][7], c.want[ch], 1e-5);
  }
}

TEST(ClipEffectRenderer, CurvesSampleAsTheMonotoneHermiteRuleSays) {
  using CurveTableCache::sample;
  const QList<CurvePoint> identity = {{0, 0}, {1, 1}};
  const QList<CurvePoint> line = {{0, 0.2}, {1, 0.8}};
  const QList<CurvePoint> late = {{1, 1}, {0.2, -0.1}};  // unsorted, first y below 0
  for (double x : {0.0, 0.1, 0.25, 0.5, 0.9, 1.0}) {
    EXPECT_NEAR(sample(identity, x), x, 1e-12) << x;
    EXPECT_NEAR(sample(line, x), 0.2 + 0.6 * x, 1e-12) << x;
    EXPECT_EQ(sample({{0.5, 0.3}}, x), x) << "one point: the input itself";
  }
  EXPECT_EQ(sample(late, 0.2), -0.1);  // held, not clamped
  EXPECT_EQ(sample(late, 0.0), -0.1);
  EXPECT_EQ(sample(late, 1.5), 1);
  // An S curve stays monotone and within 0...1 between its points.
  const QList<CurvePoint> s = {{0, 0}, {0.25, 0.1}, {0.75, 0.9}, {1, 1}};
  double previous = 0;
  for (int i = 0; i <= 100; ++i) {
    const double v = sample(s, i / 100.0);
    EXPECT_GE(v, previous - 1e-12);
    previous = v;
  }

  CurveSet identityOnRed;
  identityOnRed.red = identity;
  const CurveTableCache::Table t = CurveTableCache::build(identityOnRed);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(t[i * 3 + c], i / 255.0, 1e-6);
  const FloatImage source = picture(64, 36);
  FloatImage im = source;
  ClipEffect e = ClipEffect::make(ClipEffect::Kind::curves);
  e.curves = identityOnRed;
  ClipEffectRenderer::apply({e}, im, 0);
  EXPECT_LT(maxDifference(im, source), 1e-5);
}

TEST(ClipEffectRenderer, CachesEmptyWholeWhenANewEntryArrivesOverTheirLimit) {
  CurveTableCache::clear();
  for (int i = 0; i < 26; ++i) {
    CurveSet c;
    c.master = {{0, 0}, {1, 0.5 + i / 100.0}};
    CurveTableCache::table(c);
    EXPECT_EQ(CurveTableCache::count(), i < 25 ? i + 1 : 1) << "curve set " << i + 1;
  }
  CurveSet rounded;  // agrees with the first after rounding to 1/4096
  rounded.master = {{0, 0}, {1, 0.5 + 0.00001}};
  CurveSet first;
  first.master = {{0, 0}, {1, 0.5}};
  EXPECT_EQ(CurveTableCache::key(rounded), CurveTableCache::key(first));

  HueShiftCube::clear();
  EXPECT_EQ(HueShiftCube::cube({}), nullptr);
  for (int i = 0; i < 18; ++i) {
    HueShiftCube::cube({HueShift{0, 40, double(i + 1), 1, 1}});
    EXPECT_EQ(HueShiftCube::count(), i < 17 ? i + 1 : 1) << "cube " << i + 1;
  }
}

TEST(ClipEffectRenderer, HueShiftsActWithinTheirRangeOfAtLeastOneDegree) {
  // A saturated colour at hue h degrees (red to yellow).
  auto at = [](double h) { return HueShiftCube::Colour{1, h / 60, 0}; };
  const QList<HueShift> narrow = {HueShift{0, 0.5, 0, 0, 1}};  // desaturate near red
  const auto near = HueShiftCube::shifted(narrow, at(0.8));
  EXPECT_GT(near[2], 0.05) << "0.8° from the centre is inside a range raised to 1";
  const auto outside = HueShiftCube::shifted(narrow, at(1.2));
  EXPECT_NEAR(outside[0], 1, 1e-12);
  EXPECT_NEAR(outside[1], 0.02, 1e-12);
  EXPECT_NEAR(outside[2], 0, 1e-12);
  // Rotation by 120° at the centre: red becomes green.
  const auto green = HueShiftCube::shifted({HueShift{0, 40, 120, 1, 1}}, at(0));
  EXPECT_NEAR(green[0], 0, 1e-9);
  EXPECT_NEAR(green[1], 1, 1e-9);
  // Shifts that change nothing leave the frame untouched.
  const FloatImage source = picture(32, 32);
  FloatImage im = source;
  EffectStages::applyHueShifts({HueShift{0, 40, 0, 1, 1}}, im);
  EXPECT_EQ(im, source);
}

TEST(ClipEffectRenderer, GrainIsFixedPerFrameTime) {
  EXPECT_EQ(EffectStages::grainOffset(0), (EffectStages::GrainOffset{0, 0}));
  EXPECT_EQ(EffectStages::grainOffset(1 / 30.0), (EffectStages::GrainOffset{137, 311}));
  EXPECT_EQ(EffectStages::grainOffset(-1 / 30.0), (EffectStages::GrainOffset{-137, -311}));
  EXPECT_EQ(EffectStages::grainOffset(20),
            (EffectStages::GrainOffset{(137 * 600) % 2048, (311 * 600) % 2048}));

  const FloatImage source = flat(192, 108, 0.3f, 0.3f, 0.3f);
  auto grained = [&](double amount, double time) {
    FloatImage im = source;
    EffectStages::applyGrain(GrainSettings{amount, 1, 0}, im, time);
    return im;
  };
  const FloatImage a = grained(30, 1.0);
  EXPECT_EQ(a, grained(30, 1.0)) << "the same time gives the same grain";
  EXPECT_EQ(a, grained(30, 1.01)) << "within one 1/30 s frame";
  EXPECT_NE(a, grained(30, 1.0 + 1 / 30.0)) << "the next frame differs";
  EXPECT_EQ(grained(250, 0), grained(100, 0));
  EXPECT_NE(a, source);
  // Grain is grey and centred: the mean stays, the spread is there.
  double sum = 0, square = 0;
  for (size_t i = 0; i < a.pixels(); ++i) {
    ASSERT_EQ(a.rgb[0][i], a.rgb[1][i]);
    sum += a.rgb[0][i];
    square += a.rgb[0][i] * a.rgb[0][i];
  }
  const double mean = sum / double(a.pixels());
  EXPECT_NEAR(mean, 0.3, 0.005);
  EXPECT_GT(std::sqrt(square / double(a.pixels()) - mean * mean), 0.005);
  // Shadow bias keeps grain out of the highlights.
  FloatImage bright = flat(192, 108, 1, 1, 1);
  FloatImage biased = bright;
  EffectStages::applyGrain(GrainSettings{100, 1, 100}, biased, 0);
  EXPECT_LT(maxDifference(biased, bright), 1e-6);
}

TEST(ClipEffectRenderer, GlowThresholdAboveItsLimitActsAs99) {
  const FloatImage source = picture(96, 54);
  auto glowed = [&](double threshold) {
    FloatImage im = source;
    EffectStages::applyBloom(GlowSettings{threshold, 24, 100, {}}, im, false);
    return im;
  };
  EXPECT_EQ(glowed(100), glowed(99));
  EXPECT_EQ(glowed(150), glowed(99));
  EXPECT_NE(glowed(50), source);
  // Halation is warm: red gains more than blue.
  FloatImage warm = flat(96, 54, 0.9f, 0.9f, 0.9f);
  EffectStages::applyBloom(GlowSettings{50, 24, 100, {}}, warm, true);
  EXPECT_GT(warm.rgb[0][500] - 0.9f, 2 * (warm.rgb[2][500] - 0.9f));
}

TEST(ClipEffectRenderer, ChromaticAberrationBelowAHundredthOfAPixelDoesNothing) {
  const FloatImage source = picture(1920, 1080);
  FloatImage im = source;
  EffectStages::applyChromaAb(ChromaAbSettings{0.01, false}, im);
  EXPECT_EQ(im, source);
  EffectStages::applyChromaAb(ChromaAbSettings{6, false}, im);
  EXPECT_NE(im.rgb[0], source.rgb[0]);
  EXPECT_EQ(im.rgb[1], source.rgb[1]) << "green stays";
  // Corner-only keeps the middle clean.
  FloatImage corners = source;
  EffectStages::applyChromaAb(ChromaAbSettings{6, true}, corners);
  const size_t middle = size_t(540) * 1920 + 960;
  EXPECT_EQ(corners.rgb[0][middle], source.rgb[0][middle]);
  EXPECT_NE(corners.rgb[0][5 * 1920 + 5], source.rgb[0][5 * 1920 + 5]);
}

TEST(ClipEffectRenderer, TheVignetteDarkensTowardTheCornersOnly) {
  const FloatImage source = flat(320, 180, 0.8f, 0.8f, 0.8f);
  FloatImage im = source;
  EffectStages::applyVignette(VignetteSettings{}, im);
  const float centre = im.rgb[0][90 * 320 + 160];
  const float corner = im.rgb[0][0];
  EXPECT_EQ(centre, 0.8f);
  EXPECT_LT(corner, 0.6f);
  EXPECT_GT(corner, 0.1f);
  FloatImage strong = source;
  EffectStages::applyVignette(VignetteSettings{100, 70, 50}, strong);
  EXPECT_LT(strong.rgb[0][0], corner);
}

// A bright disc (the subject) on a dark graded background; the blur is
// masked to everything but the disc, over a background far wider than the
// blur reaches, so the blurred matte is exactly 0 in places.
TEST(ClipEffectRenderer, AMaskedBlurHasNoHaloAndNoNonFiniteValue) {
  const int w = 400, h = 200;
  FloatImage im(w, h);
  std::vector<float> subject(size_t(w) * h, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + size_t(x);
      const bool inDisc = std::hypot(x - 60, y - 100) < 40;
      subject[i] = inDisc ? 1 : 0;
      for (auto& plane : im.rgb) plane[i] = inDisc ? 1.0f : 0.1f + 0.1f * float(x) / w;
    }
  const FloatImage source = im;
  ClipEffect blur = ClipEffect::make(ClipEffect::Kind::blur);
  blur.blurRadius = 8;
  blur.mask = EffectMask{};
  blur.mask->kind = EffectMask::Kind::subject;
  blur.mask->feather = 0;
  // Blur the subject alone: its matte is 0 over most of the frame.
  ClipEffectRenderer::apply({blur}, im, 0, &subject);
  ASSERT_TRUE(allFinite(im));
  EXPECT_EQ(im.rgb[0][100 * w + 300], source.rgb[0][100 * w + 300]);
  // The disc's inside keeps its own white: no dark background bleeds in.
  EXPECT_NEAR(im.rgb[0][100 * w + 95], 1.0f, 1e-4);

  // Blur everything but the subject: next to the disc the background keeps
  // its own level instead of a white halo.
  im = source;
  blur.mask->inverted = true;
  ClipEffectRenderer::apply({blur}, im, 0, &subject);
  ASSERT_TRUE(allFinite(im));
  for (int x = 101; x < 110; ++x) {
    const size_t i = size_t(100) * w + size_t(x);
    EXPECT_LT(im.rgb[0][i], 0.2f) << x;
  }
  EXPECT_EQ(im.rgb[0][100 * w + 60], 1.0f) << "the subject stays sharp";

  // The stage alone: zero where the weight is zero.
  FloatImage stage = source;
  std::vector<float> left(size_t(w) * h, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 20; ++x) left[size_t(y) * w + size_t(x)] = 1;
  EffectStages::maskedBlur(8, stage, left);
  ASSERT_TRUE(allFinite(stage));
  EXPECT_EQ(stage.rgb[0][100 * w + 300], 0.0f);
}

// Render threads share the table caches and their own spare planes: many
// stacks drawn at once, the caches emptied under them, give each thread
// what one thread alone gets.
TEST(ClipEffectRenderer, StacksDrawnOnManyThreadsAtOnceMatchOneThread) {
  const FloatImage source = picture(96, 54);
  auto stackFor = [](int k) {
    ClipEffect curves = ClipEffect::make(ClipEffect::Kind::curves);
    curves.curves = CurveSet{{{0, 0.1}, {0.5, 0.4 + k / 100.0}, {1, 0.9}}, {}, {}, {}};
    ClipEffect hue = ClipEffect::make(ClipEffect::Kind::hueShift);
    hue.hueShifts = QList<HueShift>{HueShift{double(k * 20), 40, 30, 1.2, 1}};
    ClipEffect blur = ClipEffect::make(ClipEffect::Kind::blur);
    blur.blurRadius = 7;
    blur.mask = EffectMask{};
    return QList<ClipEffect>{curves, hue, blur};
  };
  constexpr int kThreads = 4;
  constexpr int kStacks = 30;  // more than either cache holds
  std::vector<FloatImage> want;
  for (int k = 0; k < kStacks; ++k) {
    FloatImage im = source;
    ClipEffectRenderer::apply(stackFor(k), im, 0);
    want.push_back(im);
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (int k = 0; k < kStacks; ++k) {
          const int which = (k + t * 7) % kStacks;
          FloatImage im = source;
          ClipEffectRenderer::apply(stackFor(which), im, 0);
          if (!(im == want[size_t(which)])) ++wrong;
        }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ClipEffectRenderer, HexColoursReadAsUnitTriples) {
  const auto red = ClipEffectRenderer::rgb(QStringLiteral(" #FF8000\t"));
  ASSERT_TRUE(red);
  EXPECT_DOUBLE_EQ((*red)[0], 1);
  EXPECT_NEAR((*red)[1], 128 / 255.0, 1e-6);
  EXPECT_DOUBLE_EQ((*red)[2], 0);
  EXPECT_FALSE(ClipEffectRenderer::rgb(QStringLiteral("#FFF")));
}

}  // namespace
