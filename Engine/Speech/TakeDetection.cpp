#include "Engine/Speech/TakeDetection.h"

#include "Engine/Speech/SpeechGuard.h"
#include "Engine/Speech/Transcription.h"

#include <algorithm>
#include <cmath>

namespace TakeDetection {

namespace {

constexpr int kFewestTokens = 4;
constexpr double kWordSlack = 0.01;
constexpr double kLongPause = 0.5;

struct Candidate {
  QString text;
  double start = 0;
  double end = 0;
  QSet<QString> tokens;
};

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

QString trimToWord(const QString& s) {
  qsizetype from = 0;
  qsizetype to = s.size();
  while (from < to && !isWordChar(s.at(from))) ++from;
  while (to > from && !isWordChar(s.at(to - 1))) --to;
  return s.mid(from, to - from);
}

double similarityOf(const QSet<QString>& a, const QSet<QString>& b) {
  if (a.isEmpty() || b.isEmpty()) return 0;
  qsizetype common = 0;
  for (const QString& t : a) common += b.contains(t) ? 1 : 0;
  const qsizetype all = a.size() + b.size() - common;
  return double(common) / double(all);
}

Take takeOf(const Candidate& c, const QList<TranscriptWord>& words) {
  Take t;
  t.text = c.text;
  t.start = c.start;
  t.end = c.end;
  const TranscriptWord* previous = nullptr;
  for (const TranscriptWord& w : words) {
    if (!(w.start >= c.start - kWordSlack && w.end <= c.end + kWordSlack)) continue;
    if (fillers().contains(trimToWord(w.text.toLower()))) ++t.fillers;
    if (previous && w.start - previous->end > kLongPause) ++t.internalPauses;
    previous = &w;
  }
  t.endsCleanly = TranscriptText::closesSentence(c.text);
  return t;
}

void score(Group& g) {
  QList<double> durations;
  for (const Take& t : g.takes) durations.append(t.end - t.start);
  std::sort(durations.begin(), durations.end());
  const double typical = durations.at(durations.size() / 2);
  qsizetype best = 0;
  for (qsizetype i = 0; i < g.takes.size(); ++i) {
    Take& t = g.takes[i];
    const double d = t.end - t.start;
    const double drift = std::min(3.0, 2 * std::abs(d - typical) / std::max(0.5, typical));
    const double completeness = t.endsCleanly ? 1.5 : -2.0;
    const double raw =
        0.05 * double(i) + (10 - 2 * t.fillers - t.internalPauses + completeness - drift);
    t.score = std::round(raw * 100) / 100;
    if (t.score > g.takes[best].score) best = i;
  }
  g.takes[best].recommended = true;
}

}  // namespace

const QSet<QString>& fillers() {
  static const QSet<QString> set{"um",   "umm", "ummm", "uh",  "uhh",
                                 "uhhh", "uhm", "er",   "erm", "hmm"};
  return set;
}

QSet<QString> tokens(const QString& sentence) {
  QSet<QString> out;
  const QString lower = sentence.toLower();
  QString piece;
  const auto close = [&] {
    if (piece.size() > 1 && !fillers().contains(piece)) out.insert(piece);
    piece.clear();
  };
  for (QChar c : lower) {
    if (isWordChar(c))
      piece += c;
    else
      close();
  }
  close();
  return out;
}

QList<Group> groups(const Transcript& transcript, const SpeechMap::Entry& map, double similarity,
                    double neighborhood) {
  QList<Candidate> candidates;
  for (const SpeechMap::Sentence& s : map.sentences) {
    QSet<QString> set = tokens(s.text);
    if (set.size() >= kFewestTokens) candidates.append(Candidate{s.text, s.start, s.end, set});
  }
  QList<Group> out;
  if (candidates.size() < 2) return out;
  QList<bool> taken(candidates.size(), false);
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    if (taken[i]) continue;
    taken[i] = true;
    const Candidate& seed = candidates[i];
    QList<qsizetype> members{i};
    for (qsizetype j = i + 1; j < candidates.size(); ++j) {
      if (taken[j]) continue;
      if (candidates[j].start > seed.end + neighborhood) break;
      if (similarityOf(seed.tokens, candidates[j].tokens) >= similarity) {
        members.append(j);
        taken[j] = true;
      }
    }
    if (members.size() < 2) continue;
    Group g;
    for (qsizetype k : members) g.takes.append(takeOf(candidates[k], transcript.words));
    std::stable_sort(g.takes.begin(), g.takes.end(),
                     [](const Take& a, const Take& b) { return a.start < b.start; });
    score(g);
    out.append(g);
  }
  return out;
}

QList<Group> groups(const QUrl& url, double similarity, double neighborhood) {
  const std::optional<Transcript> transcript = Transcription::cached(url);
  if (!transcript) return {};
  const std::optional<SpeechMap::Entry> map = SpeechGuard::entry(url);
  if (!map) return {};
  return groups(*transcript, *map, similarity, neighborhood);
}

}  // namespace TakeDetection
