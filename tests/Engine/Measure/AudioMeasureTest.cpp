// Audio levels from waveform peaks and the mix report: percentiles, the
// file window, mix offsets, beds, track switches, verdicts and the refusal
// of times that are not finite.

#include "Engine/Measure/Measure.h"

#include "Engine/Playback/WaveformCache.h"
#include "Platform/Json.h"
#include "support/RecordBuilders.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QHash>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

PlaybackYield idle() {
  PlaybackYield y;
  y.busy = [] { return false; };
  y.busySince = [] { return 0.0; };
  y.now = [] { return 0.0; };
  y.step = std::chrono::milliseconds(5);
  return y;
}

// A waveform cache whose "files" are scripted peak lists by path.
struct ScriptedPeaks {
  std::shared_ptr<QHash<QString, QList<float>>> files =
      std::make_shared<QHash<QString, QList<float>>>();
  std::unique_ptr<WaveformCache> cache;

  ScriptedPeaks() {
    auto table = files;
    cache = std::make_unique<WaveformCache>(WaveformCache::Options{
        {},
        [table](const QString& path, const CancelFlag&) -> std::optional<QList<float>> {
          if (!table->contains(path)) return std::nullopt;
          return table->value(path);
        },
        idle()});
  }
  // A file of `seconds` at one steady peak.
  QUrl steady(const QString& name, double seconds, float peak) {
    const QString path = QStringLiteral("/scripted/") + name;
    files->insert(path, QList<float>(qsizetype(seconds * 100), peak));
    return QUrl::fromLocalFile(path);
  }
};

