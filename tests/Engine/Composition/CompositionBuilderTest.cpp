#include "BuildFixtures.h"

#include "Engine/Composition/CompositionBuilder.h"
#include "Platform/Log.h"
#include "support/RecordBuilders.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>

using namespace CompositionBuilder;

namespace {

QUrl file(const char* name) { return QUrl::fromLocalFile(BuildFixtures::path(name)); }

VideoClip video(const char* name, double timelineStart, double sourceDuration, qint64 track = 0,
                double sourceStart = 0, double speed = 1) {
  VideoClip c = RecordBuilders::videoClip(timelineStart, sourceDuration, track, file(name), {});
  c.sourceStart = sourceStart;
  c.speed = speed;
  return c;
}

AudioClip sound(double timelineStart, double sourceDuration, qint64 track = 0) {
  return RecordBuilders::audioClip(timelineStart, sourceDuration, track, file("sound10.wav"), {});
}

// Non-empty segments of a track as (target start, target duration) seconds.
std::vector<std::pair<double, double>> spans(const CompositionTrack& t) {
  std::vector<std::pair<double, double>> out;
  for (const auto& s : t.segments())
    if (!s.empty) out.push_back({s.target.start.seconds(), s.target.duration.seconds()});
  return out;
}

// Captures the "qor: " lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    Log::setSink([this](const QString& line) {
      std::lock_guard g(m_);
      lines_ << line;
    });
  }
  ~LogCapture() { Log::setSink(nullptr); }
  QStringList lines() {
    std::lock_guard g(m_);
    return lines_;
  }

 private:
  std::mutex m_;
  QStringList lines_;
};

class Build : public ::testing::Test {
 protected:
  void SetUp() override {
    if (BuildFixtures::path("tone10.mp4").isEmpty())
      GTEST_SKIP() << "ffmpeg could not make the fixtures";
  }
};

}  // namespace

TEST_F(Build, EmptyAndTextOnlyDocumentsGiveAnEmptyResult) {
  ProjectState state;
  state.texts.append(TextOverlay{});
  const Built b = buildNow(state, {});
  ASSERT_TRUE(b.composition);
  EXPECT_TRUE(b.composition->tracks().isEmpty());
  EXPECT_FALSE(b.videoComposition);
  EXPECT_EQ(b.audioMix, nullptr);
  EXPECT_TRUE(b.layers.isEmpty());
  EXPECT_TRUE(b.audioAssignments.isEmpty());
}

