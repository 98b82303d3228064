// LibraryPanelState: the search field's search.

#include "Engine/Library/LibraryPanelState.h"

#include "Engine/Library/LibrarySearch.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent>

namespace {

QString trimmedQuery(const QString& query) { return query.trimmed(); }

}  // namespace

namespace LibrarySearch {

bool nameMatches(const QString& name, const QString& query) {
  const QStringList words =
      query.toCaseFolded().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (words.isEmpty()) return false;
  const QString folded = name.toCaseFolded();
  for (const QString& word : words)
    if (!folded.contains(word)) return false;
  return true;
}

}  // namespace LibrarySearch

namespace LibrarySearch {

std::optional<QUrl> fileOnDrive(const std::optional<QString>& mount, const Vavoz::Asset& asset) {
  if (!mount || mount->isEmpty()) return std::nullopt;
  QString inside = asset.path;
  if (inside.startsWith(QLatin1Char('/'))) inside.remove(0, 1);
  const QString root = QDir::cleanPath(*mount);
  const QString path = QDir::cleanPath(root + QLatin1Char('/') + inside);
  // A path that climbs out of the drive is no file of it...
  if (!path.startsWith(root + QLatin1Char('/'))) return std::nullopt;
  const QFileInfo file(path);
  if (!file.isFile()) return std::nullopt;
  // ...nor is one whose links lead out of it.
  const QString realRoot = QFileInfo(root).canonicalFilePath();
  const QString real = file.canonicalFilePath();
  if (realRoot.isEmpty() || real.isEmpty()) return std::nullopt;
  if (!real.startsWith(realRoot == QStringLiteral("/") ? realRoot : realRoot + QLatin1Char('/')))
    return std::nullopt;
  // Named as the drive lists it, so it compares with the source's own files.
  return QUrl::fromLocalFile(path);
}

}  // namespace LibrarySearch

QFuture<QList<LibraryHit>> LibraryPanelState::searchInBackground(Services services,
                                                                 Snapshot snapshot) {
  // The worker gets its own copies.
  return Workers::momentSearch().run(
      [services = std::move(services), snapshot = std::move(snapshot)] {
        return localSearch(services, snapshot);
      });
}

void LibraryPanelState::search(bool now) {
  if (searchTask_) searchTask_->cancel();
  Snapshot snapshot;
  snapshot.query = trimmedQuery(query_);
  if (snapshot.query.size() < kMinimumQuery) {
    publish({}, false);
    return;
  }
  snapshot.searchable = searchableURLs();
  snapshot.assets = assets();
  snapshot.files = sourceFiles_;
  snapshot.source = currentSource();
  setSearching(true);
  CancelFlag cancel;
  searchTask_ = cancel;
  runSearch(std::move(snapshot), now, cancel);
}

QList<LibraryHit> LibraryPanelState::nameSearch(const Snapshot& snapshot) {
  QList<LibraryHit> hits;
  if (!snapshot.source) {
    for (const MediaAsset& a : snapshot.assets) {
      if (hits.size() == kNameLimit) break;
      const QString file =
          a.url.isLocalFile() ? QFileInfo(a.url.toLocalFile()).fileName() : a.url.fileName();
      if (!LibrarySearch::nameMatches(a.name, snapshot.query) &&
          !LibrarySearch::nameMatches(file, snapshot.query))
        continue;
      LibraryHit hit = LibraryHit::projectTile(a);
      hit.score = 1;
      hits.append(hit);
    }
    return hits;
  }
  for (const MediaSources::File& f : snapshot.files) {
    if (hits.size() == kNameLimit) break;
    if (!LibrarySearch::nameMatches(QFileInfo(f.path).fileName(), snapshot.query)) continue;
    LibraryHit hit;
    hit.url = QUrl::fromLocalFile(f.path);
    for (const MediaAsset& a : snapshot.assets)
      if (a.url == *hit.url) {
        hit.asset = a;
        break;
      }
    hit.peak = 1.0;
    hit.score = 1;
    hit.placeholder = f.isPlaceholder;
    hits.append(hit);
  }
  return hits;
}

