#include "MediaFixtures.h"

#include "support/TestSupport.h"

#include "Platform/Media/AssetCache.h"
#include "Platform/Media/AudioRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

MediaTime s(double seconds) { return MediaTime::fromSeconds(seconds); }

// A file made once per process in the sandbox.
QString made(const QString& name, const QStringList& args) {
  const QString path = MediaFixtures::folder("render-" + name) + "/" + name;
  if (!TestSupport::runFfmpeg(args + QStringList{path})) return {};
  return path;
}

QString constantHalf() {
  static const QString p =
      made("half.wav", {"-f", "lavfi", "-i", "aevalsrc=0.5|0.5:s=48000:d=2", "-c:a", "pcm_s16le"});
  return p;
}

QString sine1k() {
  // Mono at 44.1 kHz: exercises resampling and the mono rule.
  static const QString p =
      made("sine1k.wav", {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=3",
                          "-c:a", "pcm_s16le"});
  return p;
}

// A composition with one audio track holding [0, sourceSeconds) of `path`
// at 0, scaled to `targetSeconds`.
std::shared_ptr<Composition> single(const QString& path, double sourceSeconds, double targetSeconds,
                                    int32_t* trackID = nullptr) {
  auto comp = std::make_shared<Composition>();
  auto asset = AssetCache::asset(QUrl::fromLocalFile(path));
  const auto tracks = asset->tracks(MediaType::audio);
  if (!tracks || tracks.value().isEmpty()) return nullptr;
  auto track = comp->addTrack(MediaType::audio);
  if (!track->insertTimeRange({s(0), s(sourceSeconds)}, asset, tracks.value().first(), s(0)))
    return nullptr;
  if (targetSeconds != sourceSeconds)
    track->scaleTimeRange({s(0), s(sourceSeconds)}, s(targetSeconds));
  if (trackID) *trackID = track->trackID();
  return comp;
}

std::vector<float> renderAll(AudioRenderer& r, int64_t frames, int chunk = 1000) {
  std::vector<float> out(size_t(frames) * 2);
  for (int64_t at = 0; at < frames; at += chunk) {
    const int n = int(std::min<int64_t>(chunk, frames - at));
    r.render(at, n, out.data() + at * 2);
  }
  return out;
}

// Frequency of the left channel over [from, to) by rising zero crossings.
double frequency(const std::vector<float>& v, int64_t from, int64_t to) {
  std::vector<double> crossings;
  for (int64_t i = from + 1; i < to; ++i) {
    const float a = v[size_t(i - 1) * 2], b = v[size_t(i) * 2];
    if (a < 0 && b >= 0) crossings.push_back(double(i - 1) + double(-a) / double(b - a));
  }
  if (crossings.size() < 2) return 0;
  return double(crossings.size() - 1) * kWorkingSampleRate / (crossings.back() - crossings.front());
}

double peak(const std::vector<float>& v, int64_t from, int64_t to) {
  double p = 0;
  for (int64_t i = from; i < to; ++i) p = std::max(p, double(std::abs(v[size_t(i) * 2])));
  return p;
}

}  // namespace

TEST(AudioRender, RampFromZeroToOneRisesLinearlyWithinOneLsb) {
  const QString path = constantHalf();
  ASSERT_FALSE(path.isEmpty());
  int32_t id = 0;
  auto comp = single(path, 2, 2, &id);
  ASSERT_TRUE(comp);
  auto params = std::make_shared<AudioMixInputParameters>(id);
  params->setVolumeRamp(0.0f, 1.0f, {s(0.5), s(1)});
  auto mix = std::make_shared<AudioMix>();
  mix->inputParameters.append(params);
  AudioRenderer renderer(comp, mix);
  ASSERT_EQ(renderer.lengthInSamples(), 96000);
  const auto out = renderAll(renderer, 96000, 777);
  int worst = 0;
  for (int64_t n = 0; n < 96000; ++n) {
    double level = 1.0;  // before the ramp and held after it
    if (n >= 24000 && n < 72000) level = double(n - 24000) / 48000.0;
    const long want = std::lround(0.5 * level * 32768.0);
    for (int ch = 0; ch < 2; ++ch) {
      const long got = std::lround(double(out[size_t(n) * 2 + size_t(ch)]) * 32768.0);
      worst = std::max(worst, int(std::abs(got - want)));
    }
  }
  EXPECT_LE(worst, 1);
}

