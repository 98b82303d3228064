// The one placement rule, nearestFreeStart: it never leaves an overlap,
// keeps the one-pass legalStart answer wherever that is clear, and every
// placing edit of the engine (library drop, title, moves) goes through it.

#include "Engine/Edit/EditFixtures.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/Library/LibraryPlacement.h"

#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace EditFixtures;

// Overlap by more than rounding: an item ending where a span starts,
// computed as start + length, may pass it by an ulp.
bool overlapsAny(double start, double length, const QList<Span>& spans) {
  constexpr double kRounding = 1e-9;
  for (const Span& s : spans)
    if (start < s.end - kRounding && s.start < start + length - kRounding) return true;
  return false;
}

// The clear start nearest the asked one, a tie going earlier, by trying
// every edge a clear start can sit at.
double bruteNearest(double asked, double length, const QList<Span>& spans) {
  QList<double> candidates{std::max(asked, 0.0), 0};
  for (const Span& s : spans) candidates << s.end << s.start - length;
  std::optional<double> best;
  const double a = std::max(asked, 0.0);
  for (double c : candidates) {
    if (c < 0 || overlapsAny(c, length, spans)) continue;
    if (!best || std::abs(c - a) < std::abs(*best - a) ||
        (std::abs(c - a) == std::abs(*best - a) && c < *best))
      best = c;
  }
  return *best;
}

// Generated tracks of clips that do not overlap each other (some end to
// end), listed in shuffled order as a document may hold them.
TEST(PlacementRule, NearestFreeStartIsClearNearestAndKeepsTheOnePassAnswer) {
  std::mt19937 random(90);
  std::uniform_real_distribution<double> unit(0, 1);
  int onePassOverlapped = 0;
  for (int round = 0; round < 20000; ++round) {
    QList<Span> spans;
    double t = 0;
    for (int i = int(random() % 7); i > 0; --i) {
      t += random() % 3 == 0 ? 0 : unit(random) * 3;
      const double length = 0.1 + unit(random) * 3;
      spans.append({t, t + length});
      t += length;
    }
    std::shuffle(spans.begin(), spans.end(), random);
    const double asked = unit(random) * 16 - 2;
    const double length = 0.05 + unit(random) * 3;
    const double start = EditorOps::nearestFreeStart(asked, length, spans);
    const double onePass = EditorOps::legalStart(asked, length, spans);
    testing::Message where;
    where << "round " << round << " asked " << asked << " length " << length << " spans";
    for (const Span& s : spans) where << " [" << s.start << ", " << s.end << ")";
    SCOPED_TRACE(where);
    EXPECT_FALSE(overlapsAny(start, length, spans));
    EXPECT_NEAR(start, bruteNearest(asked, length, spans), 1e-9);
    if (overlapsAny(onePass, length, spans))
      ++onePassOverlapped;
    else
      EXPECT_NEAR(start, onePass, 1e-9);
  }
  EXPECT_GT(onePassOverlapped, 0);  // the generator reaches the case the rule exists for
}

// Asked for 9 s between [0, 10) and [10 + L/2, 20) with length L: the one
// pass pushes past the first span, then back before the second, onto the
// first (9.5 for L = 1). Every placing edit must land at 20 instead.
struct Between {
  double length;
  ProjectState state(qint64 track) const {
    ProjectState s;
    s.videoTrackCount = 2;
    s.clips = {video(0, 10, int(track)),
               video(10 + length / 2, 20 - (10 + length / 2), int(track))};
    MediaAsset shot;  // a one-second file in the library, for the drop
    shot.name = QStringLiteral("shot");
    shot.url = media(QStringLiteral("shot"));
    shot.duration = 1;
    shot.hasVideo = true;
    s.library.append(shot);
    return s;
  }
};

TEST(PlacementRule, TheOnePassOverlapCaseThroughEveryEngineCaller) {
  EXPECT_DOUBLE_EQ(EditorOps::legalStart(9, 1, {{0, 10}, {10.5, 20}}), 9.5);
  EXPECT_DOUBLE_EQ(EditorOps::nearestFreeStart(9, 1, {{0, 10}, {10.5, 20}}), 20);

  struct Case {
    const char* name;
    double length;
    qint64 track;
    // Runs the placement on the store; the placed item's start.
    std::function<std::optional<double>(ProjectStore&)> place;
  };
  const Case cases[] = {
      {"library drop on a spot", 1, 0,
       [](ProjectStore& store) -> std::optional<double> {
         const MediaAsset a = store.state().library.first();
         const auto outcome =
             LibraryPlacement::place(a, std::nullopt, LibraryPlacement::Where::spot(9, 0), store);
         if (!outcome) return std::nullopt;
         const VideoClip* c = findClip(store.state(), outcome->clipID);
         return c ? std::optional(c->timelineStart) : std::nullopt;
       }},
      {"title at the playhead", 4, 1,
       [](ProjectStore& store) -> std::optional<double> {
         const auto title = TextCreate::titleClip(QStringLiteral("Title"), 9, store.state());
         if (!title) return std::nullopt;
         store.mutate([&](ProjectState& s) { s.motions.append(*title); });
         return title->timelineStart;
       }},
      {"clip moved by hand", 1, 0,
       [](ProjectStore& store) -> std::optional<double> {
         const VideoClip mover = video(30, 1);
         store.mutate([&](ProjectState& s) { s.clips.append(mover); });
         if (!EditorOps::moveClip(mover.id, 9, 0, store)) return std::nullopt;
         return findClip(store.state(), mover.id)->timelineStart;
       }},
      {"motion clip moved by hand", 1, 1,
       [](ProjectStore& store) -> std::optional<double> {
         const MotionClip mover = motion(30, 1, 1);
         store.mutate([&](ProjectState& s) { s.motions.append(mover); });
         if (!EditorOps::moveMotion(mover.id, 9, 1, store)) return std::nullopt;
         return findMotion(store.state(), mover.id)->timelineStart;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectStore store;
    store.load(Between{c.length}.state(c.track));
    const CheckEveryStep checker(store);
    const std::optional<double> start = c.place(store);
    ASSERT_TRUE(start);
    EXPECT_DOUBLE_EQ(*start, 20);
    EXPECT_TRUE(structuralFaults(store.state()).isEmpty());
  }
}

// Sounds are not looked at by the checker, but a sound moved onto a lane
// lands clear of the lane's other sounds all the same.
TEST(PlacementRule, TheOnePassOverlapCaseForAMovedSound) {
  ProjectStore store;
  ProjectState s;
  const AudioClip mover = sound(30, 1);
  s.audio = {sound(0, 10), sound(10.5, 9.5), mover};
  store.load(s);
  ASSERT_TRUE(EditorOps::moveAudio(mover.id, 9, 0, store));
  EXPECT_DOUBLE_EQ(findAudio(store.state(), mover.id)->timelineStart, 20);
}

}  // namespace
