#include "Engine/Speech/SpeechMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SpeechMap {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kTrailingReach = 2.0;
constexpr double kMidpointWidth = 0.6;
constexpr double kMoved = 0.001;

using TranscriptText::closesSentence;

struct Window {
  double lo = 0;
  double hi = 0;
};

Window windowOf(const Gap& g, double t) {
  const double end = std::isinf(g.end) ? std::max(t, g.start) + kTrailingReach : g.end;
  return Window{g.start + kWordMargin, end - kWordMargin};
}

}  // namespace

QString tooFarNote(double distance) {
  return QStringLiteral(
             "Cut was inside a word; nearest speech gap is %1s away, farther than the cut may "
             "move, so the cut stayed where asked — re-check this edge")
      .arg(distance, 0, 'f', 2);
}

std::optional<Entry> build(const Transcript& transcript) {
  if (transcript.words.isEmpty()) return std::nullopt;
  Entry e;
  e.words = transcript.words;
  std::stable_sort(
      e.words.begin(), e.words.end(),
      [](const TranscriptWord& a, const TranscriptWord& b) { return a.start < b.start; });
  if (e.words.first().start >= kShortestGap) e.gaps.append(Gap{0, e.words.first().start});
  for (qsizetype i = 1; i < e.words.size(); ++i) {
    const TranscriptWord& prev = e.words[i - 1];
    const TranscriptWord& next = e.words[i];
    if (next.start - prev.end >= kShortestGap) e.gaps.append(Gap{prev.end, next.start});
  }
  e.gaps.append(Gap{e.words.last().end, kInfinity});

  QString text;
  double opened = 0;
  for (const TranscriptWord& w : e.words) {
    const bool opens = text.isEmpty();
    if (!text.isEmpty()) text += u' ';
    text += w.text;
    if (opens) opened = w.start;
    if (closesSentence(w.text)) {
      e.sentences.append(Sentence{text, opened, w.end});
      text.clear();
    }
  }
  if (!text.isEmpty()) e.sentences.append(Sentence{text, opened, e.words.last().end});
  return e;
}

bool isMidWord(const Entry& entry, double t) {
  return std::any_of(entry.words.cbegin(), entry.words.cend(), [t](const TranscriptWord& w) {
    return w.start + kWordMargin < t && t < w.end - kWordMargin;
  });
}

SpeechGuard::SafeCut nearestGapMidpoint(const Entry& entry, double t, double maxShift) {
  return decide(entry, t, maxShift).cut;
}

Decision decide(const Entry& entry, double t, double maxShift) {
  using SpeechGuard::SafeCut;
  for (const Gap& g : entry.gaps) {
    const Window w = windowOf(g, t);
    if (w.lo <= w.hi && w.lo <= t && t <= w.hi) return {SafeCut{t, false, std::nullopt}};
  }
  std::optional<double> best;
  double bestDistance = 0;
  for (const Gap& g : entry.gaps) {
    const Window w = windowOf(g, t);
    if (w.lo > w.hi) continue;
    const double candidate =
        w.hi - w.lo <= kMidpointWidth ? (w.lo + w.hi) / 2 : std::min(w.hi, std::max(t, w.lo));
    const double distance = std::abs(candidate - t);
    if (!best || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  if (!best)
    return {SafeCut{t, false,
                    QStringLiteral("No speech gap found near this time; cut left unchanged")}};
  if (bestDistance > maxShift) return {SafeCut{t, false, tooFarNote(bestDistance)}, true};
  return {SafeCut{*best, bestDistance > kMoved, std::nullopt}};
}

bool refinable(const Entry& entry, const Decision& decision) {
  if (decision.tooFar) return false;
  const double t = decision.cut.time;
  const auto holder = std::find_if(entry.gaps.cbegin(), entry.gaps.cend(),
                                   [&](const Gap& g) { return g.start <= t && t <= g.end; });
  return holder != entry.gaps.cend() && !std::isinf(holder->end);
}

SpeechGuard::SafeCut refine(const Entry& entry, const Decision& decision, double requested,
                            const QList<float>& peaks) {
  const SpeechGuard::SafeCut& cut = decision.cut;
  // A cut kept where asked because the gap was too far stays there.
  if (peaks.isEmpty() || decision.tooFar) return cut;
  const auto holder = std::find_if(entry.gaps.cbegin(), entry.gaps.cend(), [&](const Gap& g) {
    return g.start <= cut.time && cut.time <= g.end;
  });
  if (holder == entry.gaps.cend() || std::isinf(holder->end)) return cut;
  // The bounds are clamped to the bins while still doubles: a gap edge far
  // past the peaks (or not a number) cannot be cast to an index.
  const qsizetype count = peaks.size();
  const double first = (holder->start + kRefineMargin) * 100;
  const double last = (holder->end - kRefineMargin) * 100;
  const qsizetype lo = first >= double(count) ? count : first > 0 ? qsizetype(first) : 0;
  const qsizetype hi = last >= double(count - 1) ? count - 1 : last > -1 ? qsizetype(last) : -1;
  if (hi < lo) return cut;
  qsizetype quietest = lo;
  for (qsizetype i = lo + 1; i <= hi; ++i)
    if (peaks[i] < peaks[quietest]) quietest = i;
  const double time = double(quietest) / 100;
  return SpeechGuard::SafeCut{time, std::abs(time - requested) > kMoved, cut.note};
}

}  // namespace SpeechMap
