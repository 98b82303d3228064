#include "Agent/Executor/Tools/SoundAnalysisPort.h"

namespace SoundAnalysisPort {

Answers leastAnswers() {
  Answers a;
  a.safeCut = &SpeechGuard::nearestSafeCut;
  a.cachedWords = [](const QUrl&) -> std::optional<QList<Word>> { return std::nullopt; };
  a.transcribe = [](QUrl) -> QCoro::Task<std::optional<QList<Word>>> { co_return std::nullopt; };
  a.beatGrid = [](const QUrl&) -> std::optional<BeatGrid> { return std::nullopt; };
  return a;
}

Answers& answers() {
  static Answers current = leastAnswers();
  return current;
}

}  // namespace SoundAnalysisPort
