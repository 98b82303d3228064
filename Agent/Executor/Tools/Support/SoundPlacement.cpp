// The placement every tool that lays a sound or a clip on a free lane goes
// by (Support/SoundPlacement.h).

#include "Agent/Executor/Tools/Support/SoundPlacement.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsSeparateSound.h"
#include "Engine/Project/ProjectStore.h"

#include <algorithm>

namespace PlacementTools {

using ToolOutput::decimalText;
using ToolOutput::r3;

QList<EditorOps::Span> laneSpans(const ProjectState& state, qint64 lane) {
  QList<EditorOps::Span> spans;
  for (const AudioClip& a : state.audio)
    if (a.track == lane) spans.append({a.timelineStart, a.timelineEnd()});
  return spans;
}

AudioClip soundOf(const MediaAsset& a, double s, double d, double start, qint64 lane) {
  AudioClip sound;
  sound.name = a.name;
  sound.sourceURL = a.url;
  sound.sourceStart = s;
  sound.sourceDuration = d;
  sound.timelineStart = start;
  sound.track = lane;
  return sound;
}

qint64 trackInput(const QJsonObject& input, qint64 fallback) {
  return std::clamp<qint64>(ToolInput::integer(input, "track").value_or(fallback), 0, kLastTrack);
}

std::pair<double, double> sourceRange(const MediaAsset& a, const QJsonObject& input) {
  const double s = std::min(std::max(0.0, ToolInput::number(input, "sourceStartSec").value_or(0)),
                            std::max(0.0, a.duration - kShortestRange));
  const double d =
      std::min(std::max(kShortestRange,
                        ToolInput::number(input, "sourceDurationSec").value_or(a.duration - s)),
               a.duration - s);
  return {s, d};
}

int freeVideoTrack(int from, double start, double duration, const ProjectState& state) {
  for (int i = std::max(from, 0); i <= kLastTrack; ++i) {
    if (state.lockedVideoTracks.contains(i)) continue;
    bool busy = false;
    for (const VideoClip& c : state.clips)
      if (c.track == i && start + duration > c.timelineStart && start < c.timelineEnd()) {
        busy = true;
        break;
      }
    for (const MotionClip& m : state.motions) {
      if (busy) break;
      // timelineEnd counts a motion clip at least 0.2 s long.
      if (m.track == i && start + duration > m.timelineStart && start < m.timelineEnd())
        busy = true;
    }
    if (!busy) return i;
  }
  return int(kLastTrack);
}

PlacedSound placeSound(ProjectState& state, const MediaAsset& asset, const QJsonObject& input) {
  const auto [s, d] = sourceRange(asset, input);
  const qint64 first = trackInput(input, 0);
  const double at = std::max(
      0.0, ToolInput::number(input, "atSeconds").value_or(DocumentQueries::endOfTrack(state, 0)));
  const std::optional<int> lane = EditorOps::openAudioTrack(at, d, int(first), state);
  if (!lane) {
    PlacedSound refused;
    refused.error = QStringLiteral("No open audio lane for this sound: every lane from ") +
                    ToolOutput::audioTrackLabel(first) + QStringLiteral(" to ") +
                    ToolOutput::audioTrackLabel(kLastTrack) +
                    QStringLiteral(" is locked or holds sound between ") + decimalText(r3(at)) +
                    QStringLiteral("s and ") + decimalText(r3(at + d)) +
                    QStringLiteral("s. Nothing was placed.");
    return refused;
  }
  const double start = EditorOps::nearestFreeStart(at, d, laneSpans(state, *lane));
  const AudioClip sound = soundOf(asset, s, d, start, *lane);
  if (state.audioTrackCount <= *lane) state.audioTrackCount = *lane + 1;
  state.audio.append(sound);
  return {std::nullopt, sound.id, *lane, start};
}

std::optional<PlacedSound> placeGeneratedSound(
    const EditTools::Edit& edit, ProjectStore& store, const MediaAsset& asset,
    const QJsonObject& input, const std::function<void(ProjectState&, const QUuid&)>& finish) {
  PlacedSound placed;
  const auto change = [&](ProjectState& s) {
    placed = placeSound(s, asset, input);
    if (!placed.error) finish(s, placed.clipID);
  };
  if (edit.apply(store, change) == EditTools::Edit::Outcome::cancelled) return std::nullopt;
  return placed;
}

}  // namespace PlacementTools
