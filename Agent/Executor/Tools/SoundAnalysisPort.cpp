#include "Agent/Executor/Tools/SoundAnalysisPort.h"

#include "Engine/Sound/BeatGrid.h"

namespace SoundAnalysisPort {

Answers leastAnswers() {
  Answers a;
  a.safeCut = &SpeechGuard::nearestSafeCut;
  a.cachedWords = [](const QUrl&) -> std::optional<QList<Word>> { return std::nullopt; };
  a.transcribe = [](QUrl) -> QCoro::Task<std::optional<QList<Word>>> { co_return std::nullopt; };
  a.beatGrid = [](const QUrl& url) -> std::optional<BeatGrid> {
    const ::BeatGrid::Result r = ::BeatGrid::analyzeCached(url);
    if (!r.ok()) return std::nullopt;
    return BeatGrid{r.analysis->bpm, r.analysis->firstDownbeatSec};
  };
  return a;
}

Answers& answers() {
  static Answers current = leastAnswers();
  return current;
}

}  // namespace SoundAnalysisPort
