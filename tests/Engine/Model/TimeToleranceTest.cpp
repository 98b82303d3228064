// The one "these two meet at a cut" test, and the edit, the export's
// dissolve, the preview's dissolve and the orphan check agreeing at its
// boundary.

#include "Engine/Composition/TransitionLayers.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/Model/TimeTolerance.h"
#include "Engine/Playback/PreviewTimeline.h"
#include "Engine/Project/OrphanTransitions.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace EditFixtures;

TEST(TimeTolerance, MeetAtCutIsStrictlyCloserThanTheTolerance) {
  struct Case {
    const char* name;
    double a, b;
    bool meet;
  } cases[] = {
      {"the same time", 5, 5, true},
      {"just inside, either order", 0.0199, 0, true},
      {"just inside, reversed", 0, 0.0199, true},
      {"exactly the tolerance apart", 0.04, 0.02, false},
      {"exactly the tolerance apart, reversed", 0, 0.02, false},
      {"far apart", 1, 2, false},
      {"NaN", std::nan(""), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TimeTolerance::meetAtCut(c.a, c.b), c.meet);
  }
}

// A clip [0, 0.02) and the next one starting at `next`; the transition sits
// at 0.02. 0.04 - 0.02 is exactly the tolerance in binary.
TEST(TimeTolerance, EditExportPreviewAndOrphanCheckAgreeAtTheBoundary) {
  struct Case {
    const char* name;
    double next;
    bool cut;
  } cases[] = {
      {"just inside", 0.0399, true},
      {"exactly the tolerance apart", 0.04, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoClip out = video(0, 0.02);
    const VideoClip in = video(c.next, 2);

    ProjectStore store;
    ProjectState s;
    s.clips = {out, in};
    store.load(s);
    EXPECT_EQ(EditorOps::addTransition(out.id, 1, store), c.cut);

    Transition t;
    t.time = 0.02;
    t.duration = 1;
    s.transitions = {t};
    EXPECT_TRUE(CompositionBuilder::endsAtCut(out, t));
    EXPECT_EQ(CompositionBuilder::startsAtCut(in, t), c.cut);
    EXPECT_EQ(hasOrphanTransition(s), !c.cut);
    const PreviewTimeline preview = PreviewTimeline::make(s);
    const bool dissolves =
        std::any_of(preview.layers.begin(), preview.layers.end(),
                    [](const PreviewTimeline::Layer& l) { return l.key.role != 0; });
    EXPECT_EQ(dissolves, c.cut);
  }
}

}  // namespace
