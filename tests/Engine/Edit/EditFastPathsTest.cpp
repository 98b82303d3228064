// The edit steps that read less of the document than a plain pass would,
// checked against that plain pass over seeded random timelines.

#include "EditFixtures.h"
#include "Engine/Edit/EditorOpsInternal.h"

#include <QHash>
#include <QRandomGenerator>

#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

using namespace EditFixtures;
using namespace EditorOps;

namespace {

// Three video tracks of butted, overlapping or spaced clips, some sounds,
// some motion clips; links shared by pictures and sounds, some carried by
// pictures only or sounds only, some by several of each.
ProjectState randomTimeline(QRandomGenerator& random) {
  ProjectState s;
  QList<QUuid> links;
  for (int i = 0; i < 6; ++i) links.append(QUuid::createUuid());
  const auto anyLink = [&]() -> std::optional<QUuid> {
    if (random.bounded(3) == 0) return std::nullopt;
    return links.at(random.bounded(int(links.size())));
  };
  double end[3] = {0, 0, 0};
  for (int i = 0; i < 30; ++i) {
    const int track = random.bounded(3);
    const double gap = random.bounded(3) == 0 ? random.generateDouble() - 0.3 : 0;
    const double length = 0.05 + random.generateDouble() * 3;
    VideoClip c = video(std::max(0.0, end[track] + gap), length, track);
    c.linkID = anyLink();
    end[track] = c.timelineStart + length;
    s.clips.append(c);
  }
  for (int i = 0; i < 12; ++i) {
    AudioClip a =
        sound(random.generateDouble() * 20, 0.2 + random.generateDouble() * 3, random.bounded(2));
    a.linkID = anyLink();
    s.audio.append(a);
  }
  for (int i = 0; i < 6; ++i)
    s.motions.append(
        motion(random.generateDouble() * 20, 0.5 + random.generateDouble() * 3, random.bounded(3)));
  return s;
}

// Dangling links cleared by their definition: a link survives only where a
// picture and a sound both carry it.
ProjectState withoutDanglingLinks(ProjectState s) {
  QSet<QUuid> onPicture, onSound;
  for (const VideoClip& c : s.clips)
    if (c.linkID) onPicture.insert(*c.linkID);
  for (const AudioClip& a : s.audio)
    if (a.linkID) onSound.insert(*a.linkID);
  for (qsizetype i = 0; i < s.clips.size(); ++i)
    if (const auto& l = s.clips.at(i).linkID; l && !onSound.contains(*l)) s.clips[i].linkID.reset();
  for (qsizetype i = 0; i < s.audio.size(); ++i)
    if (const auto& l = s.audio.at(i).linkID; l && !onPicture.contains(*l))
      s.audio[i].linkID.reset();
  return s;
}

TEST(EditFastPaths, DanglingLinksAreDroppedAsTheirDefinitionSays) {
  QRandomGenerator random(41);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    ProjectState s = randomTimeline(random);
    // Now and then many sounds, so that the table grows past its first size.
    if (round % 10 == 0)
      for (int i = 0; i < 200; ++i) {
        AudioClip a = sound(i, 1, 3);
        a.linkID = QUuid::createUuid();
        s.audio.append(a);
      }
    const ProjectState expected = withoutDanglingLinks(s);
    const ProjectState before = s;
    dropDanglingLinks(s);
    EXPECT_EQ(s, expected);
    // Records whose links stay are not rewritten.
    for (qsizetype i = 0; i < s.clips.size(); ++i) {
      if (s.clips.at(i).linkID == before.clips.at(i).linkID) {
        EXPECT_TRUE(s.clips.sharesRecord(i, before.clips, i)) << i;
      }
    }
  }
}

