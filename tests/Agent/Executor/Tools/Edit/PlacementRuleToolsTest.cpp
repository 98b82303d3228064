// The agent's placing tools and the one placement rule: asked for 9 s with
// length 1 between [0, 10) and [10.5, 20), every tool lands the item at 20
// (the one-pass walk would give 9.5, over the first clip), and "insert_at"
// refuses a spot that the one-pass walk would have let it take. A sound
// from the library is the exception: it takes a lane open at the asked
// time or is not placed.

#include "Agent/Executor/Tools/MotionToolFixture.h"
#include "Agent/Executor/Tools/ToolHarness.h"

#include <QSet>

namespace {

using namespace tooltest;

constexpr qint64 kTrack = 7;  // every lower track is free, so tools that look for
                              // a free track stay on this one only at the top

MediaAsset libraryAsset(const char* name, bool video, bool audio, bool image = false) {
  MediaAsset a;
  a.name = QString::fromUtf8(name);
  a.url = QUrl::fromLocalFile(QStringLiteral("/media/") + a.name);
  a.duration = 1;
  a.hasVideo = video;
  a.hasAudio = audio;
  a.isImage = image;
  return a;
}

const MediaAsset kFilm = libraryAsset("film.mov", true, false);
const MediaAsset kStill = libraryAsset("logo.png", false, false, true);
const MediaAsset kSong = libraryAsset("song.wav", false, true);

// The two items around the asked time on V8 and A8, and one item of each
// kind far right for the moves.
struct Fixture {
  VideoClip mover = video(30, 1, int(kTrack));
  MotionClip title = motion(40, 1, kTrack);
  AudioClip song = sound(30, 1, kTrack);
  ProjectState state() const {
    ProjectState s;
    s.videoTrackCount = 8;
    s.audioTrackCount = 8;
    s.library = {kFilm, kStill, kSong};
    s.clips = {video(0, 10, int(kTrack)), video(10.5, 9.5, int(kTrack)), mover};
    s.motions = {title};
    s.audio = {sound(0, 10, kTrack), sound(10.5, 9.5, kTrack), song};
    return s;
  }
};

// The start of the item the call added or moved: the one whose start is
// new, on the top track.
std::optional<double> placedStart(const ProjectState& before, const ProjectState& after) {
  QSet<double> was;
  for (const VideoClip& c : before.clips) was.insert(c.timelineStart);
  for (const MotionClip& m : before.motions) was.insert(m.timelineStart);
  for (const AudioClip& a : before.audio) was.insert(a.timelineStart);
  std::optional<double> found;
  auto look = [&](qint64 track, double start) {
    if (track == kTrack && !was.contains(start)) found = start;
  };
  for (const VideoClip& c : after.clips) look(c.track, c.timelineStart);
  for (const MotionClip& m : after.motions) look(m.track, m.timelineStart);
  for (const AudioClip& a : after.audio) look(a.track, a.timelineStart);
  return found;
}

TEST(PlacementRuleTools, EveryPlacingToolLandsClearOfTheClips) {
  const Fixture f;
  struct Case {
    const char* name;
    const char* tool;
    QJsonObject input;
  };
  const Case cases[] = {
      {"picture from the library",
       "add_media_to_timeline",
       {{"mediaId", idOf(kFilm.id)}, {"atSeconds", 9}, {"track", kTrack}}},
      {"still from the library",
       "add_media_to_timeline",
       {{"mediaId", idOf(kStill.id)},
        {"atSeconds", 9},
        {"track", kTrack},
        {"sourceDurationSec", 1}}},
      {"text",
       "add_text",
       {{"content", "Hello"}, {"atSeconds", 9}, {"track", kTrack}, {"durationSeconds", 1}}},
      {"motion clip",
       "create_motion_clip",
       {{"name", "Sting"}, {"spec", motiontest::goodSpec(1)}, {"atSeconds", 9}, {"track", kTrack}}},
      {"clip moved",
       "move_clip",
       {{"clipId", idOf(f.mover.id)}, {"toSeconds", 9}, {"toTrack", kTrack}}},
      {"motion clip moved",
       "move_clip",
       {{"clipId", idOf(f.title.id)}, {"toSeconds", 9}, {"toTrack", kTrack}}},
      {"sound moved",
       "move_clip",
       {{"clipId", idOf(f.song.id)}, {"toSeconds", 9}, {"toTrack", kTrack}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.load(f.state());
    const ProjectState before = h.store.state();
    const QJsonObject r = h.run(c.tool, c.input);
    ASSERT_FALSE(r.contains("error")) << errorOf(r).toStdString();
    EXPECT_EQ(placedStart(before, h.store.state()), 20.0);
    EXPECT_TRUE(structuralFaults(h.store.state()).isEmpty());
  }
  // A sound is never moved off its asked time: with A8, the last lane,
  // taken there, nothing is placed.
  Harness h;
  h.load(f.state());
  const ProjectState before = h.store.state();
  const QJsonObject r = h.run("add_media_to_timeline",
                              {{"mediaId", idOf(kSong.id)}, {"atSeconds", 9}, {"track", kTrack}});
  EXPECT_TRUE(errorOf(r).startsWith("No open audio lane")) << errorOf(r).toStdString();
  EXPECT_EQ(h.store.state(), before);
  EXPECT_EQ(h.undoSteps(), 0);
}

// [8, 9.5) then [9.6, 12) in document order, 0.6 s asked at 9: the one-pass
// walk goes to 9.5, then back to 9.6 - 0.6 = 9, the asked time, which lies
// over the first clip. The spot is occupied and nothing is written.
TEST(PlacementRuleTools, InsertRefusesASpotTheOnePassWalkWouldTake) {
  const MediaAsset film = [] {
    MediaAsset a = libraryAsset("long.mov", true, false);
    a.duration = 10;
    return a;
  }();
  ProjectState s;
  s.library = {film};
  s.clips = {video(8, 1.5), video(9.6, 2.4)};
  Harness h;
  h.load(s);
  const QJsonObject r =
      h.run("insert_at",
            {{"atSeconds", 9},
             {"ripple", false},
             {"items", QJsonArray{QJsonObject{{"mediaId", idOf(film.id)}, {"durationSec", 0.6}}}}});
  EXPECT_EQ(errorOf(r), QStringLiteral("long.mov could not land at 9.0s — that spot is occupied."));
  EXPECT_TRUE(h.store.state().clips == s.clips);
  EXPECT_EQ(h.undoSteps(), 0);
}

}  // namespace
