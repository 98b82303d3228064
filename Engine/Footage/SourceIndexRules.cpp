#include "Engine/Footage/SourceIndexRules.h"

#include <algorithm>

namespace SourceIndexRules {

bool isCandidate(const MediaSources::File& file) {
  return !file.isImage() && !file.isAudioOnly() && !file.isPlaceholder;
}

bool isComplete(const std::optional<SourceStore::Record>& record, const SourceStore::Stamp& now,
                int frames) {
  if (!record || record->size != now.size || record->mtime != now.mtime) return false;
  const bool coarse = frames <= kCoarse;
  const qsizetype least = coarse ? kCoarse : kDense;
  const double finest = coarse ? 1.01 : 2.01;
  return record->times.empty() || qsizetype(record->times.size()) >= least ||
         record->interval <= finest;
}

int width(int processors, bool hurried, MachineState::Thermal thermal, bool lowPower) {
  if (thermal != MachineState::Thermal::nominal || lowPower) return 1;
  const int base = processors >= 12 ? 4 : std::max(1, processors / 3);
  return std::min(kMostWorkers, hurried ? 2 * base : base);
}

Pace pace(bool playing, double secondsSinceTouch, bool hurried, MachineState::Thermal thermal,
          bool lowPower) {
  const bool hot = thermal == MachineState::Thermal::critical ||
                   (thermal == MachineState::Thermal::serious && !hurried);
  if (hot || (lowPower && !hurried)) return Pace::held;
  if (playing || (!hurried && secondsSinceTouch < kTouchQuiet)) return Pace::busy;
  return Pace::go;
}

std::optional<QString> note(int frames, qsizetype queued, const QString& sourceName) {
  if (frames != kCoarse || queued < kNoteFiles) return std::nullopt;
  return QStringLiteral("looked through %1 clips on %2 — find_moments can search them now")
      .arg(queued)
      .arg(sourceName);
}

}  // namespace SourceIndexRules
