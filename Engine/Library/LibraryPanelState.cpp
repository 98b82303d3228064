#include "Engine/Library/LibraryPanelState.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <qcoro/qcorotimer.h>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

const QString kGeneratedSounds = QStringLiteral("/qor-video/sounds/");

const QSet<QString>& unsearchableExtensions() {
  static const QSet<QString> set{
      QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
      QStringLiteral("heic"), QStringLiteral("tiff"), QStringLiteral("webp"),
      QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("mp3"),
      QStringLiteral("wav"),  QStringLiteral("m4a"),  QStringLiteral("aac"),
      QStringLiteral("aiff"), QStringLiteral("flac"), QStringLiteral("ogg")};
  return set;
}

QCoro::Task<void> cancellableSleep(std::chrono::milliseconds total, CancelFlag cancel) {
  using namespace std::chrono_literals;
  auto left = total;
  while (left > 0ms && !cancel.isCancelled()) {
    const auto step = std::min<std::chrono::milliseconds>(left, 20ms);
    co_await QCoro::sleepFor(step);
    left -= step;
  }
}

// Parameters by value: the coroutine outlives its caller's lambda.
QCoro::Task<MediaScan::Report> importLibraryOnly(QPointer<ProjectStore> store, QUrl url) {
  if (!store) co_return MediaScan::Report{};
  QList<QUrl> urls;  // no braced list: g++ 12 mis-compiles them in coroutines
  urls.append(url);
  co_return co_await MediaImport::importFiles(urls, *store, MediaImport::Placement::libraryOnly);
}

}  // namespace

LibraryPanelState::Services LibraryPanelState::defaultServices(ProjectStore& store) {
  Services s;
  s.ensureIndexed = [](QList<MediaSource> sources) { SourceIndexer::shared().ensure(sources); };
  s.enqueueIndex = [](QList<QUrl> urls) { VisualIndex::shared().enqueue(urls); };
  s.vavozKey = []() { return Vavoz::shared().apiKey(); };
  s.knownDrives = []() { return Vavoz::shared().knownDrives(); };
  s.mountPoint = [](Vavoz::Drive d) { return Vavoz::shared().mountPoint(d); };
  s.vavozSearch = [](QString q, Vavoz::Drive d, int limit) {
    return Vavoz::shared().search(q, d, limit);
  };
  s.materialize = [](QString path, double timeout) {
    return MediaSources::materialize(path, timeout);
  };
  QPointer<ProjectStore> target(&store);
  s.importFile = [target](QUrl url) { return importLibraryOnly(target, url); };
  s.capture = [](QString event, QVariantMap properties) {
    QorAnalytics::capture(event, properties);
  };
  return s;
}

LibraryPanelState::LibraryPanelState(ProjectStore& store, EditorUIState& ui, Services services,
                                     bool listenToIndexers, QObject* parent)
    : QObject(parent), store_(store), ui_(ui), services_(std::move(services)) {
  if (!services_.sleep) services_.sleep = cancellableSleep;
  connect(&store_, &ProjectStore::stateChanged, this, &LibraryPanelState::sourcesMayHaveChanged);
  if (listenToIndexers) {
    connect(services_.visualIndex ? services_.visualIndex : &VisualIndex::shared(),
            &VisualIndex::epochChanged, this, &LibraryPanelState::visualEpochChanged);
    connect(&SourceIndexer::shared(), &SourceIndexer::epochChanged, this,
            &LibraryPanelState::sourceEpochChanged);
  }
}

LibraryPanelState::~LibraryPanelState() {
  if (searchTask_) searchTask_->cancel();
  if (scanTask_) scanTask_->cancel();
}

void LibraryPanelState::visualEpochChanged() {
  if (isSearching()) search(true);
}

void LibraryPanelState::sourceEpochChanged(int epoch) {
  if (isSearching() && currentSource() && epoch % kSourceEpochStep == 0) search(true);
}

void LibraryPanelState::setScope(const Scope& scope) {
  if (scope == scope_) return;
  scope_ = scope;
  shownSource_ = currentSource();
  emit scopeChanged();
  setSelected(std::nullopt);
  rescan();
  if (isSearching()) search(true);
}

void LibraryPanelState::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  emit queryChanged();
  search(false);
}

void LibraryPanelState::submit() { search(true); }

void LibraryPanelState::clearSearch() {
  setQuery(QString());
  publish({}, false);
}

qsizetype LibraryPanelState::trimmedLength(const QString& query) {
  qsizetype from = 0, to = query.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (from < to && blank(query.at(from))) ++from;
  while (to > from && blank(query.at(to - 1))) --to;
  return to - from;
}

bool LibraryPanelState::isSearching() const { return trimmedLength(query_) >= kMinimumQuery; }

void LibraryPanelState::setSelected(std::optional<LibraryHit> hit) {
  if (hit == selected_) return;
  selected_ = std::move(hit);
  emit selectedChanged();
}

QList<MediaAsset> LibraryPanelState::assets() const {
  QList<MediaAsset> out;
  for (const MediaAsset& a : store_.state().library)
    if (!a.url.path().contains(kGeneratedSounds)) out.append(a);
  return out;
}

std::optional<MediaSource> LibraryPanelState::currentSource() const {
  if (!scope_.source) return std::nullopt;
  for (const MediaSource& s : store_.state().sources)
    if (s.id == *scope_.source) return s;
  return std::nullopt;
}

QList<QUrl> LibraryPanelState::searchableURLs() const {
  QList<QUrl> out;
  if (!currentSource()) {
    for (const MediaAsset& a : assets())
      if (a.hasVideo && !a.isImage) out.append(a.url);
    return out;
  }
  for (const MediaSources::File& f : sourceFiles_) {
    if (f.isPlaceholder) continue;
    if (unsearchableExtensions().contains(QFileInfo(f.path).suffix().toLower())) continue;
    out.append(QUrl::fromLocalFile(f.path));
  }
  return out;
}

QString LibraryPanelState::placeWord() const {
  const auto source = currentSource();
  return source ? mediaSourceKindLabel(source->kind) : QStringLiteral("the drive");
}

QString LibraryPanelState::placedSource(const LibraryHit& hit) const {
  if (hit.vavoz) return QStringLiteral("vavoz");
  const auto source = currentSource();
  return source ? mediaSourceKindRawValue(source->kind) : QStringLiteral("library");
}

void LibraryPanelState::publish(QList<LibraryHit> hits, std::optional<bool> searching) {
  if (hits != hits_) {
    hits_ = std::move(hits);
    emit hitsChanged();
  }
  if (searching) setSearching(*searching);
}

void LibraryPanelState::setSearching(bool searching) {
  if (searching == searching_) return;
  searching_ = searching;
  emit searchingChanged();
}

void LibraryPanelState::setScanning(bool scanning) {
  if (scanning == scanning_) return;
  scanning_ = scanning;
  emit scanningChanged();
}

void LibraryPanelState::notice(const std::optional<QString>& text) { ui_.setImportNotice(text); }

// The shown source went away (an undo, another window's edit), or changed
// in any of its fields: back to the project.
void LibraryPanelState::sourcesMayHaveChanged() {
  if (!scope_.source) return;
  const std::optional<MediaSource> now = currentSource();
  if (!now || (shownSource_ && *now != *shownSource_)) setScope(Scope::project());
}
