#include "Engine/Edit/EditorOpsSnap.h"

#include <QHash>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace EditorOps {
namespace {

struct Tempo {
  double bpm = 0;
  double firstDownbeat = 0;  // source seconds
};

QHash<QUrl, Tempo> tempoTable(const QList<MediaAsset>& library) {
  QHash<QUrl, Tempo> table;
  for (const MediaAsset& asset : library) {
    if (!asset.bpm || !(*asset.bpm > 30) || table.contains(asset.url)) continue;
    table.insert(asset.url, {*asset.bpm, asset.firstDownbeatSec.value_or(0)});
  }
  return table;
}

// Bar lines of one clip's source span [sourceStart, sourceStart + duration),
// as timeline times. The first line at or after the in point is computed
// directly rather than stepped towards bar by bar, so neither a far-off in
// point nor a tiny bar stalls the caller; the count is bounded as well.
// Lines are placed by their offset from the in point, which keeps them
// apart even where the source times themselves are too large to tell
// neighbouring bars apart.
void appendBarLines(const AudioClip& clip, const Tempo& tempo, QList<double>& out) {
  const double bar = 240 / tempo.bpm;  // four beats, seconds
  const double in = clip.sourceStart;
  if (!(bar > 0) || !std::isfinite(bar) || !std::isfinite(tempo.firstDownbeat) ||
      !std::isfinite(in) || !std::isfinite(clip.sourceDuration))
    return;
  double steps = in > tempo.firstDownbeat ? std::ceil((in - tempo.firstDownbeat) / bar) : 0;
  // The division can round one bar off either way: settle on the first line
  // at or after the in point, so a line exactly on it is kept.
  if (steps > 0 && tempo.firstDownbeat + (steps - 1) * bar >= in)
    steps -= 1;
  else if (tempo.firstDownbeat + steps * bar < in)
    steps += 1;
  const double first = tempo.firstDownbeat + steps * bar;
  const double firstOffset = std::max(first - in, 0.0);
  for (int i = 0; i < kMaxBarLinesPerClip; ++i) {
    const double offset = firstOffset + i * bar;
    if (!(offset < clip.sourceDuration)) break;
    out.append(clip.timelineStart + offset);
  }
}

}  // namespace

QList<double> snapCandidates(const ProjectState& state, double playhead,
                             const QSet<QUuid>& excluding) {
  QList<double> out;
  out.reserve(2 + 2 * (state.clips.size() + state.audio.size() + state.motions.size()) +
              state.markers.size() + 2);
  out << 0 << playhead;
  for (const VideoClip& c : state.clips)
    if (!excluding.contains(c.id)) out << c.timelineStart << c.timelineEnd();
  for (const AudioClip& a : state.audio)
    if (!excluding.contains(a.id)) out << a.timelineStart << a.timelineEnd();
  for (const MotionClip& m : state.motions)
    if (!excluding.contains(m.id)) out << m.timelineStart << m.timelineEnd();
  for (const Marker& marker : state.markers) out << marker.time;
  if (state.inPoint) out << *state.inPoint;
  if (state.outPoint) out << *state.outPoint;

  const QHash<QUrl, Tempo> tempos = tempoTable(state.library);
  if (tempos.isEmpty()) return out;
  for (const AudioClip& a : state.audio) {
    if (excluding.contains(a.id)) continue;
    const auto it = tempos.constFind(a.sourceURL);
    if (it != tempos.cend()) appendBarLines(a, *it, out);
  }
  return out;
}

}  // namespace EditorOps
