#include "Agent/Executor/Tools/Footage/MomentSearch.h"

#include "Agent/Model/CancelSignal.h"
#include "Engine/Footage/VisualIndex.h"
#include "Engine/Footage/VisualModels.h"
#include "Engine/Library/LibrarySearch.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sources/Vavoz.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <vector>

namespace MomentSearch {

namespace {

const QSet<QString>& stopWords() {
  static const QSet<QString> kWords{
      "the",     "a",         "an",      "of",      "in",    "on",   "and",    "or",
      "to",      "with",      "for",     "at",      "is",    "it",   "that",   "this",
      "someone", "something", "about",   "talking", "talks", "says", "saying", "shot",
      "clip",    "video",     "footage", "where",   "when",  "they", "she",    "he",
      "we",      "you",       "i",       "me",      "my",    "our",  "their"};
  return kWords;
}

const QSet<QString>& pictureExtensions() {
  static const QSet<QString> kExtensions{"png",  "jpg",  "jpeg", "heic",
                                         "tiff", "webp", "gif",  "bmp"};
  return kExtensions;
}

bool isWordCharacter(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
      return true;
    default:
      return false;
  }
}

bool isPunctuation(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
      return true;
    default:
      return false;
  }
}

// The code point ending at or starting at `i` of `s` (a pair counts once).
char32_t pointAt(const QString& s, qsizetype i, bool backwards, qsizetype* width) {
  const QChar c = s.at(i);
  *width = 1;
  if (!backwards && c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
    *width = 2;
    return QChar::surrogateToUcs4(c, s.at(i + 1));
  }
  if (backwards && c.isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate()) {
    *width = 2;
    return QChar::surrogateToUcs4(s.at(i - 1), c);
  }
  return c.unicode();
}

// A word lowercased, punctuation trimmed off both ends.
QString normalised(const QString& word) {
  qsizetype first = 0, last = word.size(), width = 1;
  while (first < last && isPunctuation(pointAt(word, first, false, &width))) first += width;
  while (last > first && isPunctuation(pointAt(word, last - 1, true, &width))) last -= width;
  return word.mid(first, last - first).toLower();
}

// The first kStemLength characters (code points) of a term.
QString stemOf(const QString& term) {
  const QList<uint> points = term.toUcs4();
  if (points.size() <= kStemLength) return term;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kStemLength);
}

// The ASCII characters that are punctuation (isPunctuation), by code.
const std::array<bool, 128>& asciiPunctuation() {
  static const std::array<bool, 128> kTable = [] {
    std::array<bool, 128> table{};
    for (char32_t c = 0; c < 128; ++c) table[c] = isPunctuation(c);
    return table;
  }();
  return kTable;
}

// The opening of normalised(word), at most kUnits UTF-16 units (a stem is at
// most kStemLength code points, so 2 * kStemLength units), found without
// building the whole normalised word when that opening is ASCII.
struct WordHead {
  static constexpr qsizetype kUnits = 2 * kStemLength;
  char16_t units[kUnits] = {};
  qsizetype size = 0;

  void take(const QString& word) {
    const std::array<bool, 128>& punctuation = asciiPunctuation();
    const char16_t* const text = reinterpret_cast<const char16_t*>(word.constData());
    qsizetype first = 0, last = word.size(), width = 1;
    while (first < last) {
      const char16_t c = text[first];
      if (c < 128 ? !punctuation[c] : !isPunctuation(pointAt(word, first, false, &width))) break;
      first += c < 128 ? 1 : width;
    }
    while (last > first) {
      const char16_t c = text[last - 1];
      if (c < 128 ? !punctuation[c] : !isPunctuation(pointAt(word, last - 1, true, &width))) break;
      last -= c < 128 ? 1 : width;
    }
    size = std::min(kUnits, last - first);
    for (qsizetype u = 0; u < size; ++u) {
      const char16_t c = text[first + u];
      if (c >= 128) return slow(word);
      units[u] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
  }
  bool startsWith(const QString& stem) const {
    const qsizetype n = stem.size();
    if (n > size || n == 0) return n == 0;
    const char16_t* const s = reinterpret_cast<const char16_t*>(stem.constData());
    return s[0] == units[0] && std::equal(s + 1, s + n, units + 1);
  }

 private:
  // Lowering outside ASCII may change a character's length: the whole word.
  void slow(const QString& word) {
    const QString normal = normalised(word);
    size = std::min(kUnits, normal.size());
    std::copy_n(reinterpret_cast<const char16_t*>(normal.constData()), size, units);
  }
};

// The lower-case extension of a path's file name (QFileInfo::suffix, without
// building a QFileInfo for every file of a card).
QString suffixOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  return dot > slash ? path.mid(dot + 1).toLower() : QString();
}

