#pragma once
// Speech-safe cut points: moves a requested cut out of spoken words, using
// the transcript already cached for a media file (see SpeechGuard.h and
// SpeechMap.h for the rules). Times are seconds of the source file.

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace SpeechGuard {

struct SafeCut {
  double time = 0;              // source seconds to cut at
  bool moved = false;           // more than 0.001 s from the requested time
  std::optional<QString> note;  // for the agent, when the edge needs a re-check
  bool operator==(const SafeCut&) const = default;
};

// The nearest cut point outside spoken words within `maxShift` seconds,
// settled on the quietest 10 ms of its gap by the file's waveform peaks;
// nullopt when the file has no cached transcript. A gap farther than
// `maxShift` is not taken: the time comes back unchanged with a note that
// gives the distance. Main thread; never fails.
QCoro::Task<std::optional<SafeCut>> nearestSafeCut(double sourceTime, QUrl url, double maxShift);

}  // namespace SpeechGuard
