#include "Engine/Project/ProjectStore.h"
#include "ProjectFixtures.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>
#include <functional>
#include <limits>

using namespace ProjectFixtures;

namespace {

// The rule by its definition, one scan of the clips per transition.
QList<Transition> survivorsByDefinition(const ProjectState& s) {
  QList<Transition> kept;
  for (const Transition& t : s.transitions) {
    bool ends = false, starts = false;
    for (const VideoClip& c : s.clips) {
      if (c.track != t.track) continue;
      ends = ends || std::abs(c.timelineEnd() - t.time) < 0.02;
      starts = starts || std::abs(c.timelineStart - t.time) < 0.02;
    }
    if (ends && starts) kept.append(t);
  }
  return kept;
}

TEST(OrphanTransitions, KeepsExactlyTheTransitionsAtACut) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Case {
    const char* name;
    QList<VideoClip> clips;
    Transition transition;
    bool kept;
  };
  const std::vector<Case> cases{
      {"exact cut", {videoClip(0, 2), videoClip(2, 2)}, transition(0, 2), true},
      {"both edges just inside the tolerance",
       {videoClip(0, 2.0199), videoClip(1.9801, 2)},
       transition(0, 2),
       true},
      {"an edge at the tolerance", {videoClip(0, 2.02), videoClip(2, 2)}, transition(0, 2), false},
      {"cut on another track", {videoClip(0, 2, 1), videoClip(2, 2, 1)}, transition(0, 2), false},
      {"only an end", {videoClip(0, 2)}, transition(0, 2), false},
      {"only a start", {videoClip(2, 2)}, transition(0, 2), false},
      {"one clip shorter than the tolerance does both",
       {videoClip(2, 0.01)},
       transition(0, 2.005),
       true},
      {"far along the timeline",
       {videoClip(0, 1e12), videoClip(1e12, 1)},
       transition(0, 1e12),
       true},
      {"huge times", {videoClip(0, 1e300), videoClip(1e300, 1)}, transition(0, 1e300), true},
      {"infinite time", {videoClip(0, inf), videoClip(inf, 1)}, transition(0, inf), false},
      {"NaN time", {videoClip(0, 2), videoClip(2, 2)}, transition(0, nan), false},
      {"NaN clip start", {videoClip(nan, 2), videoClip(2, 2)}, transition(0, 2), false},
      {"negative times", {videoClip(-4, 2), videoClip(-2, 2)}, transition(0, -2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = c.clips;
    s.transitions = {c.transition};
    ASSERT_EQ(survivorsByDefinition(s).size() == 1, c.kept) << "case disagrees with the rule";
    pruneOrphanTransitions(s);
    EXPECT_EQ(s.transitions.size() == 1, c.kept);
  }
}

TEST(OrphanTransitions, AgreesWithTheDefinitionOnRandomTimelines) {
  QRandomGenerator random(7);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    ProjectState s;
    double t[3] = {0, 0, 0};
    for (int i = 0; i < 40; ++i) {
      const int track = random.bounded(3);
      // Mostly butted, sometimes overlapping or leaving a small gap.
      const double shift = random.bounded(4) == 0 ? random.generateDouble() * 0.06 - 0.03 : 0;
      const double length = 0.01 + random.generateDouble() * 2;
      s.clips.append(videoClip(t[track] + shift, length, track));
      t[track] += shift + length;
    }
    for (int i = 0; i < 30; ++i) {
      const VideoClip& c = s.clips.at(random.bounded(int(s.clips.size())));
      const double jitter = random.generateDouble() * 0.05 - 0.025;
      s.transitions.append(transition(random.bounded(4) == 0 ? (c.track + 1) % 3 : c.track,
                                      c.timelineEnd() + jitter));
    }
    const QList<Transition> expected = survivorsByDefinition(s);
    pruneOrphanTransitions(s);
    EXPECT_EQ(s.transitions, expected);
  }
}

// Every document a mutate publishes is free of orphans, however the
// document before it came to hold one, even when the change itself touches
// neither clips nor transitions.
TEST(OrphanTransitions, EveryMutatePublishesAPrunedDocument) {
  ProjectState withOrphan;
  withOrphan.clips = {videoClip(0, 2), videoClip(2, 2)};
  withOrphan.transitions = {transition(0, 2), transition(0, 3)};
  const auto rename = [](ProjectState& s) { s.name = QStringLiteral("renamed"); };
  struct Case {
    const char* name;
    std::function<void(ProjectStore&)> arrive;  // leaves an orphan in the store's document
  };
  const std::vector<Case> cases{
      {"loaded", [&](ProjectStore& st) { st.load(withOrphan); }},
      {"published directly", [&](ProjectStore& st) { st.setState(withOrphan); }},
      {"auditioned",
       [&](ProjectStore& st) {
         st.load(ProjectState{});
         st.auditionUpdate([&](ProjectState& s) { s = withOrphan; });
       }},
      {"undone back to a loaded document",
       [&](ProjectStore& st) {
         st.load(withOrphan);
         st.mutate(rename);
         st.undo();
       }},
      {"redone back to an auditioned document",
       [&](ProjectStore& st) {
         st.load(ProjectState{});
         st.mutate(rename);
         st.auditionUpdate([&](ProjectState& s) { s = withOrphan; });
         st.undo();
         st.redo();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectStore store;
    c.arrive(store);
    ASSERT_EQ(store.state().transitions.size(), 2);
    store.mutate(rename);
    ASSERT_EQ(store.state().transitions.size(), 1);
    EXPECT_EQ(store.state().transitions.at(0).time, 2);
    // Untouched clips and transitions of a pruned document stay shared.
    const ProjectState before = store.state();
    store.mutate(rename);
    EXPECT_TRUE(store.state().transitions.isSharedWith(before.transitions));
  }
}

// A mutate on a pruned document looks for orphans only near the clips the
// change rewrote or removed: what it publishes must still be exactly what a
// full prune of the changed document keeps, whichever clips the change
// rewrites, removes or adds, few or many.
TEST(OrphanTransitions, MutatesOfAPrunedDocumentPruneAsAFullPassWould) {
  using Change = std::function<void(ProjectState&, QRandomGenerator&)>;
  const auto anyClip = [](const ProjectState& s, QRandomGenerator& r) {
    return int(r.bounded(int(s.clips.size())));
  };
  // An id drawn from the case's generator, the same in both runs of a change.
  const auto newId = [](QRandomGenerator& r) {
    return QUuid(r.generate(), quint16(r.generate()), quint16(r.generate()), 1, 2, 3, 4, 5, 6, 7,
                 8);
  };
  struct Case {
    const char* name;
    Change change;
  };
  const std::vector<Case> cases{
      {"one clip moved",
       [&](ProjectState& s, QRandomGenerator& r) {
         s.clips[anyClip(s, r)].timelineStart += r.generateDouble() * 0.1 - 0.05;
       }},
      {"one clip shortened",
       [&](ProjectState& s, QRandomGenerator& r) { s.clips[anyClip(s, r)].sourceDuration *= 0.5; }},
      {"one clip rewritten unchanged",
       [&](ProjectState& s, QRandomGenerator& r) { s.clips[anyClip(s, r)].name += QString(); }},
      {"one clip removed",
       [&](ProjectState& s, QRandomGenerator& r) { s.clips.removeAt(anyClip(s, r)); }},
      {"first and last clips removed",
       [&](ProjectState& s, QRandomGenerator&) {
         s.clips.removeFirst();
         s.clips.removeLast();
       }},
      {"a clip inserted where one was",
       [&](ProjectState& s, QRandomGenerator& r) {
         const int i = anyClip(s, r);
         VideoClip c = s.clips.at(i);
         c.track = (c.track + 1) % 3;
         s.clips.removeAt(i);
         s.clips.insert(i, c);
       }},
      {"one clip moved to another track",
       [&](ProjectState& s, QRandomGenerator& r) {
         VideoClip& c = s.clips[anyClip(s, r)];
         c.track = (c.track + 1) % 3;
       }},
      {"every clip moved a little",
       [&](ProjectState& s, QRandomGenerator& r) {
         const double by = r.generateDouble() * 0.04;
         for (qsizetype i = 0; i < s.clips.size(); ++i) s.clips[i].timelineStart += by;
       }},
      {"copies appended and an earlier clip shortened",
       [&](ProjectState& s, QRandomGenerator& r) {
         const int i = anyClip(s, r);
         for (int k = 0; k < 3; ++k) {
           VideoClip copy = s.clips.at((i + k) % s.clips.size());
           copy.id = newId(r);
           copy.timelineStart += 0.3;
           s.clips.append(copy);
         }
         s.clips[i].sourceDuration *= 0.5;
       }},
      {"a new clip put in the middle",
       [&](ProjectState& s, QRandomGenerator& r) {
         const int i = anyClip(s, r);
         VideoClip c = s.clips.at(i);
         c.id = newId(r);
         s.clips.insert(i, c);
       }},
      {"three clips in a row removed",
       [&](ProjectState& s, QRandomGenerator& r) {
         const int i = std::min(anyClip(s, r), int(s.clips.size()) - 3);
         for (int k = 0; k < 3; ++k) s.clips.removeAt(i);
       }},
      {"two neighbours swapped",
       [&](ProjectState& s, QRandomGenerator& r) {
         const int i = std::min(anyClip(s, r), int(s.clips.size()) - 2);
         const VideoClip first = s.clips.at(i);
         s.clips.removeAt(i);
         s.clips.insert(i + 1, first);
       }},
      {"clips far apart moved",
       [&](ProjectState& s, QRandomGenerator&) {
         s.clips[1].timelineStart += 0.5;
         s.clips[s.clips.size() - 2].timelineStart += 0.5;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRandomGenerator random(21);
    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(round);
      ProjectState s;
      double t[3] = {0, 0, 0};
      for (int i = 0; i < 120; ++i) {
        const int track = random.bounded(3);
        const double length = 0.01 + random.generateDouble() * 2;
        s.clips.append(videoClip(t[track], length, track));
        t[track] += length;
      }
      for (int i = 0; i < 40; ++i) {
        const VideoClip& clip = s.clips.at(random.bounded(int(s.clips.size())));
        s.transitions.append(transition(clip.track, clip.timelineEnd()));
      }
      pruneOrphanTransitions(s);
      ProjectStore store;
      store.load(s);
      ProjectState expected = s;
      QRandomGenerator forExpected = random;
      c.change(expected, forExpected);
      store.mutate([&](ProjectState& d) { c.change(d, random); });
      ASSERT_EQ(store.state().clips, expected.clips);
      EXPECT_EQ(store.state().transitions, survivorsByDefinition(expected));
    }
  }
}

// A prune inside a mutate's change skips its search when the document
// differs from the last clean one by no clip edge near a transition: at
// every point of the change it must keep exactly what the definition keeps,
// whether an earlier prune of the same change cleaned the document or not,
// and the published document too.
TEST(OrphanTransitions, PrunesInsideAMutateKeepWhatTheDefinitionKeeps) {
  QRandomGenerator random(33);
  const auto anyClip = [&](const ProjectState& s) {
    return int(random.bounded(int(s.clips.size())));
  };
  using Step = std::function<void(ProjectState&)>;
  const std::vector<std::pair<const char*, Step>> steps{
      {"nothing", [](ProjectState&) {}},
      {"a clip moved a little",
       [&](ProjectState& s) { s.clips[anyClip(s)].timelineStart += 0.03; }},
      {"a clip shortened", [&](ProjectState& s) { s.clips[anyClip(s)].sourceDuration *= 0.5; }},
      {"a clip removed", [&](ProjectState& s) { s.clips.removeAt(anyClip(s)); }},
      {"a copy appended",
       [&](ProjectState& s) {
         VideoClip c = s.clips.at(anyClip(s));
         c.id = QUuid::createUuid();
         c.timelineStart += 0.5;
         s.clips.append(c);
       }},
      {"a transition moved",
       [&](ProjectState& s) {
         if (!s.transitions.isEmpty())
           s.transitions[random.bounded(int(s.transitions.size()))].time += 0.01;
       }},
      {"a transition added at a clip end",
       [&](ProjectState& s) {
         const VideoClip& c = s.clips.at(anyClip(s));
         s.transitions.append(transition(c.track, c.timelineEnd()));
       }},
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    ProjectState s;
    double t[3] = {0, 0, 0};
    for (int i = 0; i < 60; ++i) {
      const int track = random.bounded(3);
      // Times near the edges of the search's 0.04 s buckets now and then.
      const double length = random.bounded(3) == 0 ? 0.04 * (1 + random.bounded(20)) +
                                                         (random.generateDouble() - 0.5) * 0.041
                                                   : 0.01 + random.generateDouble() * 2;
      s.clips.append(videoClip(t[track], length, track));
      t[track] += length;
    }
    for (int i = 0; i < 20; ++i) {
      const VideoClip& clip = s.clips.at(random.bounded(int(s.clips.size())));
      s.transitions.append(transition(clip.track, clip.timelineEnd()));
    }
    ProjectStore store;
    // Half the rounds start from a document holding an orphan, which the
    // first prune (or the mutate's own) must remove.
    if (round % 2) s.transitions.append(transition(0, 1e6));
    store.load(s);
    const int first = random.bounded(int(steps.size()));
    const int second = random.bounded(int(steps.size()));
    const int third = random.bounded(int(steps.size()));
    QList<Transition> expectedMid;
    ProjectState expectedEnd;
    store.mutate([&](ProjectState& d) {
      SCOPED_TRACE(steps[size_t(first)].first);
      steps[size_t(first)].second(d);
      expectedMid = survivorsByDefinition(d);
      pruneOrphanTransitions(d);
      EXPECT_EQ(d.transitions, expectedMid);
      steps[size_t(second)].second(d);
      const QList<Transition> again = survivorsByDefinition(d);
      pruneOrphanTransitions(d);
      EXPECT_EQ(d.transitions, again);
      steps[size_t(third)].second(d);
      expectedEnd = d;
      expectedEnd.transitions = survivorsByDefinition(d);
    });
    EXPECT_EQ(store.state().clips, expectedEnd.clips);
    EXPECT_EQ(store.state().transitions, expectedEnd.transitions);
  }
}

}  // namespace