TEST_F(Build, BlankBaseSpansTheProjectAndOneSecondMore) {
  struct Case {
    const char* name;
    double length;
    std::vector<std::pair<double, double>> chunks;
  };
  const Case cases[] = {
      {"25 s: 10 + 10 + 6", 25, {{0, 10}, {10, 10}, {20, 6}}},
      {"motion clip of 4 s", 4, {{0, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState state;
    MotionClip m;
    m.spec.durationSeconds = c.length;
    state.motions.append(m);
    const Built b = buildNow(state, {});
    ASSERT_EQ(b.composition->tracks().size(), 1);  // the base alone
    EXPECT_EQ(spans(*b.composition->tracks().first()), c.chunks);
    ASSERT_EQ(b.layers.size(), 1);
    EXPECT_EQ(b.layers.first().zIndex, -1);
    EXPECT_EQ(b.layers.first().start, 0);
    EXPECT_EQ(b.layers.first().end, c.length + 1);
    EXPECT_TRUE(b.videoComposition);
    // A fresh id every build.
    EXPECT_NE(buildNow(state, {}).layers.first().clipID, b.layers.first().clipID);
  }
}

TEST_F(Build, OverlappingClipsAreDroppedAndReported) {
  struct Case {
    const char* name;
    double second;  // start of B, after A over 0..5
    bool placed;
  };
  const Case cases[] = {
      {"4.996 s is within 5 ms", 4.996, true},
      {"4.99 s overlaps", 4.99, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState state;
    state.clips.append(video("picture10.mp4", 0, 5));
    const VideoClip b = video("picture10.mp4", c.second, 1);
    state.clips.append(b);
    state.clips.append(video("picture10.mp4", 5.0 + (c.placed ? 1 : 0), 1));  // C after the cursor
    LogCapture log;
    const Built built = buildNow(state, {});
    EXPECT_EQ(built.layers.size(), c.placed ? 4 : 3);  // base + clips
    EXPECT_EQ(built.droppedOverlaps, c.placed ? QList<QUuid>{} : QList<QUuid>{b.id});
    EXPECT_EQ(overlappingClipsDropped(state), built.droppedOverlaps);
    const QStringList lines = log.lines();
    const bool reported = std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
      return l.startsWith("qor: dropped clip " + b.id.toString(QUuid::WithoutBraces));
    });
    EXPECT_EQ(reported, !c.placed);
  }
  // A first clip before −1.005 s is left out; the next is tested against −1.
  ProjectState early;
  early.clips.append(video("picture10.mp4", -2, 1));
  early.clips.append(video("picture10.mp4", 0, 1));
  EXPECT_EQ(overlappingClipsDropped(early), QList<QUuid>{early.clips.at(0).id});
}

TEST_F(Build, SpeedAndFileEndShapePictureAndSound) {
  struct Case {
    const char* name;
    double sourceStart, sourceDuration, speed;
    double picture, sound, cursor;  // lengths on the timeline; cursor from the clip start
  };
  const Case cases[] = {
      {"runs past the file: 2 s laid", 8, 5, 1, 2, 2, 5},
      {"double speed", 8, 5, 2, 1, 2.5, 2.5},
      {"half speed on 4 s", 0, 4, 0.5, 8, 8, 8},
      {"speed 0 is normal", 0, 3, 0, 3, 3, 3},
      {"NaN speed is normal", 0, 3, std::nan(""), 3, 3, 3},
      {"0.01 s left: unshortened", 9.99, 1, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState state;
    VideoClip clip = video("tone10.mp4", 1, c.sourceDuration, 0, c.sourceStart, c.speed);
    state.clips.append(clip);
    // Followers show where the cursor went: one at the cursor is placed, one
    // 10 ms before it on another lane copy is not.
    ProjectState probe = state;
    VideoClip late = video("picture10.mp4", 1 + c.cursor - 0.01, 1);
    probe.clips.append(late);
    EXPECT_EQ(overlappingClipsDropped(probe), QList<QUuid>{late.id});

    const Built b = buildNow(state, {});
    const auto videoTracks = b.composition->tracks(MediaType::video);
    const auto audioTracks = b.composition->tracks(MediaType::audio);
    ASSERT_EQ(videoTracks.size(), 2);  // base + lane
    ASSERT_EQ(audioTracks.size(), 1);
    const auto pic = spans(*videoTracks[1]);
    ASSERT_EQ(pic.size(), 1u);
    EXPECT_NEAR(pic[0].first, 1, 1e-9);
    EXPECT_NEAR(pic[0].second, c.picture, 1.0 / 600);
    const auto snd = spans(*audioTracks[0]);
    ASSERT_EQ(snd.size(), 1u);
    EXPECT_NEAR(snd[0].second, c.sound, 1.0 / 600);
    ASSERT_EQ(b.audioAssignments.size(), 1);
    ASSERT_EQ(b.audioAssignments[0].entries.size(), 1);
    EXPECT_EQ(b.audioAssignments[0].entries[0].ownerID, clip.id);
    EXPECT_NEAR(b.audioAssignments[0].entries[0].duration, c.sound, 1.0 / 600);
  }
}

TEST_F(Build, DisplaySizeFollowsThePreferredTransform) {
  ProjectState state;
  state.clips.append(video("turned.mp4", 0, 0.2, 0));
  state.clips.append(video("flat.mp4", 0, 0.2, 1));
  const Built b = buildNow(state, {});
  ASSERT_EQ(b.layers.size(), 3);
  EXPECT_EQ(b.layers[1].displaySize, QSizeF(1080, 1920));
  EXPECT_EQ(b.layers[1].preferredTransform, (AffineTransform{0, 1, -1, 0, 1080, 0}));
  EXPECT_EQ(b.layers[2].displaySize, QSizeF(1920, 1080));
  EXPECT_EQ(b.layers[2].zIndex, 1);
}

TEST_F(Build, LanesFollowTrackSetsAndClipFlags) {
  struct Expect {
    int videoTracks, audioTracks, assignments, layers;
  };
  struct Case {
    const char* name;
    std::function<void(ProjectState&)> make;
    BuildOptions options;
    Expect expect;
  };
  const Case cases[] = {
      {"clip on lane 3 of 2 is laid; empty lane 2 makes nothing",
       [](ProjectState& s) { s.clips.append(video("tone10.mp4", 0, 1, 3)); },
       {},
       {2, 1, 1, 2}},
      {"disabled lane: no picture, no sound",
       [](ProjectState& s) {
         s.clips.append(video("tone10.mp4", 0, 1, 1));
         s.disabledVideoTracks.insert(1);
       },
       {},
       {1, 0, 0, 1}},
      {"muted clip: picture only, paired audio track removed",
       [](ProjectState& s) {
         VideoClip c = video("tone10.mp4", 0, 1);
         c.isMuted = true;
         s.clips.append(c);
       },
       {},
       {2, 0, 0, 2}},
      {"file without sound: picture only",
       [](ProjectState& s) { s.clips.append(video("picture10.mp4", 0, 1)); },
       {},
       {2, 0, 0, 2}},
      {"still image: a layer of its one picture, no sound",
       [](ProjectState& s) { s.clips.append(video("still.png", 0, 1)); },
       {},
       {2, 0, 0, 2}},
      {"unreadable file: left out",
       [](ProjectState& s) { s.clips.append(video("missing.mov", 0, 1)); },
       {},
       {2, 0, 0, 1}},
      {"sound only build keeps base and lane sound, no layers",
       [](ProjectState& s) { s.clips.append(video("tone10.mp4", 0, 1)); },
       {false, false},
       {1, 1, 1, 0}},
      {"audio clip on track 5 of 2 is laid",
       [](ProjectState& s) { s.audio.append(sound(0, 1, 5)); },
       {},
       {1, 1, 1, 1}},
      {"muted audio lane",
       [](ProjectState& s) {
         s.audio.append(sound(0, 1, 1));
         s.mutedAudioTracks.insert(1);
       },
       {},
       {1, 0, 0, 1}},
      {"muted and soloed stays silent; solo leaves video sound alone",
       [](ProjectState& s) {
         s.audio.append(sound(0, 1, 0));
         s.audio.append(sound(0, 1, 1));
         s.clips.append(video("tone10.mp4", 0, 1));
         s.soloAudioTracks = {0, 1};
         s.mutedAudioTracks = {1};
       },
       {},
       {2, 2, 2, 2}},
      {"lane whose only clip is muted leaves no track",
       [](ProjectState& s) {
         AudioClip a = sound(0, 1);
         a.isMuted = true;
         s.audio.append(a);
       },
       {},
       {1, 0, 0, 1}},
      {"clip of 5 ms is skipped",
       [](ProjectState& s) { s.audio.append(sound(0, 0.005)); },
       {},
       {1, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState state;
    c.make(state);
    const Built b = buildNow(state, c.options);
    EXPECT_EQ(b.composition->tracks(MediaType::video).size(), c.expect.videoTracks);
    EXPECT_EQ(b.composition->tracks(MediaType::audio).size(), c.expect.audioTracks);
    EXPECT_EQ(b.audioAssignments.size(), c.expect.assignments);
    EXPECT_EQ(b.layers.size(), c.expect.layers);
    EXPECT_EQ(b.audioMix != nullptr, c.expect.assignments > 0);
    if (b.audioMix) {
      EXPECT_EQ(b.audioMix->inputParameters.size(), c.expect.assignments);
    }
  }
}

TEST_F(Build, AudioClipsAreCutWhereTheNextOneStarts) {
  ProjectState state;
  AudioClip a = sound(0, 10), b = sound(6, 2), c = sound(3, 1, 1), d = sound(3, 1, 1);
  a.fadeOut = 2;
  state.audio = {a, b, c, d};
  const Built built = buildNow(state, {});
  ASSERT_EQ(built.audioAssignments.size(), 2);
  const auto& first = built.audioAssignments[0].entries;
  ASSERT_EQ(first.size(), 2);
  EXPECT_EQ(first[0].ownerID, a.id);
  EXPECT_DOUBLE_EQ(first[0].duration, 6);
  EXPECT_EQ(first[1].ownerID, b.id);
  // Two clips at the same start: only the later in list order sounds.
  ASSERT_EQ(built.audioAssignments[1].entries.size(), 1);
  EXPECT_EQ(built.audioAssignments[1].entries[0].ownerID, d.id);
  // A's fade-out ends at 6 s, where B starts.
  const auto* params = built.audioMix->parametersFor(built.audioAssignments[0].trackID);
  ASSERT_NE(params, nullptr);
  EXPECT_NEAR(params->volumeAt(5.0), 0.5, 1e-6);

  // With B muted, A sounds for its whole 10 s.
  state.audio[1].isMuted = true;
  EXPECT_DOUBLE_EQ(buildNow(state, {}).audioAssignments[0].entries[0].duration, 10);
}

TEST_F(Build, AsynchronousBuildMatchesTheBlockingOne) {
  ProjectState state;
  state.clips.append(video("tone10.mp4", 0, 2));
  state.audio.append(sound(1, 2));
  const Built b = QCoro::waitFor(build(state, {}));
  const Built now = buildNow(state, {});
  EXPECT_EQ(b.audioAssignments, now.audioAssignments);
  EXPECT_EQ(b.layers.size(), now.layers.size());
}

TEST(CompositionKeys, SoundSettingsChangeOnlyTheMixKeyAndLayoutOnlyTheStructuralKey) {
  ProjectState base;
  VideoClip v;
  v.sourceURL = QUrl::fromLocalFile("/media/a.mp4");
  v.sourceDuration = 4;
  AudioClip a;
  a.sourceDuration = 3;
  a.track = 1;
  base.clips.append(v);
  base.audio.append(a);
  base.soloAudioTracks = {1, 2};
  struct Case {
    const char* name;
    std::function<void(ProjectState&)> change;
    bool structural, mix;
  };
  const Case cases[] = {
      {"volume", [](ProjectState& s) { s.clips[0].volume = 0.5; }, false, true},
      {"fade", [](ProjectState& s) { s.audio[0].fadeIn = 1; }, false, true},
      {"envelope",
       [](ProjectState& s) {
         s.audio[0].gain = QList<GainPoint>{{0, 0.5, "hold"}};
       },
       false, true},
      {"gain dB", [](ProjectState& s) { s.clips[0].gainDb = -3; }, false, true},
      {"opacity", [](ProjectState& s) { s.clips[0].opacity = 0.3; }, false, false},
      {"mute a clip", [](ProjectState& s) { s.clips[0].isMuted = true; }, true, false},
      {"move by 1 ms", [](ProjectState& s) { s.clips[0].timelineStart = 0.001; }, true, false},
      {"solo another track", [](ProjectState& s) { s.soloAudioTracks.insert(3); }, true, false},
      {"add a transition", [](ProjectState& s) { s.transitions.append(Transition{}); }, true,
       false},
      {"same solo set in another order",
       [](ProjectState& s) {
         s.soloAudioTracks = {2, 1};
       },
       false, false},
      {"negative zero volume is zero", [](ProjectState& s) { s.clips[0].volume = -0.0; }, false,
       true},
  };
  const qint64 structural = structuralKey(base), mix = mixKey(base);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = base;
    c.change(s);
    EXPECT_EQ(structuralKey(s) != structural, c.structural);
    EXPECT_EQ(mixKey(s) != mix, c.mix);
  }
  ProjectState zero = base, negZero = base;
  zero.clips[0].volume = 0.0;
  negZero.clips[0].volume = -0.0;
  EXPECT_EQ(mixKey(zero), mixKey(negZero));
}
