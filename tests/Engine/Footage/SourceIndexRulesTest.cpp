// The indexer of attached sources: its candidates, when a file is done,
// its width, its pacing and its note.

#include "Engine/Footage/SourceIndexRules.h"

#include <gtest/gtest.h>

namespace {

using MachineState::Thermal;
using SourceIndexRules::Pace;

TEST(SourceIndexRules, OnlyDownloadedVideosAreCandidates) {
  struct Case {
    const char* path;
    bool placeholder;
    bool candidate;
  };
  const Case cases[] = {
      {"/card/A001.MOV", false, true},   {"/card/b.mkv", false, true},
      {"/card/c.mp4", true, false},      {"/card/still.JPG", false, false},
      {"/card/shot.heic", false, false}, {"/card/sound.WAV", false, false},
      {"/card/mix.flac", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MediaSources::File f;
    f.path = c.path;
    f.isPlaceholder = c.placeholder;
    EXPECT_EQ(SourceIndexRules::isCandidate(f), c.candidate);
  }
}

TEST(SourceIndexRules, CompletenessByCountIntervalAndStamp) {
  const SourceStore::Stamp now{1000, 1700000000};
  auto rec = [&](int times, double interval) {
    SourceStore::Record r;
    r.path = "/card/a.mov";
    r.size = now.size;
    r.mtime = now.mtime;
    r.interval = interval;
    r.times.assign(size_t(times), 0.5f);
    return r;
  };
  struct Case {
    const char* name;
    std::optional<SourceStore::Record> record;
    bool coarse, dense;
  };
  SourceStore::Record changed = rec(48, 5);
  changed.mtime += 1;
  SourceStore::Record resized = rec(48, 5);
  resized.size += 1;
  const Case cases[] = {
      {"no record", std::nullopt, false, false},
      {"8 frames 30 s apart", rec(8, 30), true, false},
      {"7 frames 1.01 s apart", rec(7, 1.01), true, true},
      {"7 frames 1.02 s apart", rec(7, 1.02), false, true},
      {"7 frames 2.02 s apart", rec(7, 2.02), false, false},
      {"48 frames", rec(48, 5), true, true},
      {"3 frames 2.01 s apart", rec(3, 2.01), false, true},
      {"5 s clip coarsely: 5 at 1 s, fine enough for both", rec(5, 1.0), true, true},
      {"5 s clip densely: 3 at 2 s", rec(3, 2.0), false, true},
      {"tried and empty", rec(0, 0), true, true},
      {"changed since", changed, false, false},
      {"another size", resized, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SourceIndexRules::isComplete(c.record, now, 8), c.coarse);
    EXPECT_EQ(SourceIndexRules::isComplete(c.record, now, 48), c.dense);
  }
}

TEST(SourceIndexRules, WidthFromProcessorsHeatAndPower) {
  struct Case {
    int processors;
    int width;
  };
  const Case cases[] = {{1, 1}, {5, 1}, {6, 2}, {8, 2}, {9, 3}, {11, 3}, {12, 4}, {64, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processors);
    EXPECT_EQ(SourceIndexRules::width(c.processors, false, Thermal::nominal, false), c.width);
    EXPECT_EQ(SourceIndexRules::width(c.processors, true, Thermal::nominal, false), 2 * c.width);
    for (bool hurried : {false, true}) {
      EXPECT_EQ(SourceIndexRules::width(c.processors, hurried, Thermal::serious, false), 1);
      EXPECT_EQ(SourceIndexRules::width(c.processors, hurried, Thermal::critical, false), 1);
      EXPECT_EQ(SourceIndexRules::width(c.processors, hurried, Thermal::nominal, true), 1);
    }
  }
}

TEST(SourceIndexRules, PacingYieldsToPlaybackAndHeat) {
  struct Case {
    const char* name;
    bool playing;
    double sinceTouch;
    bool hurried;
    Thermal thermal;
    bool lowPower;
    Pace pace;
  };
  const Case cases[] = {
      {"quiet", false, 60, false, Thermal::nominal, false, Pace::go},
      {"touched 1 s ago", false, 1, false, Thermal::nominal, false, Pace::busy},
      {"touched 1 s ago, hurried", false, 1, true, Thermal::nominal, false, Pace::go},
      {"playing, hurried", true, 60, true, Thermal::nominal, false, Pace::busy},
      {"serious", false, 60, false, Thermal::serious, false, Pace::held},
      {"serious, hurried", false, 60, true, Thermal::serious, false, Pace::go},
      {"critical, hurried", false, 60, true, Thermal::critical, false, Pace::held},
      {"low power", false, 60, false, Thermal::nominal, true, Pace::held},
      {"low power, hurried", false, 60, true, Thermal::nominal, true, Pace::go},
      {"held before busy", true, 0, false, Thermal::serious, false, Pace::held},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SourceIndexRules::pace(c.playing, c.sinceTouch, c.hurried, c.thermal, c.lowPower),
              c.pace);
  }
}

TEST(SourceIndexRules, ANoteForCoarsePassesOfTwentyFiles) {
  EXPECT_FALSE(SourceIndexRules::note(8, 19, "Card"));
  EXPECT_FALSE(SourceIndexRules::note(48, 200, "Card"));
  EXPECT_EQ(SourceIndexRules::note(8, 20, "Card"),
            QString("looked through 20 clips on Card — find_moments can search them now"));
}

}  // namespace
