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
#include <cmath>
#include <exception>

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
  QSet<QString> libraryPaths;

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
    scope.libraryVideos.append(a.url);
    scope.libraryPaths.insert(pathOf(a.url));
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

struct FileHits {
  QUrl url;
  QList<SpokenHit> hits;
};

// The spoken hits of every file with a cached transcript, read and matched
// on Qt's pool, files side by side; in the files' order.
QCoro::Task<QList<FileHits>> cachedHits(
    std::function<std::optional<Transcript>(const QUrl&)> cachedTranscript, QList<QUrl> files,
    QStringList terms) {
  if (files.isEmpty()) co_return {};
  QFuture<FileHits> reading =
      QtConcurrent::mapped(files, [cachedTranscript, terms](const QUrl& url) {
        FileHits out{url, {}};
        if (const std::optional<Transcript> t = cachedTranscript(url))
          out.hits = spokenHits(terms, *t, 2);
        return out;
      });
  QFuture<void> finished(reading);  // awaits every file, not only the first result
  co_await finished;
  QList<FileHits> out;
  for (FileHits& f : reading.results())
    if (!f.hits.isEmpty()) out.append(std::move(f));
  co_return out;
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

QCoro::Task<> transcribeOne(std::function<QCoro::Task<Transcript>(QUrl)> transcribe, QUrl url,
                            std::shared_ptr<Batch> batch) {
  bool ok = false;
  try {
    auto running = transcribe(url);
    co_await std::move(running);
    ok = true;
  } catch (...) {
    ok = false;  // a failing transcription gives no words
  }
  if (ok) batch->transcribed.insert(pathOf(url));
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

  QList<SpokenHit> hits;
  QStringList normal;
  qsizetype i = 0;
  while (i < words.size()) {
    qsizetype k = i + 1;
    while (k < words.size() && words[k].end - words[i].start < kWindowSeconds) ++k;
    // Words i..k-1 form one window.
    normal.clear();
    for (qsizetype w = i; w < k; ++w) normal.append(normalised(words[w].text));
    SpokenHit hit;
    for (qsizetype t = 0; t < terms.size(); ++t) {
      const QString& stem = stems[t];
      const bool found = std::any_of(normal.cbegin(), normal.cend(),
                                     [&](const QString& n) { return n.startsWith(stem); });
      if (found) hit.matchedTerms.append(terms[t]);
    }
    if (!hit.matchedTerms.isEmpty()) {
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
    return SourceIndexer::search(query, sources, limit, perFile);
  };
  s.librarySearch = [](QString query, QList<QUrl> urls, int limit, int perFile) {
    return VisualSearch::search(query, urls, limit, perFile);
  };
  s.indexed = [](const QUrl& url) {
    return QFile::exists(VisualIndex::sidecarURL(url).toLocalFile());
  };
  s.cachedTranscript = &Transcription::cached;
  s.transcribe = &Transcription::transcript;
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
  const Scope scope = scopeOf(store->state(), sourceName);
  Table table;

  // 2. Stems of the description.
  const QStringList terms = searchTerms(description);
  QStringList stems;
  for (const QString& t : terms) stems.append(stemOf(t));

  // 3. Names of the files on the attached sources, listed and matched on the
  // pool (thousands of names on a card).
  if (!stems.isEmpty() && !scope.sources.isEmpty() && s.files) {
    for (const MediaSource& source : scope.sources) {
      auto naming = onPool<QList<Moment>>([files = s.files, source, stems] {
        QList<Moment> named;
        for (const MediaSources::File& f : files(source)) {
          if (f.isAudioOnly() || f.isPlaceholder) continue;
          if (pictureExtensions().contains(suffixOf(f.path))) continue;
          const QString relative = f.path.mid(source.path.size()).toLower();
          const std::optional<int> matched = nameMatch(stems, relative);
          if (!matched) continue;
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
            try {
              return search(description, sources, limit * 3, 2);
            } catch (...) {
              return QList<VisualSearch::Hit>{};  // a failing search gives no hits
            }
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
            try {
              return search(description, indexed, limit * 2, 2);
            } catch (...) {
              return QList<VisualSearch::Hit>{};
            }
          });
      const QList<VisualSearch::Hit> hits = co_await std::move(searching);
      for (const VisualSearch::Hit& h : hits) {
        Moment m = pictureMoment(h, QStringLiteral("library"), description);
        if (table.holds(keyOf(m))) continue;  // the file's second is found already
        table.merge(std::move(m));
      }
    }
  }

  // 6. Words in cached transcripts.
  QStringList spoken;
  if (said && !said->isEmpty()) spoken.append(*said);
  if (!description.isEmpty()) spoken.append(description);
  const QStringList wordTerms = searchTerms(spoken.join(QLatin1Char(' ')));
  auto spokenLabel = [&scope](const QUrl& url, bool orSource) {
    if (std::optional<QString> holder = scope.holder(url)) return *holder;
    if (!orSource || scope.libraryPaths.contains(pathOf(url))) return QStringLiteral("library");
    return QStringLiteral("source");
  };
  if (!wordTerms.isEmpty() && s.cachedTranscript) {
    QList<QUrl> files;
    QSet<QString> seen;
    auto add = [&](const QUrl& url) {
      if (!seen.contains(pathOf(url))) {
        seen.insert(pathOf(url));
        files.append(url);
      }
    };
    for (const Moment& m : table.moments()) add(m.url);
    for (const QUrl& url : scope.libraryVideos) add(url);
    auto reading = cachedHits(s.cachedTranscript, files, wordTerms);
    const QList<FileHits> hits = co_await std::move(reading);
    for (const FileHits& f : hits)
      for (const SpokenHit& h : f.hits)
        table.merge(spokenMoment(f.url, h, spokenLabel(f.url, true)));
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
  if (transcribe && !wordTerms.isEmpty() && s.cachedTranscript && s.transcribe) {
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
      auto reading = cachedHits(s.cachedTranscript, done, wordTerms);
      const QList<FileHits> hits = co_await std::move(reading);
      for (const FileHits& f : hits)
        for (const SpokenHit& h : f.hits)
          table.merge(spokenMoment(f.url, h, spokenLabel(f.url, false)));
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
