#include "Engine/StyleReference/SpeechMeasure.h"

#include "Engine/Sound/Decimals.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace StyleReference {

Speech speechFrom(const QList<TranscriptWord>& words, double duration) {
  Speech speech;
  speech.wordCount = words.size();

  double talking = 0;
  std::optional<double> runStart;
  double runEnd = 0;
  for (const TranscriptWord& w : words) {
    if (runStart && w.start - runEnd > kSpeechRunGap) {
      talking += runEnd - *runStart;
      runStart.reset();
    }
    if (!runStart) runStart = w.start;
    runEnd = std::max(runEnd, w.end);
  }
  if (runStart) talking += runEnd - *runStart;
  speech.wordsPerMinute =
      talking > 0.5 ? Decimals::round(double(words.size()) / (talking / 60.0), 1) : 0;
  speech.speechCoverage = duration > 0 ? Decimals::round(std::min(1.0, talking / duration), 2) : 0;

  // The open line.
  QStringList lineWords;
  std::optional<double> lineStart;
  double lineEnd = 0;
  const auto flush = [&] {
    if (!lineStart) return;
    if (!lineWords.isEmpty() && speech.sentences.size() < kMostSentences) {
      Speech::Line line;
      line.text = lineWords.join(u' ').left(kSentenceCharacters);
      line.start = Decimals::round(*lineStart, 2);
      line.end = Decimals::round(lineEnd, 2);
      speech.sentences.append(line);
    }
    lineWords.clear();
    lineStart.reset();
  };
  double previousEnd = 0;
  bool first = true;
  for (const TranscriptWord& w : words) {
    if (!first && w.start - previousEnd > kSpeechRunGap) flush();
    first = false;
    previousEnd = std::max(previousEnd, w.end);
    const QString text = TranscriptText::trimBlanks(w.text);
    if (!lineStart) lineStart = w.start;
    lineEnd = w.end;
    if (!text.isEmpty()) lineWords.append(text);
    if (TranscriptText::closesSentence(text)) flush();
  }
  flush();

  if (!speech.sentences.isEmpty()) {
    speech.hookText = speech.sentences.first().text;
    speech.hookSeconds =
        Decimals::round(speech.sentences.first().end - speech.sentences.first().start, 2);
  }
  return speech;
}

}  // namespace StyleReference
