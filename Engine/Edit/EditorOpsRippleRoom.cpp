#include "Engine/Edit/EditorOpsRippleRoom.h"

#include "Engine/Model/ProjectState.h"

#include <cmath>

namespace EditorOps {

namespace {

constexpr double kAtOrAfter = 0.000001;  // an item starting at the old end counts as after it

// Pushes what follows `oldEnd` by `delta`, runs `trim` (returning the
// distance the end moved), then pulls what was pushed back by the shortfall.
template <typename Trim>
double withRoom(double oldEnd, double delta, ProjectState& state, Trim trim) {
  const double after = oldEnd - kAtOrAfter;
  const double pushed = ripple(after, delta, {}, state);
  const double applied = trim(state);
  if (pushed != 0 && applied != pushed) ripple(after + pushed, applied - pushed, {}, state);
  return applied;
}

}  // namespace

double rippleTrimMakingRoom(const QUuid& clipID, TrimEdge edge, double deltaSeconds,
                            std::optional<double> sourceLength, ProjectState& state) {
  const qsizetype i = state.clips.indexOfId(clipID);
  if (i < 0 || edge != TrimEdge::trailing || !(deltaSeconds > 0))
    return applyRippleTrim(clipID, edge, deltaSeconds, sourceLength, state);
  return withRoom(state.clips[i].timelineEnd(), deltaSeconds, state, [&](ProjectState& s) {
    return applyTrim(clipID, edge, deltaSeconds, sourceLength, s);
  });
}

double audioRippleTrim(const QUuid& itemID, TrimEdge edge, double deltaSeconds,
                       std::optional<double> sourceLength, ProjectState& state) {
  const qsizetype i = state.audio.indexOfId(itemID);
  if (i < 0 || !std::isfinite(deltaSeconds)) return 0;
  const double start = state.audio[i].timelineStart;
  const double oldEnd = state.audio[i].timelineEnd();
  if (edge == TrimEdge::trailing) {
    if (deltaSeconds > 0)
      return withRoom(oldEnd, deltaSeconds, state, [&](ProjectState& s) {
        return applyAudioTrim(itemID, edge, deltaSeconds, sourceLength, s);
      });
    const double a = applyAudioTrim(itemID, edge, deltaSeconds, sourceLength, state);
    ripple(oldEnd - kAtOrAfter, a, {}, state);
    return a;
  }
  // Leading: the head is cut in the source, the start stays, and what
  // follows closes up (or opens) by the length change.
  const double a = applyAudioTrim(itemID, edge, deltaSeconds, sourceLength, state);
  state.audio[state.audio.indexOfId(itemID)].timelineStart = start;
  ripple(oldEnd - kAtOrAfter, -a, {}, state);
  return 0;
}

}  // namespace EditorOps