QString pathOf(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.path(); }

QString keyOf(const Moment& m) {
  const double start = std::isfinite(m.start) ? std::trunc(m.start) : 0.0;
  return pathOf(m.url) + QLatin1Char('|') + QString::number(qint64(start));
}

// The candidate table of one call: moments by key, in the order they came.
class Table {
 public:
  void merge(Moment candidate) {
    const QString key = keyOf(candidate);
    const auto at = index_.constFind(key);
    if (at == index_.constEnd()) {
      index_.insert(key, moments_.size());
      paths_.insert(pathOf(candidate.url));
      moments_.append(std::move(candidate));
      return;
    }
    Moment& stored = moments_[*at];
    stored.score = std::max(stored.score, candidate.score) + 0.02;
    for (const QString& line : std::as_const(candidate.why))
      if (!stored.why.contains(line)) stored.why.append(line);
    if (!stored.said) stored.said = candidate.said;
  }
  bool holds(const QString& key) const { return index_.contains(key); }
  bool holdsFile(const QString& path) const { return paths_.contains(path); }
  const QList<Moment>& moments() const { return moments_; }

 private:
  QList<Moment> moments_;
  QHash<QString, qsizetype> index_;
  QSet<QString> paths_;
};

QList<Moment> ranked(QList<Moment> moments) {
  std::stable_sort(moments.begin(), moments.end(),
                   [](const Moment& a, const Moment& b) { return a.score > b.score; });
  return moments;
}

struct Scope {
  QList<MediaSource> sources;
  QList<QUrl> libraryVideos;
  // Each library video's path, and the first of the videos with that path.
  QList<QString> libraryPathList;
  QHash<QString, qsizetype> libraryPaths;

  // The first source whose path is a plain prefix of the file's path.
  std::optional<QString> holder(const QUrl& url) const {
    const QString path = pathOf(url);
    for (const MediaSource& s : sources)
      if (path.startsWith(s.path)) return s.name;
    return std::nullopt;
  }
};

bool named(const MediaSource& source, const QString& sourceName) {
  return source.name.toLower().contains(sourceName.toLower()) || source.path == sourceName;
}

Scope scopeOf(const ProjectState& project, const std::optional<QString>& sourceName) {
  Scope scope;
  for (const MediaSource& s : project.sources) {
    if (s.path.isEmpty() || !QFileInfo::exists(s.path)) continue;
    if (sourceName && !sourceName->isEmpty() && !named(s, *sourceName)) continue;
    scope.sources.append(s);
  }
  for (const MediaAsset& a : project.library) {
    if (!a.hasVideo || a.isImage) continue;
    const QString path = pathOf(a.url);
    if (!scope.libraryPaths.contains(path))
      scope.libraryPaths.insert(path, scope.libraryVideos.size());
    scope.libraryVideos.append(a.url);
    scope.libraryPathList.append(path);
  }
  return scope;
}

// How many stems (repeats counted) occur in `name`, when enough do.
std::optional<int> nameMatch(const QStringList& stems, const QString& name) {
  int matched = 0;
  for (const QString& stem : stems)
    if (name.contains(stem)) ++matched;
  const int needed = stems.size() >= 2 ? int(stems.size() / 2) : 1;
  if (matched < needed) return std::nullopt;
  return matched;
}

