// Attaching a source (LibrarySources), and the library panel's attaching,
// detaching and listing of sources.

#include "Engine/Library/LibrarySources.h"

#include "Engine/Library/LibraryPanelState.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QtConcurrent>

namespace {

QFuture<QList<MediaSources::File>> listInBackground(
    std::function<QList<MediaSources::File>(MediaSource)> scan, MediaSource source) {
  return Workers::fileWalks().run([scan = std::move(scan), source = std::move(source)] {
    return scan ? scan(source) : QList<MediaSources::File>{};
  });
}

}  // namespace

namespace LibrarySources {

std::optional<MediaSource> attachedAt(const ProjectState& state, const QString& path) {
  for (const MediaSource& s : state.sources)
    if (s.path == path) return s;
  return std::nullopt;
}

Attached attach(const ProjectState& current, const MediaSource& source, const Commit& commit,
                const Capture& capture) {
  if (const std::optional<MediaSource> recorded = attachedAt(current, source.path))
    return {Attached::Outcome::alreadyAttached, *recorded};
  if (!commit([&source](ProjectState& state) { state.sources.append(source); }))
    return {Attached::Outcome::refused, source};
  if (capture)
    capture(QStringLiteral("library_source_added"),
            {{QStringLiteral("kind"), mediaSourceKindRawValue(source.kind)}});
  return {Attached::Outcome::added, source};
}

}  // namespace LibrarySources

void LibraryPanelState::addSource(const MediaSource& source) {
  const LibrarySources::Attached attached = LibrarySources::attach(
      store_.state(), source,
      [this](const ProjectStore::Change& change) {
        store_.mutate(change);
        return true;
      },
      services_.capture);
  setScope(Scope::of(attached.source.id));
}

void LibraryPanelState::removeSource(const MediaSource& source) {
  store_.mutate([&](ProjectState& state) {
    state.sources.removeIf([&](const MediaSource& s) { return s.id == source.id; });
  });
  if (scope_.source == source.id) setScope(Scope::project());
}

void LibraryPanelState::rescan() {
  if (scanTask_) scanTask_->cancel();
  scanTask_.reset();
  const std::optional<MediaSource> source = currentSource();
  if (!source) {
    if (!sourceFiles_.isEmpty()) {
      sourceFiles_.clear();
      emit sourceFilesChanged();
    }
    setScanning(false);
    return;
  }
  setScanning(true);
  CancelFlag cancel;
  scanTask_ = cancel;
  runScan(*source, cancel);
}

QCoro::Task<void> LibraryPanelState::runScan(MediaSource source, CancelFlag cancel) {
  QPointer<LibraryPanelState> self(this);
  // The future is made before the await: g++ 12 mishandles temporaries with
  // captures inside a co_await expression.
  QFuture<QList<MediaSources::File>> listing = listInBackground(services_.scan, source);
  const QList<MediaSources::File> files = co_await listing;
  if (!self || cancel.isCancelled()) co_return;
  const bool listed = files != sourceFiles_;
  if (listed) {
    sourceFiles_ = files;
    emit sourceFilesChanged();
  }
  setScanning(false);
  // A search started with the scope ran on the files known then: ask again
  // over the listing, so its answer is not the empty one of before.
  if (listed && isSearching()) search(true);
  // Lists built outside braces: g++ 12 destroys the elements of a braced
  // list in a coroutine twice.
  QList<MediaSource> indexed;
  indexed.append(source);
  if (services_.ensureIndexed) services_.ensureIndexed(indexed);
}
