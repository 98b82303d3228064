#include "Agent/Executor/Tools/Support/SoundAnalysisPort.h"

#include "Agent/Executor/ToolServices.h"
#include "Engine/Sound/BeatGrid.h"
#include "Engine/Speech/Transcription.h"

#include <exception>

namespace SoundAnalysisPort {

namespace {

QList<Word> wordsOf(const Transcript& t) {
  QList<Word> out;
  out.reserve(t.words.size());
  for (const TranscriptWord& w : t.words) out.append(Word{w.start, w.end});
  return out;
}

QCoro::Task<std::optional<QList<Word>>> transcribeWords(QUrl url) {
  QCoro::Task<Result<Transcript>> asking = Transcription::transcribed(url);
  const Result<Transcript> t = co_await std::move(asking);
  // The reason (which may quote the service's reply) is not logged.
  if (!t) co_return std::nullopt;
  co_return wordsOf(*t);
}

}  // namespace

Answers leastAnswers() {
  Answers a;
  a.safeCut = &SpeechGuard::nearestSafeCut;
  a.cachedWords = [](const QUrl& url) -> std::optional<QList<Word>> {
    const std::optional<Transcript> t = Transcription::cached(url);
    if (!t) return std::nullopt;
    return wordsOf(*t);
  };
  a.transcribe = &transcribeWords;
  a.beatGrid = [](const QUrl& url) -> BeatReading {
    const ::BeatGrid::Result r = ::BeatGrid::analyzeCached(url);
    if (!r.ok()) return BeatReading(std::nullopt, r.error.text);
    const ::BeatGrid::Analysis& g = *r.analysis;
    return BeatReading(BeatGrid{g.bpm, g.firstDownbeatSec, g.beatSec, g.barSec, g.durationSec});
  };
  return a;
}

const Answers& of(const ToolContext& context) {
  static const Answers least = leastAnswers();
  const std::shared_ptr<const Answers>& set = ToolServices::of(context).soundAnalysis;
  return set ? *set : least;
}

}  // namespace SoundAnalysisPort
