#pragma once
// The footage a motion clip placed behind the subject stands in front of:
// the one rule the text inspector, the agent's text tools and the matte
// cache's project scan share. A pure function of the document passed in.

#include "Engine/Model/ProjectState.h"

#include <QList>

namespace SubjectFootage {

// The video clips under `motion` on the timeline, in document order: on its
// track or below, overlapping its span strictly on both sides (a clip that
// ends where the motion clip starts is not under it). The motion clip lasts
// at least 0.2 s; a video clip lasts its source duration at its play rate.
QList<VideoClip> footageUnder(const ProjectState& state, const MotionClip& motion);

}  // namespace SubjectFootage
