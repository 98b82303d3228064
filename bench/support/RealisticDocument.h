#pragma once
// A realistic large document for benchmarks: of `items` items, 60 % video
// clips end to end on video tracks 0...3 (every other one linked to a sound
// on the audio track of the same number; those sounds are the 30 % audio),
// 10 % motion clips on video tracks 4 and 5, every third video clip graded,
// every fifth video clip and every fourth sound with a gain envelope, a
// transition at every tenth cut of each video track, a one-second gap on
// tracks 0...3 after every 50th clip of the track, and 100 markers.
// The same `items` always gives the same layout (ids differ between calls).

#include "Engine/Model/ProjectState.h"

namespace RealisticDocument {

inline constexpr double kClipSeconds = 2.0;  // every video clip and sound
inline constexpr double kMotionSeconds = 4.0;

ProjectState make(int items);

// Times and ids an operation can aim at in a document from make().
struct Targets {
  QUuid middleClip;        // a linked video clip on track 2, mid-document
  QUuid middleUnlinked;    // an unlinked video clip on track 1
  QUuid middleSound;       // the linked sound of middleClip
  QUuid middleMotion;      // a motion clip, mid-document
  QUuid middleTransition;  // a transition, mid-document
  double middleTime = 0;   // inside middleClip, 0.7 s after its start
  double documentEnd = 0;  // the latest end of any item
  double middleGap = 0;    // inside a gap of every track 0...3
};
Targets targetsIn(const ProjectState& document);

}  // namespace RealisticDocument