Moment spokenMoment(const QUrl& url, const SpokenHit& hit, QString source) {
  Moment m;
  m.url = url;
  m.source = std::move(source);
  m.start = hit.start;
  m.end = hit.end;
  m.score = 0.12 + 0.03 * hit.matched;
  m.peak = hit.start;
  m.why = {QStringLiteral("says: ") + hit.matchedTerms.join(QStringLiteral(", "))};
  m.said = hit.text;
  return m;
}

Moment pictureMoment(const VisualSearch::Hit& hit, QString source, const QString& description) {
  Moment m;
  m.url = hit.url;
  m.source = std::move(source);
  m.start = hit.start;
  m.end = hit.end;
  m.score = double(hit.score);
  m.peak = hit.peakTime;
  m.why = {QStringLiteral("looks like: ") + description};
  return m;
}

// What a spoken window is labelled with: the holding source, else the
// library (`orSource`: "source" for a file neither holds).
QString spokenLabel(const Scope& scope, const QUrl& url, bool orSource) {
  if (std::optional<QString> holder = scope.holder(url)) return *holder;
  if (!orSource || scope.libraryPaths.contains(pathOf(url))) return QStringLiteral("library");
  return QStringLiteral("source");
}

// One file of a spoken reading: its spoken windows as moments, best first.
struct SpokenFile {
  QUrl url;
  QList<Moment> moments;
};

// The spoken moments of files with a cached transcript, read, matched and
// made moments on Qt's pool, files side by side, each into its own slot
// (in the files' order). The slots are shared with the pool's jobs, which
// may outlive the call that started them.
struct SpokenReading {
  std::shared_ptr<std::vector<SpokenFile>> files;
  QFuture<void> done;
};

SpokenReading readSpoken(const std::function<std::optional<Transcript>(const QUrl&)>& cached,
                         const QList<QUrl>& urls, const QStringList& terms,
                         const std::shared_ptr<const Scope>& scope, bool orSource) {
  SpokenReading reading;
  reading.files = std::make_shared<std::vector<SpokenFile>>();
  reading.files->reserve(size_t(urls.size()));
  for (const QUrl& url : urls) reading.files->push_back({url, {}});
  if (urls.isEmpty()) return reading;
  reading.done = QtConcurrent::map(
      *reading.files, [files = reading.files, cached, terms, scope, orSource](SpokenFile& f) {
        const std::optional<Transcript> t = cached(f.url);
        if (!t) return;
        const QList<SpokenHit> hits = spokenHits(terms, *t, 2);
        if (hits.isEmpty()) return;
        const QString label = spokenLabel(*scope, f.url, orSource);
        for (const SpokenHit& h : hits) f.moments.append(spokenMoment(f.url, h, label));
      });
  return reading;
}

// A batch of transcriptions running at once; shared with its children, which
// may outlive the call that started them (Stop ends the wait, not the work).
// `settled` is emitted once: when the last child is back, or at Stop.
class Batch : public QObject {
  Q_OBJECT

 public:
  int remaining = 0;
  bool isSettled = false;
  QSet<QString> transcribed;  // paths of the files that succeeded

  void settle() {
    if (isSettled) return;
    isSettled = true;
    emit settled();
  }

 signals:
  void settled();
};

QCoro::Task<> transcribeOne(std::function<QCoro::Task<Result<Transcript>>(QUrl)> transcribe,
                            QUrl url, std::shared_ptr<Batch> batch) {
  auto running = transcribe(url);
  const Result<Transcript> done = co_await std::move(running);
  if (done) batch->transcribed.insert(pathOf(url));  // a failing transcription gives no words
  if (--batch->remaining == 0) batch->settle();
}

template <class T, class F>
QCoro::Task<T> onPool(F work) {
  QFuture<T> running = Workers::momentSearch().run(std::move(work));
  co_return co_await running;
}

}  // namespace