TEST(AudioLevels, PercentilesOfPeaks) {
  struct Case {
    const char* name;
    QList<float> peaks;
    Measure::AudioLevels expected;
  };
  const Case cases[] = {
      {"0.1 ... 1.0",
       {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
       {-0.9, -20.0, 0.0, -4.1, 19.1, 0.1}},
      {"one peak", {0.5f}, {-6.0, -6.0, -6.0, -6.0, 0.0, 0.0}},
      {"silence", QList<float>(300, 0.0f), {-120.0, -120.0, -120.0, -120.0, 0.0, 3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Measure::AudioLevels> l = Measure::levels(c.peaks, 100);
    ASSERT_TRUE(l);
    EXPECT_EQ(*l, c.expected);
    EXPECT_EQ(Measure::AudioLevels::fromJson(JsonReader(l->toJson())), *l);
  }
  EXPECT_FALSE(Measure::levels({}, 100));
}

TEST(AudioLevels, WindowsOfAFile) {
  ScriptedPeaks s;
  // 2 s: the first second at 0.1, the second at 1.0.
  QList<float> peaks(100, 0.1f);
  peaks.append(QList<float>(100, 1.0f));
  s.files->insert("/scripted/two.wav", peaks);
  const QUrl url = QUrl::fromLocalFile("/scripted/two.wav");
  struct Case {
    const char* name;
    double start;
    std::optional<double> length;
    std::optional<double> speech;  // nullopt: no levels
    double duration;
  };
  const Case cases[] = {
      {"whole file", 0, std::nullopt, 0.0, 2.0},
      {"second half", 1.0, 1.0, 0.0, 1.0},
      {"first half", 0, 1.0, -20.0, 1.0},
      {"negative start keeps its length", -0.5, 1.0, -20.0, 1.0},
      {"past the end", 2.5, 1.0, std::nullopt, 0},
      {"zero length", 0.5, 0.0, std::nullopt, 0},
      {"NaN start", kNaN, 1.0, std::nullopt, 0},
      {"infinite length", 0, kInf, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto l = QCoro::waitFor(Measure::audio(url, c.start, c.length, s.cache.get()));
    ASSERT_EQ(l.has_value(), c.speech.has_value());
    if (!l) continue;
    EXPECT_EQ(l->speechDb, *c.speech);
    EXPECT_EQ(l->durationSec, c.duration);
  }
  // A file without peaks.
  EXPECT_FALSE(QCoro::waitFor(
      Measure::audio(QUrl::fromLocalFile("/scripted/none.wav"), 0, std::nullopt, s.cache.get())));
}

AudioClip clip(const QString& name, const QUrl& url, double start, double length,
               qint64 track = 0) {
  return RecordBuilders::audioClip(start, length, track, url, name);
}

TEST(MixReport, DialogueUnderMusicIsBuried) {
  ScriptedPeaks s;
  const float dialogue = float(std::pow(10.0, -20.0 / 20));  // −20 dB
  const float bed = float(std::pow(10.0, -12.0 / 20));       // −12 dB
  ProjectState state;
  state.audio.append(clip("Interview", s.steady("dialogue.wav", 30, dialogue), 0, 30));
  state.audio.append(clip("MUSIC bed", s.steady("music.wav", 30, bed), 0, 30, 1));

  Measure::MixReport r = QCoro::waitFor(Measure::mix(state, 0, 10, s.cache.get()));
  ASSERT_EQ(r.voices.size(), 2);
  EXPECT_EQ(r.voices[0].name, "MUSIC bed");  // loudest first
  EXPECT_TRUE(r.voices[0].isBed);
  EXPECT_EQ(r.voices[1].itemId, state.audio.at(0).id.toString(QUuid::WithoutBraces).toUpper());
  EXPECT_EQ(r.foregroundDb, -20.0);
  EXPECT_EQ(r.bedDb, -12.0);
  EXPECT_EQ(r.separationDb, -8.0);
  EXPECT_EQ(r.verdict,
            "BURIED. The foreground is -8.0 dB over the bed — effectively inaudible. Duck the bed "
            "or raise the source.");
  EXPECT_EQ(Measure::MixReport::fromJson(JsonReader(r.toJson())), r);

  // The bed at volume 0.25 loses 12.04 dB.
  state.audio[1].volume = 0.25;
  r = QCoro::waitFor(Measure::mix(state, 0, 10, s.cache.get()));
  EXPECT_EQ(r.bedDb, -24.0);  // −12 − 12.04
  EXPECT_EQ(r.separationDb, 4.0);
  EXPECT_EQ(r.verdict,
            "Tight. 4.0 dB of separation; the line is fighting the bed. 10-15 dB is comfortable.");
}

TEST(MixReport, WhatCountsAsHeard) {
  ScriptedPeaks s;
  const QUrl quiet = s.steady("quiet.wav", 100, 0.01f);  // −40 dB
  const QUrl loud = s.steady("loud.wav", 100, 0.1f);     // −20 dB
  struct Case {
    const char* name;
    std::function<void(ProjectState&)> build;
    double from, to;
    qsizetype voices;
    QString verdict;
  };
  const Case cases[] = {
      {"a 75 s clip of any name is a bed",
       [&](ProjectState& st) {
         st.audio.append(clip("Ambience", quiet, 0, 75));
         st.audio.append(clip("Line", loud, 0, 10, 1));
       },
       0, 5, 2, "Clear: 20.0 dB of separation."},
      {"a muted clip alone",
       [&](ProjectState& st) {
         AudioClip c = clip("Line", loud, 0, 10);
         c.isMuted = true;
         st.audio.append(c);
       },
       0, 5, 1, "Nothing audible in this window."},
      {"a muted clip is listed but ignored by the verdict",
       [&](ProjectState& st) {
         AudioClip c = clip("Music", loud, 0, 10);
         c.isMuted = true;
         st.audio.append(c);
         st.audio.append(clip("Line", quiet, 0, 10, 1));
       },
       0, 5, 2, "Foreground only — no bed under this."},
      {"a muted track is skipped",
       [&](ProjectState& st) {
         st.audio.append(clip("Line", loud, 0, 10));
         st.audio.append(clip("music", quiet, 0, 10, 1));
         st.mutedAudioTracks.insert(0);
       },
       0, 5, 1, "Bed only — no dialogue or effects here."},
      {"tracks left out by a solo are skipped",
       [&](ProjectState& st) {
         st.audio.append(clip("Line", loud, 0, 10));
         st.audio.append(clip("music", quiet, 0, 10, 1));
         st.soloAudioTracks.insert(0);
       },
       0, 5, 1, "Foreground only — no bed under this."},
      {"clips outside the window",
       [&](ProjectState& st) { st.audio.append(clip("Line", loud, 10, 5)); }, 0, 10, 0,
       "Nothing audible in this window."},
      {"a window that is not finite",
       [&](ProjectState& st) { st.audio.append(clip("Line", loud, 0, 10)); }, 0, kNaN, 0,
       "Nothing audible in this window."},
      {"a clip with a time that is not finite",
       [&](ProjectState& st) { st.audio.append(clip("Line", loud, 0, kInf)); }, 0, 5, 0,
       "Nothing audible in this window."},
      {"audible but close",
       [&](ProjectState& st) {
         st.audio.append(clip("Line", loud, 0, 10));
         AudioClip bed = clip("music", loud, 0, 10, 1);
         bed.gainDb = -8;
         st.audio.append(bed);
       },
       0, 5, 2, "Audible but close — 8.0 dB."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState state;
    c.build(state);
    const Measure::MixReport r = QCoro::waitFor(Measure::mix(state, c.from, c.to, s.cache.get()));
    EXPECT_EQ(r.voices.size(), c.voices);
    EXPECT_EQ(r.verdict, c.verdict);
    EXPECT_FALSE(std::isnan(r.toSec));
  }
}

}  // namespace
