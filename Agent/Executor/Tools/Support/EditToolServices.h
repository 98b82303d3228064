#pragma once
// What the editing tools ask of the caches other subsystems keep: the
// footage notes of a media file, speech-safe cut points and waveform peaks.
// The defaults ask those subsystems: the speech guard over the transcript
// cache, the waveform cache, and the footage notes. The record travels in
// the call's ToolServices (`editCaches`), where a test puts its own answers.
//
// Main thread only.

#include "Engine/Speech/SpeechSafeCut.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

namespace EditToolServices {

// What a readable notes file of a media file says about the library page.
struct FootageNote {
  // Present when the notes carry the footage-intelligence record.
  std::optional<qint64> editingPriority;
};

struct Services {
  // nullopt: the file has no notes that can be read and decoded.
  std::function<std::optional<FootageNote>(const QUrl& media)> footageNote;
  // SpeechGuard::nearestSafeCut: source seconds in and out.
  std::function<QCoro::Task<std::optional<SpeechGuard::SafeCut>>(double sourceTime, QUrl media,
                                                                 double maxShift)>
      safeCut;
  // WaveformCache::peaks: 100 values per source second; nullopt without sound.
  std::function<QCoro::Task<std::optional<QList<float>>>(QUrl media)> peaks;
};

// What the subsystems answer (see above).
Services defaultServices();

}  // namespace EditToolServices
