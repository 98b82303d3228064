#pragma once
// Speech-safe cut points: moves a requested cut out of spoken words, using
// the transcript already cached for a media file. Times are seconds of the
// source file.
//
// This build has no transcript cache yet, so every file is a file without a
// cached transcript and `nearestSafeCut` answers nothing; callers then cut
// at the time they asked for.

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace SpeechGuard {

struct SafeCut {
  double time = 0;              // source seconds to cut at
  bool moved = false;           // more than 0.001 s from the requested time
  std::optional<QString> note;  // for the agent, when the move needs a re-check
  bool operator==(const SafeCut&) const = default;
};

// The nearest cut point outside spoken words within about `maxShift`
// seconds; nullopt when the file has no cached transcript. Main thread;
// never fails.
QCoro::Task<std::optional<SafeCut>> nearestSafeCut(double sourceTime, QUrl url, double maxShift);

}  // namespace SpeechGuard