// applyTrim as it reads its neighbours by definition: every span of the
// clip's track but its own, from occupiedSpans.
double trimByDefinition(const QUuid& id, TrimEdge edge, double delta, ProjectState& s) {
  const int i = int(s.clips.indexOfId(id));
  const VideoClip clip = s.clips.at(i);
  const double speed = clip.playRate();
  const QList<Span> neighbours = occupiedSpans(s, clip.track, clip.id);
  std::optional<double> next, prev;
  for (const Span& n : neighbours) {
    if (n.start >= clip.timelineEnd() - 0.000001 && (!next || n.start < *next)) next = n.start;
    if (n.end <= clip.timelineStart + 0.000001 && (!prev || n.end > *prev)) prev = n.end;
  }
  // The picture's own move, without its sound (the tests below use no links).
  if (edge == TrimEdge::trailing) {
    double n = clip.sourceDuration + delta * speed;
    if (next) n = std::min(n, (*next - clip.timelineStart) * speed);
    n = std::max(n, 0.1);
    s.clips[i].sourceDuration = n;
    return (n - clip.sourceDuration) / speed;
  }
  double m = std::max(delta * speed, -clip.sourceStart);
  m = std::min(m, clip.sourceDuration - 0.1);
  const double earliest =
      prev ? std::max(-clip.timelineStart, *prev - clip.timelineStart) : -clip.timelineStart;
  if (m / speed < earliest) m = earliest * speed;
  VideoClip& t = s.clips[i];
  t.sourceStart += m;
  t.sourceDuration -= m;
  t.timelineStart += m / speed;
  return m / speed;
}

TEST(EditFastPaths, TrimsMeetTheNeighboursOccupiedSpansGives) {
  QRandomGenerator random(43);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    ProjectState s = randomTimeline(random);
    for (qsizetype i = 0; i < s.clips.size(); ++i) s.clips[i].linkID.reset();
    // A motion clip or a clip sharing the trimmed clip's id now and then.
    const int k = random.bounded(int(s.clips.size()));
    if (round % 7 == 0) {
      VideoClip twin = s.clips.at(k);
      twin.timelineStart += 0.5;
      s.clips.append(twin);
    }
    const QUuid id = s.clips.at(k).id;
    const TrimEdge edge = random.bounded(2) ? TrimEdge::trailing : TrimEdge::leading;
    const double delta = (random.generateDouble() - 0.5) * 8;
    ProjectState expected = s;
    const double expectedMove = trimByDefinition(id, edge, delta, expected);
    EXPECT_EQ(applyTrim(id, edge, delta, std::nullopt, s), expectedMove);
    EXPECT_EQ(s, expected);
  }
}

// The distance a leftward ripple may move by its definition: every track
// holding an item, not locked, limits it through clampRipple over that
// track's spans.
double rippleLimitByDefinition(double after, double by, const ProjectState& s) {
  QSet<qint64> videoTracks, audioTracks;
  for (const VideoClip& c : s.clips) videoTracks.insert(c.track);
  for (const MotionClip& m : s.motions) videoTracks.insert(m.track);
  for (const AudioClip& a : s.audio) audioTracks.insert(a.track);
  for (qint64 t : std::as_const(videoTracks))
    if (!s.lockedVideoTracks.contains(t)) by = clampRipple(by, after, occupiedSpans(s, t));
  for (qint64 t : std::as_const(audioTracks))
    if (!s.lockedAudioTracks.contains(t)) by = clampRipple(by, after, audioSpans(s, t));
  return by < 0 ? by : 0;
}

TEST(EditFastPaths, LeftwardRipplesStopWhereEveryTrackAllows) {
  QRandomGenerator random(47);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    ProjectState s = randomTimeline(random);
    // Now and then items on many tracks (a damaged document), and a lock.
    if (round % 5 == 0)
      for (int i = 0; i < 40; ++i) {
        s.clips.append(video(random.generateDouble() * 20, 0.5, 10 + random.bounded(30)));
        s.audio.append(sound(random.generateDouble() * 20, 0.5, 10 + random.bounded(30)));
      }
    if (round % 4 == 0) s.lockedVideoTracks.insert(random.bounded(3));
    if (round % 6 == 0) s.lockedAudioTracks.insert(random.bounded(2));
    const double after = random.generateDouble() * 20;
    const double by = -random.generateDouble() * 4;
    const double expected = rippleLimitByDefinition(after, by, s);
    ProjectState moved = s;
    EXPECT_EQ(ripple(after, by, {}, moved), expected);
  }
}

