// The motion clip edits of StoreEdits: "create_motion_clip" and
// "update_motion_clip".

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"

#include <algorithm>
#include <limits>

namespace StoreEdits {

namespace {

const QString kPromptJoin = QStringLiteral(" \u2192 ");

// The start of the first other item on the clip's track that the clip
// would run into with `length` seconds instead of its own; none when the
// new length fits (or is not longer).
std::optional<double> nextItemRunInto(const ProjectState& s, const MotionClip& clip,
                                      double length) {
  const double oldEnd = clip.timelineEnd();
  const double newEnd = clip.timelineStart + length;
  if (!(newEnd > oldEnd)) return std::nullopt;
  double next = std::numeric_limits<double>::infinity();
  // Items the old span overlapped already are left out: they are no new
  // overlap of this edit.
  for (const DocumentQueries::Span& span : DocumentQueries::occupiedSpans(s, clip.track, clip.id))
    if (span.start >= oldEnd && span.start < newEnd) next = std::min(next, span.start);
  if (next == std::numeric_limits<double>::infinity()) return std::nullopt;
  return next;
}

QString noRoomError(const MotionClip& clip, double length, double next) {
  const QString room = ToolOutput::decimalText(ToolOutput::r3(next - clip.timelineStart));
  return QStringLiteral("The new document runs ") +
         ToolOutput::decimalText(ToolOutput::r3(length)) + QStringLiteral(" s, but only ") + room +
         QStringLiteral(" s are free on ") + ToolOutput::videoTrackLabel(clip.track) +
         QStringLiteral(" before the next item — make durationSeconds at most ") + room +
         QStringLiteral(", or move the clip first (nothing was written)");
}

}  // namespace

bool createMotionClip(const EditTools::Edit& edit, ProjectStore& store, const MotionClip& clip) {
  return edit.commit(store, [&clip](ProjectState& s) {
    if (clip.track >= s.videoTrackCount) s.videoTrackCount = clip.track + 1;
    s.motions.append(clip);
  });
}

MotionUpdate updateMotionClip(const EditTools::Edit& edit, ProjectStore& store,
                              const QString& clipID, const MotionSpec& spec,
                              const QJsonObject& input) {
  MotionUpdate update;
  edit.apply(store, [&](ProjectState& s) {
    const int i = EditTools::motionIndexByText(s, clipID);
    if (i < 0) return;
    update.found = true;
    const MotionClip& stored = s.motions.at(i);
    if (DocumentQueries::isItemLocked(s, stored.id)) {
      update.error = QStringLiteral("That clip's track is locked");
      return;
    }
    MotionClip clip = stored;
    clip.spec = spec;
    if (const auto next = nextItemRunInto(s, stored, clip.duration())) {
      update.error = noRoomError(stored, clip.duration(), *next);
      return;
    }
    if (const auto name = ToolInput::text(input, QStringLiteral("name"))) clip.name = *name;
    if (const auto prompt = ToolInput::text(input, QStringLiteral("prompt"));
        prompt && !prompt->isEmpty())
      clip.prompt = clip.prompt.isEmpty() ? *prompt : clip.prompt + kPromptJoin + *prompt;
    s.motions[i] = clip;
  });
  return update;
}

}  // namespace StoreEdits