QStringList searchTerms(const QString& query) {
  QStringList terms;
  const QList<uint> points = query.toLower().toUcs4();
  QList<char32_t> piece;
  auto flush = [&] {
    if (piece.size() >= kMinimumTermLength) {
      const QString word = QString::fromUcs4(piece.constData(), piece.size());
      if (!stopWords().contains(word)) terms.append(word);
    }
    piece.clear();
  };
  for (uint c : points) {
    if (isWordCharacter(c))
      piece.append(c);
    else
      flush();
  }
  flush();
  return terms;
}

QList<SpokenHit> spokenHits(const QStringList& terms, const Transcript& transcript, int limit) {
  const QList<TranscriptWord>& words = transcript.words;
  if (words.isEmpty() || limit <= 0 || terms.isEmpty()) return {};
  QStringList stems;
  stems.reserve(terms.size());
  for (const QString& t : terms) stems.append(stemOf(t));

  // Each word is looked at once: its opening, lowered and trimmed, beside
  // every stem, the first unit first (most words share none with a stem).
  QList<SpokenHit> hits;
  std::vector<char> found(size_t(terms.size()));
  WordHead head;
  qsizetype i = 0;
  while (i < words.size()) {
    qsizetype k = i + 1;
    while (k < words.size() && words[k].end - words[i].start < kWindowSeconds) ++k;
    // Words i..k-1 form one window.
    std::fill(found.begin(), found.end(), 0);
    qsizetype matched = 0;
    for (qsizetype w = i; w < k && matched < terms.size(); ++w) {
      head.take(words[w].text);
      if (head.size == 0) continue;
      for (qsizetype t = 0; t < terms.size(); ++t)
        if (!found[size_t(t)] && head.startsWith(stems[t])) {
          found[size_t(t)] = 1;
          ++matched;
        }
    }
    if (matched > 0) {
      SpokenHit hit;
      for (qsizetype t = 0; t < terms.size(); ++t)
        if (found[size_t(t)]) hit.matchedTerms.append(terms[t]);
      hit.matched = int(hit.matchedTerms.size());
      hit.start = words[i].start;
      hit.end = words[k - 1].end;
      QStringList text;
      for (qsizetype w = i; w < k; ++w) text.append(words[w].text);
      hit.text = text.join(QLatin1Char(' '));
      hits.append(std::move(hit));
    }
    i = k;
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const SpokenHit& a, const SpokenHit& b) { return a.matched > b.matched; });
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

namespace {

// Why pictures were not searched: the models download now, or they are not
// on this computer at all (with the last install's error when one failed).
// Files still being indexed are step 10's note.
QString modelsMissingNote(const Services& s) {
  if (s.modelsInstalling && s.modelsInstalling())
    return QStringLiteral(
        "Search by picture is still being installed on this computer (a one-time download of "
        "its models); results are from words only for now.");
  QString note =
      QStringLiteral("Search by picture is off: its models are not installed on this computer");
  if (const std::optional<QString> failure = s.modelsFailure ? s.modelsFailure() : std::nullopt)
    note += QStringLiteral(" (the last install failed: ") + *failure + QStringLiteral(")");
  return note + QStringLiteral(
                    ". Results are from words only; the user can install the models in "
                    "Settings.");
}

}  // namespace

Services defaultServices() {
  Services s;
  s.files = [](const MediaSource& source) { return SourceIndexer::shared().files(source); };
  s.coverage = [](const QList<MediaSource>& sources) {
    return SourceIndexer::shared().coverage(sources);
  };
  s.hurry = [](double seconds) { SourceIndexer::shared().hurry(seconds); };
  s.modelsInstalled = &VisualModels::isInstalled;
  s.modelsInstalling = &VisualModels::installing;
  s.modelsFailure = &VisualModels::lastFailure;
  s.sourceSearch = [](QString query, QList<MediaSource> sources, int limit, int perFile) {
    return VisualSearch::answered(
        [&] { return SourceIndexer::search(query, sources, limit, perFile); });
  };
  s.librarySearch = [](QString query, QList<QUrl> urls, int limit, int perFile) {
    return VisualSearch::answered(
        [&] { return VisualSearch::search(query, urls, limit, perFile); });
  };
  s.indexed = [](const QUrl& url) {
    return QFile::exists(VisualIndex::sidecarURL(url).toLocalFile());
  };
  s.cachedTranscript = &Transcription::cached;
  s.transcribe = &Transcription::transcribed;
  return s;
}