TEST(AudioRender, SpeedChangesKeepThePitch) {
  const QString path = sine1k();
  ASSERT_FALSE(path.isEmpty());
  struct Case {
    const char* name;
    double target;  // seconds the 2 s of source last
  };
  const Case cases[] = {
      {"normal speed", 2.0}, {"double speed", 1.0}, {"half speed", 4.0}, {"speed 0.3", 2.0 / 0.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto comp = single(path, 2, c.target);
    ASSERT_TRUE(comp);
    AudioRenderer renderer(comp, nullptr);
    const int64_t length = renderer.lengthInSamples();
    EXPECT_NEAR(double(length), c.target * kWorkingSampleRate, 1);
    const auto out = renderAll(renderer, length, 4096);
    // Measured away from the edges, where the stretcher settles.
    const int64_t from = length / 10, to = length - length / 10;
    EXPECT_NEAR(frequency(out, from, to), 1000.0, 2.0);
    // Sound lasts to the end (no truncation) at unity level: mono plays at
    // full level on both sides (the generator's amplitude is 1/8).
    EXPECT_NEAR(peak(out, length - 4800, length - 480), 0.125, 0.02);
    EXPECT_NEAR(peak(out, from, to), 0.125, 0.02);
  }
}

TEST(AudioRender, SeekingGivesTheSameSamplesAsPlayingThrough) {
  const QString path = constantHalf();
  const QString tone = sine1k();
  ASSERT_FALSE(path.isEmpty());
  ASSERT_FALSE(tone.isEmpty());
  auto comp = single(tone, 2, 2);
  ASSERT_TRUE(comp);
  AudioRenderer through(comp, nullptr);
  const auto all = renderAll(through, 96000);
  AudioRenderer seeking(comp, nullptr);
  std::vector<float> part(2000 * 2);
  seeking.render(60000, 2000, part.data());
  double worst = 0;
  for (size_t i = 0; i < part.size(); ++i)
    worst = std::max(worst, double(std::abs(part[i] - all[60000 * 2 + i])));
  EXPECT_LT(worst, 2e-3);
  // Past the end of the composition: silence.
  seeking.render(200000, 100, part.data());
  for (int i = 0; i < 200; ++i) EXPECT_EQ(part[size_t(i)], 0.0f);
}

TEST(AudioRender, TracksAreSummedAndGapsAreSilent) {
  const QString path = constantHalf();
  ASSERT_FALSE(path.isEmpty());
  auto asset = AssetCache::asset(QUrl::fromLocalFile(path));
  const AssetTrack src = asset->tracks(MediaType::audio).value().first();
  auto comp = std::make_shared<Composition>();
  auto a = comp->addTrack(MediaType::audio);
  auto b = comp->addTrack(MediaType::audio);
  ASSERT_TRUE(a->insertTimeRange({s(0), s(1)}, asset, src, s(0)));
  ASSERT_TRUE(b->insertTimeRange({s(0), s(0.5)}, asset, src, s(0.5)));  // 0.5..1.0
  AudioRenderer renderer(comp, nullptr);
  const auto out = renderAll(renderer, 48000);
  EXPECT_NEAR(out[2 * 1000], 0.5f, 1e-4);   // one track
  EXPECT_NEAR(out[2 * 30000], 1.0f, 1e-4);  // both
  std::vector<float> after(200);
  renderer.render(48000 + 100, 100, after.data());
  EXPECT_EQ(after[0], 0.0f);
}

TEST(AudioRender, ASwappedMixTakesEffectAtTheNextBuffer) {
  const QString path = constantHalf();
  ASSERT_FALSE(path.isEmpty());
  int32_t id = 0;
  auto comp = single(path, 2, 2, &id);
  ASSERT_TRUE(comp);
  auto quiet = std::make_shared<AudioMix>();
  quiet->inputParameters.append(std::make_shared<AudioMixInputParameters>(id));
  quiet->inputParameters.first()->setVolumeRamp(0.5f, 0.5f, {s(0), s(2)});
  AudioRenderer renderer(comp, quiet);
  std::vector<float> out(512 * 2);
  renderer.render(0, 512, out.data());
  EXPECT_NEAR(out[0], 0.25f, 1e-4);
  renderer.setMix(nullptr);  // no mix: every track at 1.0
  renderer.render(512, 512, out.data());
  EXPECT_NEAR(out[0], 0.5f, 1e-4);
}
