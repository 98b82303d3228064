#include "Engine/Footage/FootageSearch.h"

#include "Platform/Text/Characters.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace FootageSearch {

namespace {

bool isWordCharacter(char32_t c) {
  return QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_NonSpacing ||
         QChar::category(c) == QChar::Mark_SpacingCombining ||
         QChar::category(c) == QChar::Mark_Enclosing;
}

QSet<QString> termSet(const QString& text) {
  const QStringList terms = tokenize(text);
  return QSet<QString>(terms.begin(), terms.end());
}

double round3(double x) { return std::round(x * 1000) / 1000; }

}  // namespace

const QSet<QString>& stopwords() {
  static const QSet<QString> words{
      "the",   "a",     "an",      "and",    "or",      "of",    "to",      "in",        "on",
      "at",    "is",    "it",      "for",    "with",    "that",  "this",    "as",        "be",
      "by",    "are",   "was",     "were",   "from",    "but",   "not",     "so",        "if",
      "we",    "i",     "you",     "he",     "she",     "they",  "me",      "my",        "our",
      "your",  "their", "its",     "what",   "when",    "where", "who",     "how",       "do",
      "does",  "did",   "have",    "has",    "had",     "just",  "like",    "about",     "into",
      "out",   "up",    "down",    "over",   "then",    "than",  "there",   "here",      "some",
      "any",   "all",   "can",     "will",   "would",   "could", "should",  "find",      "show",
      "clip",  "clips", "footage", "moment", "moments", "part",  "someone", "something", "shot",
      "shots", "scene", "video"};
  return words;
}

QStringList tokenize(const QString& text) {
  QStringList terms;
  const QList<uint> points = text.toLower().toUcs4();
  QList<uint> piece;
  const auto close = [&] {
    if (piece.isEmpty()) return;
    const QString word =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(piece.constData()), piece.size());
    piece.clear();
    if (Characters::count(word) < 2 || stopwords().contains(word)) return;
    terms << stem(word);
  };
  for (uint c : points) {
    if (isWordCharacter(c))
      piece << c;
    else
      close();
  }
  close();
  return terms;
}

QString stem(const QString& word) {
  static const QStringList kSuffixes{"ing", "ed", "es", "s", "ly"};
  for (const QString& suffix : kSuffixes) {
    if (!word.endsWith(suffix)) continue;
    const QString rest = word.left(word.size() - suffix.size());
    const qsizetype characters = Characters::count(rest);
    if (characters < 3) continue;
    if (characters >= 4) {
      // The last two characters, each one user-perceived character.
      const QString tail = rest.mid(Characters::first(rest, characters - 2).size());
      const QString before = Characters::first(tail, 1);
      const QString last = tail.mid(before.size());
      static const QSet<QString> kKeep{"l", "s", "z", "a", "e", "i", "o", "u"};
      if (before == last && !kKeep.contains(last)) return rest.left(rest.size() - last.size());
    }
    return rest;
  }
  return word;
}

QList<Segment> transcriptSegments(const QList<TimedWord>& words) {
  QList<Segment> out;
  bool open = false;
  double start = 0;
  double end = 0;
  QStringList texts;
  const auto close = [&] {
    out << Segment{texts.join(QLatin1Char(' ')), start, end, QStringLiteral("transcript"), 1.0};
    texts.clear();
    open = false;
  };
  for (const TimedWord& w : words) {
    if (!open) {
      open = true;
      start = w.start;
    }
    texts << w.text;
    end = w.end;
    const QChar last = w.text.isEmpty() ? QChar() : w.text.back();
    const bool sentenceEnds = last == u'.' || last == u'!' || last == u'?' || last == u'\u2026';
    if (sentenceEnds || end - start > 12) close();
  }
  if (open) close();
  return out;
}

QList<Hit> search(const QString& query, const QList<Document>& documents, int limit, int perMedia) {
  const QSet<QString> queryTerms = termSet(query);
  if (queryTerms.isEmpty()) return {};

  struct Candidate {
    const Document* document;
    const Segment* segment;
    QSet<QString> terms;
  };
  QList<Candidate> candidates;
  for (const Document& d : documents)
    for (const Segment& s : d.segments) candidates.append({&d, &s, termSet(s.text)});
  if (candidates.isEmpty()) return {};

  const double n = double(candidates.size());
  QHash<QString, double> idf;
  double total = 0;
  for (const QString& term : queryTerms) {
    qsizetype df = 0;
    for (const Candidate& c : candidates) df += c.terms.contains(term) ? 1 : 0;
    const double weight = std::log(n / double(df + 1) + 1);
    idf.insert(term, weight);
    total += weight;
  }
  if (!(total > 0)) return {};

  const QString phrase = query.toLower().trimmed();
  const bool phraseCounts = Characters::count(phrase) > 5;
  QList<Hit> hits;
  for (const Candidate& c : candidates) {
    double held = 0;
    bool any = false;
    for (const QString& term : queryTerms)
      if (c.terms.contains(term)) {
        held += idf.value(term);
        any = true;
      }
    if (!any) continue;
    double coverage = held / total;
    if (phraseCounts && c.segment->text.toLower().contains(phrase))
      coverage = std::min(coverage + 0.25, 1.0);
    const QString& kind = c.segment->kind;
    if (kind == u"summary" || kind == u"keywords" || kind == u"content") coverage *= 0.85;
    hits.append({c.document->mediaId, c.document->name, c.segment->start, c.segment->end,
                 Characters::first(c.segment->text, 240), kind,
                 round3(std::min(c.segment->weight * coverage, 1.0))});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.start < b.start;
  });

  QList<Hit> taken;
  QHash<QString, int> perFile;
  for (const Hit& h : hits) {
    int& count = perFile[h.mediaId];
    if (count >= perMedia) continue;
    ++count;
    taken << h;
    if (taken.size() >= limit) break;
  }
  return taken;
}

}  // namespace FootageSearch
