#include "UI/Inspector/MotionDuration.h"

#include "Engine/Project/ProjectStore.h"

namespace MotionDuration {

void set(ProjectStore& store, const QUuid& motionID, double seconds) {
  ProjectState s = store.state();
  for (int i = 0; i < s.motions.size(); ++i)
    if (s.motions.at(i).id == motionID) {
      s.motions[i].spec.durationSeconds = seconds;
      break;
    }
  store.setState(s);
}

QorSliderBinding binding(ProjectStore& store, const QUuid& motionID, double fallback) {
  return QorSliderBinding::overStore(
      store,
      [&store, motionID, fallback] {
        for (const MotionClip& m : store.state().motions)
          if (m.id == motionID) return m.spec.durationSeconds;
        return fallback;
      },
      [&store, motionID](double v) { set(store, motionID, v); });
}

}  // namespace MotionDuration
