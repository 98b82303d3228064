#include "Engine/Footage/FootageSearch.h"

#include "Platform/Text/Characters.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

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
  out.reserve(words.size() / 8 + 1);
  const qsizetype n = words.size();
  qsizetype from = 0;
  while (from < n) {
    // The segment's words: up to a sentence's end or past 12 seconds.
    const double start = words.at(from).start;
    qsizetype to = from;
    qsizetype length = 0;
    for (;;) {
      const TimedWord& w = words.at(to);
      length += w.text.size() + (to > from ? 1 : 0);
      ++to;
      const QChar last = w.text.isEmpty() ? QChar() : w.text.back();
      const bool sentenceEnds = last == u'.' || last == u'!' || last == u'?' || last == u'\u2026';
      if (sentenceEnds || w.end - start > 12 || to == n) break;
    }
    // The text made once at its length: appending word by word regrew and
    // copied it several times a sentence.
    QString text(length, Qt::Uninitialized);
    QChar* at = text.data();
    for (qsizetype i = from; i < to; ++i) {
      if (i > from) *at++ = QLatin1Char(' ');
      const QString& word = words.at(i).text;
      std::copy_n(word.constData(), word.size(), at);
      at += word.size();
    }
    out.append(
        Segment{std::move(text), start, words.at(to - 1).end, QStringLiteral("transcript"), 1.0});
    from = to;
  }
  return out;
}

namespace {

// Which of a query's terms a text holds, without tokenising the text into
// strings: a term is a prefix of every word that stems to it (a stem drops a
// suffix and at most one more character), so a word is only lowered and
// stemmed when its first two letters begin some term. Plain ASCII words are
// read in place; any other word takes the general path.
class TermMatcher {
 public:
  explicit TermMatcher(const QStringList& terms) : terms_(terms) {
    for (qsizetype i = 0; i < terms.size(); ++i) {
      index_.insert(terms.at(i), int(i));
      const QString& t = terms.at(i);
      if (t.size() >= 2 && t.at(0).unicode() < 0x80 && t.at(1).unicode() < 0x80)
        starts_[(t.at(0).unicode() << 7) | t.at(1).unicode()] = true;
    }
  }

  // Bit i set when the text holds term i (the first 64 terms).
  quint64 held(const QString& text) const {
    quint64 mask = 0;
    const QChar* chars = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
      // Skip to a word's start.
      while (i < n && !startsWord(chars, n, i)) i += step(chars, n, i);
      const qsizetype from = i;
      bool ascii = true;
      while (i < n && continuesWord(chars, n, i, ascii)) i += step(chars, n, i);
      if (i > from) mask |= word(QStringView(chars + from, i - from), ascii);
    }
    return mask;
  }

 private:
  static qsizetype step(const QChar* c, qsizetype n, qsizetype i) {
    return (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate()) ? 2 : 1;
  }
  static char32_t point(const QChar* c, qsizetype n, qsizetype i) {
    if (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate())
      return QChar::surrogateToUcs4(c[i], c[i + 1]);
    return c[i].unicode();
  }
  static bool asciiWord(char16_t u) {
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
  }
  static bool startsWord(const QChar* c, qsizetype n, qsizetype i) {
    const char16_t u = c[i].unicode();
    return u < 0x80 ? asciiWord(u) : isWordCharacter(point(c, n, i));
  }
  static bool continuesWord(const QChar* c, qsizetype n, qsizetype i, bool& ascii) {
    const char16_t u = c[i].unicode();
    if (u < 0x80) return asciiWord(u);
    ascii = false;
    return isWordCharacter(point(c, n, i));
  }
  static char16_t lower(char16_t u) { return (u >= u'A' && u <= u'Z') ? u + 32 : u; }

  quint64 word(QStringView w, bool ascii) const {
    if (ascii) {
      if (w.size() < 2) return 0;
      if (!starts_[(lower(w[0].unicode()) << 7) | lower(w[1].unicode())]) return 0;
    }
    // The general path, as tokenize reads a word.
    const QString lowered = w.toString().toLower();
    if (Characters::count(lowered) < 2 || stopwords().contains(lowered)) return 0;
    const auto found = index_.constFind(stem(lowered));
    if (found == index_.cend() || found.value() >= 64) return 0;
    return quint64(1) << found.value();
  }

  QStringList terms_;
  QHash<QString, int> index_;
  std::array<bool, 128 * 128> starts_{};
};

}  // namespace

QList<Hit> search(const QString& query, const QList<Document>& documents, int limit, int perMedia) {
  QStringList queryTerms;
  for (const QString& t : tokenize(query))
    if (!queryTerms.contains(t)) queryTerms << t;
  if (queryTerms.isEmpty()) return {};
  // Bits name the terms; past 64 distinct terms the rest are matched by
  // their sets.
  const TermMatcher matcher(queryTerms);
  const bool wide = queryTerms.size() > 64;

  struct Candidate {
    const Document* document;
    const Segment* segment;
    quint64 held = 0;
    QSet<QString> terms;  // only for a query of more than 64 terms
    bool holds(const QString& term, int index) const {
      return index < 64 ? (held >> index) & 1 : terms.contains(term);
    }
  };
  QList<Candidate> candidates;
  qsizetype segments = 0;
  for (const Document& d : documents) segments += d.segments.size();
  candidates.reserve(segments);
  for (const Document& d : documents)
    for (const Segment& s : d.segments)
      candidates.append({&d, &s, matcher.held(s.text), wide ? termSet(s.text) : QSet<QString>{}});
  if (candidates.isEmpty()) return {};

  const double n = double(candidates.size());
  QList<double> idf;
  double total = 0;
  for (qsizetype t = 0; t < queryTerms.size(); ++t) {
    qsizetype df = 0;
    for (const Candidate& c : candidates) df += c.holds(queryTerms.at(t), int(t)) ? 1 : 0;
    idf << std::log(n / double(df + 1) + 1);
    total += idf.back();
  }
  if (!(total > 0)) return {};

  const QString phrase = query.toLower().trimmed();
  const bool phraseCounts = Characters::count(phrase) > 5;
  QList<Hit> hits;
  for (const Candidate& c : candidates) {
    if (!c.held && c.terms.isEmpty()) continue;
    double held = 0;
    bool any = false;
    for (qsizetype t = 0; t < queryTerms.size(); ++t)
      if (c.holds(queryTerms.at(t), int(t))) {
        held += idf.at(t);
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
