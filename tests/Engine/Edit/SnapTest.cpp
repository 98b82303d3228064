// Candidate times for snapping drags and the razor.

#include "EditFixtures.h"
#include "Engine/Edit/EditorOpsSnap.h"

#include <cmath>
#include <limits>

using namespace EditFixtures;

namespace {

QUrl song(const QString& name = QStringLiteral("song")) {
  return QUrl(QStringLiteral("file:///music/%1.wav").arg(name));
}

MediaAsset tempoAsset(const QUrl& url, std::optional<double> bpm,
                      std::optional<double> downbeat = std::nullopt) {
  MediaAsset asset;
  asset.name = QStringLiteral("song");
  asset.url = url;
  asset.bpm = bpm;
  asset.firstDownbeatSec = downbeat;
  return asset;
}

AudioClip music(double timelineStart, double sourceStart, double sourceDuration,
                const QUrl& url = song()) {
  AudioClip a = sound(timelineStart, sourceDuration, 0, sourceStart);
  a.sourceURL = url;
  return a;
}

// The bar lines of one music clip: what follows 0, the playhead and the
// clip's own two edges.
QList<double> barLines(const ProjectState& s) { return EditorOps::snapCandidates(s, 0, {}).mid(4); }

TEST(Snap, EdgesOfEveryKindThenMarkersThenInAndOut) {
  ProjectState s;
  VideoClip slow = video(2, 4, 0, 0.5);  // 2 s of source at half speed
  AudioClip voice = sound(1, 3);
  MotionClip flash = motion(9, 0.05);  // counts 0.2 s
  Marker marker;
  marker.time = 7.5;
  s.clips = {slow};
  s.audio = {voice};
  s.motions = {flash};
  s.markers = {marker};
  s.inPoint = 0.5;
  s.outPoint = 11;
  EXPECT_EQ(EditorOps::snapCandidates(s, 1, {}),
            (QList<double>{0, 1, 2, 6, 1, 4, 9, 9.2, 7.5, 0.5, 11}));

  // Dragged items never snap to themselves; markers are never left out.
  EXPECT_EQ(EditorOps::snapCandidates(s, 1, {slow.id, voice.id, flash.id, marker.id}),
            (QList<double>{0, 1, 7.5, 0.5, 11}));
}

TEST(Snap, OneClipAndThePlayhead) {
  ProjectState s;
  const VideoClip clip = video(2, 4);
  s.clips = {clip};
  EXPECT_EQ(EditorOps::snapCandidates(s, 1, {}), (QList<double>{0, 1, 2, 6}));
  EXPECT_EQ(EditorOps::snapCandidates(s, 1, {clip.id}), (QList<double>{0, 1}));
}

TEST(Snap, BarLinesFallInsideTheClipFromTheInPointUpToTheOutPoint) {
  struct Case {
    const char* name;
    double sourceStart, sourceDuration;
    std::optional<double> downbeat;
    QList<double> lines;
  };
  // 120 bpm: a bar every 2 s of source; the clip sits at 10 s.
  const Case cases[] = {
      {"downbeat at 0.5", 1, 5, 0.5, {11.5, 13.5}},
      {"line on the in point counts", 2.5, 4, 0.5, {10, 12}},
      {"line on the out point does not", 1, 3.5, 0.5, {11.5}},
      {"unknown downbeat is 0", 1, 5, std::nullopt, {11, 13}},
      {"in point before the first downbeat", 0, 3, 1.5, {11.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.library = {tempoAsset(song(), 120, c.downbeat)};
    s.audio = {music(10, c.sourceStart, c.sourceDuration)};
    const QList<double> lines = barLines(s);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (int i = 0; i < lines.size(); ++i) EXPECT_NEAR(lines[i], c.lines[i], 1e-9);
  }

  // An in point exactly on a bar line whose bar length is not exact in
  // binary: (in - downbeat) / bar rounds above 1, yet the line is there.
  const double bpm = 30.1, downbeat = 1.1, bar = 240 / bpm;
  ProjectState s;
  s.library = {tempoAsset(song(), bpm, downbeat)};
  s.audio = {music(10, downbeat + bar, 10)};
  const QList<double> lines = barLines(s);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_NEAR(lines[0], 10, 1e-9);
  EXPECT_NEAR(lines[1], 10 + bar, 1e-9);
}

TEST(Snap, OnlyATempoAbove30FromTheFirstAssetOfAFileCounts) {
  struct Case {
    const char* name;
    QList<MediaAsset> library;
    qsizetype lines;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"30 bpm", {tempoAsset(song(), 30)}, 0},
      {"no tempo", {tempoAsset(song(), std::nullopt)}, 0},
      {"NaN tempo", {tempoAsset(song(), nan)}, 0},
      {"infinite tempo", {tempoAsset(song(), inf)}, 0},
      {"infinite downbeat", {tempoAsset(song(), 120, inf)}, 0},
      {"another file", {tempoAsset(song(QStringLiteral("other")), 120)}, 0},
      {"first asset wins", {tempoAsset(song(), 60), tempoAsset(song(), 240)}, 2},
      {"slow first asset skipped", {tempoAsset(song(), 20), tempoAsset(song(), 240)}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.library = c.library;
    s.audio = {music(0, 0, 8)};  // 8 s of source from a downbeat at 0
    EXPECT_EQ(barLines(s).size(), c.lines);
  }
}

TEST(Snap, ExcludedMusicContributesNoBarLines) {
  ProjectState s;
  s.library = {tempoAsset(song(), 120)};
  const AudioClip a = music(0, 0, 8);
  const AudioClip b = music(20, 0, 4);
  s.audio = {a, b};
  EXPECT_EQ(EditorOps::snapCandidates(s, 0, {a.id}), (QList<double>{0, 0, 20, 24, 20, 22}));
}

TEST(Snap, FarOffsetsAndAbsurdTemposStayBounded) {
  // Stepping bar by bar towards these in points would take days (or never
  // end, once a bar is lost in the in point's rounding).
  struct Case {
    const char* name;
    double bpm, sourceStart, sourceDuration;
    qsizetype lines;
    double firstLine;  // timeline seconds; the clip sits at 3
  };
  const Case cases[] = {
      {"in point a billion bars in", 120, 2e9 + 1, 5, 2, 4},
      {"in point where bars are below rounding", 120, 1e17, 64, 32, 3},
      {"a tempo of a trillion bpm", 1e12, 1000, 5, EditorOps::kMaxBarLinesPerClip, 3},
      {"a clip a billion bars long", 120, 0, 2e9, EditorOps::kMaxBarLinesPerClip, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.library = {tempoAsset(song(), c.bpm)};
    s.audio = {music(3, c.sourceStart, c.sourceDuration)};
    const QList<double> lines = barLines(s);
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_NEAR(lines.first(), c.firstLine, 1e-6);
  }
}

}  // namespace