// insertSplitAndRipple by its definition: every unlocked item under the
// time not excluded is cut there, then every item still crossing it (too
// short near it to cut) is looked for in a pass over the whole document,
// and the ripple starts at the earliest of them. Returns where it started.
double insertSplitAndRippleByDefinition(double at, double by, const QSet<QUuid>& excluding,
                                        ProjectState& state) {
  const auto splittable = [&](const QUuid& id) {
    return !excluding.contains(id) && !isItemLocked(state, id);
  };
  const QList<VideoClip> clips = state.clips;
  for (const VideoClip& c : clips)
    if (c.timelineStart <= at && at < c.timelineEnd() && splittable(c.id))
      applySplitVideo(c.id, at, state);
  const QList<MotionClip> motions = state.motions;
  for (const MotionClip& m : motions)
    if (m.timelineStart <= at && at < m.timelineEnd() && splittable(m.id))
      applySplitMotion(m.id, at, state);
  const QList<AudioClip> audio = state.audio;
  for (const AudioClip& a : audio)
    if (a.timelineStart <= at && at < a.timelineEnd() && splittable(a.id))
      applySplitAudioPlain(a.id, at, state);
  double boundary = at;
  const auto crosses = [&](const QUuid& id, double start, double end) {
    if (start < at - kTouch && end > at + kTouch && splittable(id))
      boundary = std::min(boundary, start);
  };
  for (const VideoClip& c : QList<VideoClip>(state.clips))
    crosses(c.id, c.timelineStart, c.timelineEnd());
  for (const MotionClip& m : QList<MotionClip>(state.motions))
    crosses(m.id, m.timelineStart, m.timelineEnd());
  for (const AudioClip& a : QList<AudioClip>(state.audio))
    crosses(a.id, a.timelineStart, a.timelineEnd());
  ripple(boundary - kTouch, (at - boundary) + by, excluding, state);
  return boundary;
}

// Each item's start, end and track, in document order.
template <class List>
std::vector<std::tuple<double, double, qint64>> placesOf(const List& list) {
  std::vector<std::tuple<double, double, qint64>> out;
  for (const auto& item : list)
    out.emplace_back(item.timelineStart, item.timelineEnd(), item.track);
  return out;
}

// Times on cuts, just beside them and inside clips, with short items there
// (too short near the time to cut, so they cross it whole), locks, excluded
// items and sounds cut with their pictures.
TEST(EditFastPaths, InsertSplitAndRippleMovesWhatThePlainPassMoves) {
  QRandomGenerator random(91);
  int movedWhole = 0;  // rounds where an item crossing the time moved whole
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    ProjectState s = randomTimeline(random);
    double at = random.generateDouble() * 20;
    if (round % 3 == 0) at = s.clips.at(random.bounded(int(s.clips.size()))).timelineEnd();
    // Items whose cut would leave less than the edge guard on one side.
    for (int i = 0; i < 3; ++i) {
      const double start = at - 0.02 * random.bounded(1, 4);
      s.clips.append(video(start, 0.03 + 0.2 * random.generateDouble(), random.bounded(3)));
      s.audio.append(sound(start, 0.04 + 0.2 * random.generateDouble(), random.bounded(2)));
      s.motions.append(motion(at - 0.1, 0.3, random.bounded(3)));
    }
    if (round % 4 == 0) s.lockedVideoTracks.insert(random.bounded(3));
    if (round % 5 == 0) s.lockedAudioTracks.insert(random.bounded(2));
    QSet<QUuid> excluding;
    if (round % 3 == 1) excluding.insert(s.clips.at(random.bounded(int(s.clips.size()))).id);
    const double by = 0.1 + random.generateDouble() * 3;

    ProjectState expected = s;
    if (insertSplitAndRippleByDefinition(at, by, excluding, expected) < at) ++movedWhole;
    ProjectState got = s;
    const ProjectState kept = got;  // shares every list and record, as an undo snapshot does
    insertSplitAndRipple(at, by, excluding, got);
    // Cuts give their right halves fresh ids: compared by place and length.
    EXPECT_EQ(placesOf(got.clips), placesOf(expected.clips));
    EXPECT_EQ(placesOf(got.audio), placesOf(expected.audio));
    EXPECT_EQ(placesOf(got.motions), placesOf(expected.motions));
    EXPECT_EQ(got.transitions, expected.transitions);
    EXPECT_EQ(got.markers, expected.markers);
    EXPECT_EQ(kept, s);
  }
  EXPECT_GT(movedWhole, 0);
}

}  // namespace