QList<LibraryHit> LibraryPanelState::localSearch(const Services& services,
                                                 const Snapshot& snapshot) {
  QList<LibraryHit> hits = nameSearch(snapshot);
  if (!services.modelsInstalled || !services.modelsInstalled()) return hits;
  QList<VisualSearch::Hit> found;
  try {
    if (!snapshot.source) {
      if (services.visualSearch)
        found = services.visualSearch(snapshot.query, snapshot.searchable, kLocalLimit, kPerFile);
    } else if (services.sourceSearch) {
      found =
          services.sourceSearch(snapshot.query, {*snapshot.source}, kLocalLimit, kPerFileSource);
    }
  } catch (...) {
    found.clear();  // a failing index gives no picture results
  }
  for (const VisualSearch::Hit& h : std::as_const(found)) {
    LibraryHit hit;
    for (const MediaAsset& a : snapshot.assets) {
      if (a.url == h.url) {
        hit.asset = a;
        break;
      }
    }
    hit.url = h.url;
    hit.span = LibraryHit::Span{h.start, h.end};
    hit.peak = h.peakTime;
    hit.score = h.score;
    for (const MediaSources::File& f : snapshot.files) {
      if (QUrl::fromLocalFile(f.path) == h.url) {
        hit.placeholder = f.isPlaceholder;
        break;
      }
    }
    hits.append(hit);
  }
  return hits;
}

QCoro::Task<void> LibraryPanelState::runSearch(Snapshot snapshot, bool now, CancelFlag cancel) {
  QPointer<LibraryPanelState> self(this);
  if (!now) {
    auto pause = services_.sleep(kDebounce, cancel);
    co_await pause;
  }
  if (!self || cancel.isCancelled()) co_return;
  // The future is made before the await: g++ 12 mishandles temporaries with
  // captures inside a co_await expression.
  QFuture<QList<LibraryHit>> running = searchInBackground(services_, snapshot);
  const QList<LibraryHit> local = co_await running;
  if (!self || cancel.isCancelled()) co_return;
  publish(local, false);
  auto asking = vavozResults(snapshot, local, cancel);
  const QList<LibraryHit> remote = co_await asking;
  if (!self || cancel.isCancelled()) co_return;
  publish(local + remote, std::nullopt);
}

QCoro::Task<QList<LibraryHit>> LibraryPanelState::vavozResults(const Snapshot& snapshot,
                                                               const QList<LibraryHit>& local,
                                                               CancelFlag cancel) {
  QPointer<LibraryPanelState> self(this);
  const Services services = services_;
  if (!services.vavozKey || !services.knownDrives || !services.vavozSearch) co_return {};
  std::optional<QString> key;
  {
    auto asking = services.vavozKey();
    key = co_await asking;
  }
  if (!self || cancel.isCancelled() || !key) co_return {};

  auto mount = [&](const Vavoz::Drive& d) {
    return services.mountPoint ? services.mountPoint(d) : std::nullopt;
  };
  QList<Vavoz::Drive> drives;
  const QList<Vavoz::Drive> known = services.knownDrives();
  if (!snapshot.source) {
    drives = known.mid(0, kVavozDrives);
  } else if (snapshot.source->kind == MediaSource::Kind::vavoz) {
    for (const Vavoz::Drive& d : known) {
      const auto m = mount(d);
      if (m && QDir::cleanPath(*m) == QDir::cleanPath(snapshot.source->path)) drives.append(d);
    }
  }

  QSet<QString> localPaths;
  for (const LibraryHit& h : local)
    if (h.url) localPaths.insert(h.url->path());
  QList<LibraryHit> out;
  for (const Vavoz::Drive& drive : std::as_const(drives)) {
    auto asking = services.vavozSearch(snapshot.query, drive, kVavozPerDrive);
    const Vavoz::Result<QList<Vavoz::Asset>> answer = co_await asking;
    if (!self || cancel.isCancelled()) co_return {};
    if (!answer.ok() || !answer.value) continue;  // a failing drive adds nothing
    const auto m = mount(drive);
    for (const Vavoz::Asset& asset : *answer.value) {
      const std::optional<QUrl> url = LibrarySearch::fileOnDrive(m, asset);
      if (url && localPaths.contains(url->path())) continue;
      LibraryHit hit;
      hit.url = url;
      hit.peak = 1.0;
      hit.score = static_cast<float>(asset.score.value_or(0));
      hit.vavoz = LibraryHit::VavozPair{drive, asset};
      hit.placeholder =
          !url || (services.isPlaceholder && services.isPlaceholder(url->toLocalFile()));
      out.append(hit);
    }
  }
  co_return out;
}
