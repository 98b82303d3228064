#include "Engine/Subject/SubjectFootage.h"

namespace SubjectFootage {

QList<VideoClip> footageUnder(const ProjectState& state, const MotionClip& motion) {
  const double start = motion.timelineStart;
  const double end = motion.timelineEnd();  // at least 0.2 s long
  QList<VideoClip> under;
  for (const VideoClip& v : state.clips)
    if (v.track <= motion.track && v.timelineStart < end && start < v.timelineEnd())
      under.append(v);
  return under;
}

}  // namespace SubjectFootage