QCoro::Task<Found> moments(Services s, ProjectStore* store, QString description,
                           std::optional<QString> said, int limit, bool transcribe,
                           std::optional<QString> sourceName,
                           std::shared_ptr<CancelSignal> cancel) {
  limit = std::max(1, limit);
  Found found;
  if (!store) co_return found;

  // 1. Scope, fixed for the call.
  const auto scopeHeld = std::make_shared<const Scope>(scopeOf(store->state(), sourceName));
  const Scope& scope = *scopeHeld;
  Table table;

  // 2. Stems of the description, and the terms of the words.
  const QStringList terms = searchTerms(description);
  QStringList stems;
  for (const QString& t : terms) stems.append(stemOf(t));
  QStringList spoken;
  if (said && !said->isEmpty()) spoken.append(*said);
  if (!description.isEmpty()) spoken.append(description);
  const QStringList wordTerms = searchTerms(spoken.join(QLatin1Char(' ')));
  const bool readsWords = !wordTerms.isEmpty() && s.cachedTranscript;

  // The library videos' transcripts are read from the start, beside the
  // names and the pictures (their words depend on neither); merged at 6.
  SpokenReading libraryWords;
  if (readsWords)
    libraryWords = readSpoken(s.cachedTranscript, scope.libraryVideos, wordTerms, scopeHeld, true);

  // 3. Names of the files on the attached sources, listed and matched on the
  // pool (thousands of names on a card).
  if (!stems.isEmpty() && !scope.sources.isEmpty() && s.files) {
    for (const MediaSource& source : scope.sources) {
      auto naming = onPool<QList<Moment>>([files = s.files, source, stems] {
        QList<Moment> named;
        const QList<MediaSources::File> listed =
            files(source);  // const: a shared list stays shared
        for (const MediaSources::File& f : listed) {
          // The name first: it turns away nearly every file, and the kind
          // of the few it keeps is looked at then.
          if (f.isPlaceholder) continue;
          const QString relative = f.path.mid(source.path.size()).toLower();
          const std::optional<int> matched = nameMatch(stems, relative);
          if (!matched) continue;
          if (f.isAudioOnly() || pictureExtensions().contains(suffixOf(f.path))) continue;
          Moment m;
          m.url = QUrl::fromLocalFile(f.path);
          m.source = source.name;
          m.start = 0;
          m.end = 6;
          m.score = 0.1 + 0.02 * *matched;
          m.peak = 1;
          m.why = {QStringLiteral("named: ") + QFileInfo(f.path).completeBaseName()};
          named.append(std::move(m));
        }
        return named;
      });
      for (Moment& m : co_await std::move(naming)) table.merge(std::move(m));
    }
  }

  // 4. The indexer hurries while an agent waits on it.
  if (!scope.sources.isEmpty() && s.coverage) {
    auto counting = onPool<SourceIndexer::Coverage>(
        [coverage = s.coverage, sources = scope.sources] { return coverage(sources); });
    const SourceIndexer::Coverage c = co_await std::move(counting);
    if (c.done < c.total && s.hurry) s.hurry(kHurrySeconds);
  }

  // 5. Pictures: the attached sources, then the indexed library videos.
  if (!s.modelsInstalled || !s.modelsInstalled()) {
    found.notes.append(modelsMissingNote(s));
  } else {
    if (!scope.sources.isEmpty() && s.sourceSearch) {
      auto searching = onPool<QList<VisualSearch::Hit>>(
          [search = s.sourceSearch, description, sources = scope.sources, limit] {
            Result<QList<VisualSearch::Hit>> found = search(description, sources, limit * 3, 2);
            return found ? found.take() : QList<VisualSearch::Hit>{};  // a failure: no hits
          });
      const QList<VisualSearch::Hit> hits = co_await std::move(searching);
      for (const VisualSearch::Hit& h : hits)
        table.merge(
            pictureMoment(h, scope.holder(h.url).value_or(QStringLiteral("source")), description));
    }
    QList<QUrl> indexed;
    if (s.indexed)
      for (const QUrl& url : scope.libraryVideos)
        if (s.indexed(url)) indexed.append(url);
    if (!indexed.isEmpty() && s.librarySearch) {
      auto searching =
          onPool<QList<VisualSearch::Hit>>([search = s.librarySearch, description, indexed, limit] {
            Result<QList<VisualSearch::Hit>> found = search(description, indexed, limit * 2, 2);
            return found ? found.take() : QList<VisualSearch::Hit>{};
          });
      const QList<VisualSearch::Hit> hits = co_await std::move(searching);
      for (const VisualSearch::Hit& h : hits) {
        Moment m = pictureMoment(h, QStringLiteral("library"), description);
        if (table.holds(keyOf(m))) continue;  // the file's second is found already
        table.merge(std::move(m));
      }
    }
  }

  // 6. Words in cached transcripts: the files found so far (named, seen), then
  // the library's, each file once, merged in that order.
  if (readsWords) {
    struct Slot {
      const SpokenReading* reading;
      size_t index;
    };
    QList<Slot> order;
    QList<QUrl> others;
    QSet<QString> seen;
    std::vector<char> taken(size_t(scope.libraryVideos.size()), 0);
    for (const Moment& m : table.moments()) {
      const QString path = pathOf(m.url);
      if (seen.contains(path)) continue;
      seen.insert(path);
      const auto library = scope.libraryPaths.constFind(path);
      if (library != scope.libraryPaths.constEnd()) {
        taken[size_t(*library)] = 1;
        order.append({&libraryWords, size_t(*library)});
      } else {
        order.append({nullptr, size_t(others.size())});
        others.append(m.url);
      }
    }
    for (qsizetype i = 0; i < scope.libraryVideos.size(); ++i)
      if (!taken[size_t(i)] && scope.libraryPaths.value(scope.libraryPathList[i]) == i)
        order.append({&libraryWords, size_t(i)});
    SpokenReading named = readSpoken(s.cachedTranscript, others, wordTerms, scopeHeld, true);
    co_await named.done;
    co_await libraryWords.done;
    for (const Slot& slot : std::as_const(order)) {
      const SpokenReading& reading = slot.reading ? *slot.reading : named;
      for (Moment& m : (*reading.files)[slot.index].moments) table.merge(std::move(m));
    }
  }

  // 7. The user's Vavoz drives mounted as attached sources.
  const bool anyVavoz =
      std::any_of(scope.sources.cbegin(), scope.sources.cend(),
                  [](const MediaSource& m) { return m.kind == MediaSource::Kind::vavoz; });
  if (anyVavoz) {
    Vavoz& vavoz = s.vavoz ? *s.vavoz : Vavoz::shared();
    auto asking = vavoz.apiKey();
    const std::optional<QString> key = co_await std::move(asking);
    if (key) {
      const QList<Vavoz::Drive> drives = vavoz.knownDrives();
      for (const MediaSource& source : scope.sources) {
        if (source.kind != MediaSource::Kind::vavoz) continue;
        for (const Vavoz::Drive& drive : drives) {
          const std::optional<QString> mount = vavoz.mountPoint(drive);
          if (!mount || QDir::cleanPath(*mount) != QDir::cleanPath(source.path)) continue;
          auto searching = vavoz.search(description, drive, 8);
          const Vavoz::Result<QList<Vavoz::Asset>> answer = co_await std::move(searching);
          if (!answer.ok() || !answer.value) continue;  // a failing drive adds nothing
          for (const Vavoz::Asset& asset : *answer.value) {
            const std::optional<QUrl> url = LibrarySearch::fileOnDrive(mount, asset);
            if (!url || table.holdsFile(pathOf(*url))) continue;
            Moment m;
            m.url = *url;
            m.source = source.name;
            m.score = asset.score.value_or(0.1);
            m.why = {QStringLiteral("Vavoz: ") + description};
            table.merge(std::move(m));
          }
        }
      }
    }
  }

  // 8. Rank.
  QList<Moment> best = ranked(table.moments());

  // 9. Transcribe the best files without a transcript, at most 8 at once.
  if (transcribe && readsWords && s.transcribe) {
    QList<QUrl> files;
    QSet<QString> seen;
    for (const Moment& m : std::as_const(best))
      if (!seen.contains(pathOf(m.url))) {
        seen.insert(pathOf(m.url));
        files.append(m.url);
      }
    auto checking = onPool<QList<QUrl>>([cached = s.cachedTranscript, files] {
      QList<QUrl> missing;
      for (const QUrl& url : files)
        if (!cached(url)) missing.append(url);
      return missing;
    });
    QList<QUrl> missing = co_await std::move(checking);
    if (!missing.isEmpty()) {
      if (missing.size() > kMostTranscriptions) missing.resize(kMostTranscriptions);
      auto batch = std::make_shared<Batch>();
      batch->remaining = int(missing.size());
      if (cancel) {
        if (cancel->isCancelled()) batch->settle();
        QObject::connect(cancel.get(), &CancelSignal::cancelled, batch.get(),
                         [b = batch.get()] { b->settle(); });
      }
      for (const QUrl& url : std::as_const(missing)) {
        if (batch->isSettled) break;
        QCoro::Task<> child = transcribeOne(s.transcribe, url, batch);  // runs on by itself
      }
      if (!batch->isSettled) {
        auto settling = qCoro(batch.get(), &Batch::settled);
        co_await std::move(settling);
      }
      if (cancel && cancel->isCancelled()) {
        found.stopped = true;
        found.moments = best.mid(0, limit);
        co_return found;
      }
      QList<QUrl> done;
      for (const QUrl& url : std::as_const(missing))
        if (batch->transcribed.contains(pathOf(url))) done.append(url);
      SpokenReading reading = readSpoken(s.cachedTranscript, done, wordTerms, scopeHeld, false);
      co_await reading.done;
      for (SpokenFile& f : *reading.files)
        for (Moment& m : f.moments) table.merge(std::move(m));
      best = ranked(table.moments());
      // Only files whose transcription succeeded count.
      if (!done.isEmpty())
        found.notes.append(QStringLiteral("Transcribed %1 candidate clip%2 for the words.")
                               .arg(done.size())
                               .arg(done.size() == 1 ? QString() : QStringLiteral("s")));
    }
  }

  // 10. What the search could not see yet.
  if (!scope.sources.isEmpty() && s.coverage) {
    auto counting = onPool<SourceIndexer::Coverage>(
        [coverage = s.coverage, sources = scope.sources] { return coverage(sources); });
    const SourceIndexer::Coverage c = co_await std::move(counting);
    if (c.total >= 1 && c.done < c.total)
      found.notes.append(QStringLiteral("Looked at %1 of %2 files on the attached sources so far; "
                                        "results improve as the rest lands.")
                             .arg(c.done)
                             .arg(c.total));
  }
  if (scope.sources.isEmpty() && scope.libraryVideos.isEmpty())
    found.notes.append(
        QStringLiteral("Nothing to search: no footage in the library and no source attached. "
                       "attach_source a drive or folder first."));

  // 11.
  found.moments = best.mid(0, limit);
  co_return found;
}

}  // namespace MomentSearch

#include "MomentSearch.moc"
