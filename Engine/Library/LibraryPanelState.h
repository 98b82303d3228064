#pragma once
// The library panel's state without its views: what it browses (the
// project or one attached source), the search field's query and results,
// the selected item, the current source's files, and the operations behind
// the views (search, select, place, attach, detach, rescan).
//
//   operation      writes the document              notices / events
//   search         never                            none
//   select         never                            "Fetching <name> from <place>…"
//   place          an import (library only), then   see LibraryPlacing.cpp;
//                  one placement step               "library_placed"
//   addSource      one step (none when the path     "library_source_added" {"kind"}
//                  is attached: the scope switches)
//   removeSource   one step                         none
//   rescan         never                            none
//
// Searches: typing waits out a 280 ms pause (Return does not), at least 3
// characters after trimming; each search cancels the one before, and a
// cancelled search publishes nothing. Local results come first and are
// published at once: the items whose name holds every word of the query
// (LibrarySearch::nameMatches; in the project its assets, images and sounds
// too, by name or file name; in a source its files, by file name; at most
// kNameLimit, in their order), then the picture matches when the models are
// installed (without them, names only). Vavoz results (the first 3 drives, 8 results each,
// or the drives mounted at the current Vavoz source) follow them, a Vavoz
// file already among the local results dropped.
//
// Thread contract: a QObject of the main thread; every member is read and
// written there. Searches and listings run on the thread pool with copies
// of what they need and come back to the main thread before they touch
// anything.

#include "Engine/Footage/VisualSearch.h"
#include "Engine/Library/LibraryHit.h"
#include "Engine/Library/LibraryPlacement.h"
#include "Engine/Sources/MediaScan.h"
#include "Engine/Sources/MediaSources.h"
#include "Engine/Sources/Vavoz.h"
#include "Platform/Cancel.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class EditorUIState;
class ProjectStore;

class LibraryPanelState : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMinimumQuery = 3;  // characters after trimming
  static constexpr std::chrono::milliseconds kDebounce{280};
  static constexpr int kLocalLimit = 12;
  static constexpr int kNameLimit = 12;     // name matches, before the picture matches
  static constexpr int kPerFile = 3;        // project scope
  static constexpr int kPerFileSource = 2;  // a source
  static constexpr int kVavozDrives = 3;
  static constexpr int kVavozPerDrive = 8;
  static constexpr double kDownloadTimeout = 120;  // seconds
  static constexpr int kSourceEpochStep = 10;      // source results refresh every 10th epoch

  // What the panel browses: the project (no id) or one attached source.
  struct Scope {
    std::optional<QUuid> source;
    static Scope project() { return {}; }
    static Scope of(const QUuid& id) { return {id}; }
    bool operator==(const Scope&) const = default;
  };

  // The neighbours the panel calls; tests replace any of them.
  struct Services {
    std::function<bool()> modelsInstalled = VisualModels::isInstalled;
    // Run on the thread pool.
    std::function<QList<VisualSearch::Hit>(QString, QList<QUrl>, int, int)> visualSearch =
        [](QString query, QList<QUrl> urls, int limit, int perFile) {
          return VisualSearch::search(query, urls, limit, perFile);
        };
    std::function<QList<VisualSearch::Hit>(QString, QList<MediaSource>, int, int)> sourceSearch =
        SourceIndexer::search;
    std::function<void(QList<MediaSource>)> ensureIndexed;
    std::function<void(QList<QUrl>)> enqueueIndex;
    // The picture index whose epoch re-runs a shown search; none: the
    // shared one.
    VisualIndex* visualIndex = nullptr;
    // Vavoz: the stored key, the remembered drives, a drive's mount point,
    // one drive's search.
    std::function<QCoro::Task<std::optional<QString>>()> vavozKey;
    std::function<QList<Vavoz::Drive>()> knownDrives;
    std::function<std::optional<QString>(Vavoz::Drive)> mountPoint;
    std::function<QCoro::Task<Vavoz::Result<QList<Vavoz::Asset>>>(QString, Vavoz::Drive, int)>
        vavozSearch;
    std::function<bool(QString)> isPlaceholder = MediaSources::isPlaceholder;
    std::function<QCoro::Task<bool>(QString, double)> materialize;
    // Run on the thread pool.
    std::function<QList<MediaSources::File>(MediaSource)> scan = MediaSources::scan;
    // The library-only import of one file.
    std::function<QCoro::Task<MediaScan::Report>(QUrl)> importFile;
    std::function<void(QString, QVariantMap)> capture;
    // The debounce's wait; ends early without error when cancelled.
    std::function<QCoro::Task<void>(std::chrono::milliseconds, CancelFlag)> sleep;
    // The playhead time, for a click placement.
    std::function<double()> playheadTime;
  };

  // The app's services over the shared Vavoz client, indexers, importer and
  // analytics; `playheadTime` is left to the caller.
  static Services defaultServices(ProjectStore& store);

  // Over shared objects, none owned; both must outlive the state. Listens
  // to the shared indexers' epochs when `listenToIndexers`.
  LibraryPanelState(ProjectStore& store, EditorUIState& ui, Services services,
                    bool listenToIndexers = true, QObject* parent = nullptr);
  ~LibraryPanelState() override;

  // ---- State ----------------------------------------------------------------
  const Scope& scope() const { return scope_; }
  // Clears the selection, lists the new scope's files and, while a search
  // is shown, searches again at once. Nothing when the scope is the same.
  void setScope(const Scope& scope);
  const QString& query() const { return query_; }
  // Every change searches after the pause.
  void setQuery(const QString& query);
  // Return in the search field: searches at once.
  void submit();
  // Clear button: empty query, no results.
  void clearSearch();
  const QList<LibraryHit>& hits() const { return hits_; }
  bool searching() const { return searching_; }
  // A query of at least three characters after trimming spaces and tabs.
  bool isSearching() const;
  // The length of `query` without the spaces and tabs at its ends, the
  // length the search itself counts.
  static qsizetype trimmedLength(const QString& query);
  const std::optional<LibraryHit>& selected() const { return selected_; }
  void setSelected(std::optional<LibraryHit> hit);
  const QList<MediaSources::File>& sourceFiles() const { return sourceFiles_; }
  bool scanning() const { return scanning_; }

  // ---- Derived lists -------------------------------------------------------
  // The library without qor's own generated sounds ("/qor-video/sounds/").
  QList<MediaAsset> assets() const;
  // The attached source the scope names; none in the project scope or when
  // the source is gone.
  std::optional<MediaSource> currentSource() const;
  // The files a picture search looks at: the project's videos (no images),
  // or the current source's local files that are neither images nor sound.
  QList<QUrl> searchableURLs() const;

  // ---- Operations ------------------------------------------------------------
  // Restarts the search; `now` skips the pause.
  void search(bool now);
  // Shows the item; a cloud placeholder is fetched first (up to 120 s).
  QCoro::Task<void> select(LibraryHit hit);
  // Puts the item on the timeline at the playhead (importing it first when
  // it is not in the library). Each call is its own task.
  QCoro::Task<void> place(LibraryHit hit);
  // Attaches a source (one undo step) and shows it; an attached path is
  // shown without a change.
  void addSource(const MediaSource& source);
  // Detaches it (one undo step); the project is shown when it was current.
  void removeSource(const MediaSource& source);
  // Lists the current source's files again in the background; a newer
  // listing drops an older one's result.
  void rescan();

  // A library file's picture index was written: search again while a
  // search is shown.
  void visualEpochChanged();
  // A source's index changed: search again while a search of the current
  // source is shown, at every tenth epoch only.
  void sourceEpochChanged(int epoch);

  // The place word of the select notice for the current source.
  QString placeWord() const;
  // The "source" property of "library_placed".
  QString placedSource(const LibraryHit& hit) const;

 signals:
  void scopeChanged();
  void queryChanged();
  void hitsChanged();
  void searchingChanged();
  void selectedChanged();
  void sourceFilesChanged();
  void scanningChanged();

 private:
  struct Snapshot {
    QString query;
    QList<QUrl> searchable;
    QList<MediaAsset> assets;
    QList<MediaSources::File> files;
    std::optional<MediaSource> source;
  };
  QCoro::Task<void> runSearch(Snapshot snapshot, bool now, CancelFlag cancel);
  static QFuture<QList<LibraryHit>> searchInBackground(Services services, Snapshot snapshot);
  static QList<LibraryHit> localSearch(const Services& services, const Snapshot& snapshot);
  static QList<LibraryHit> nameSearch(const Snapshot& snapshot);
  QCoro::Task<QList<LibraryHit>> vavozResults(const Snapshot& snapshot,
                                              const QList<LibraryHit>& local, CancelFlag cancel);
  QCoro::Task<void> runScan(MediaSource source, CancelFlag cancel);
  void publish(QList<LibraryHit> hits, std::optional<bool> searching);
  void setSearching(bool searching);
  void setScanning(bool scanning);
  void sourcesMayHaveChanged();
  void notice(const std::optional<QString>& text);
  // Downloads a cloud placeholder (up to kDownloadTimeout); false, with the
  // "not finished downloading" notice, when it did not arrive, and false
  // without touching this object when it was destroyed meanwhile.
  QCoro::Task<bool> fetchPlaceholder(QUrl url, QString name);

  ProjectStore& store_;
  EditorUIState& ui_;
  Services services_;
  Scope scope_;
  std::optional<MediaSource> shownSource_;  // the source as it was when it was chosen
  QString query_;
  QList<LibraryHit> hits_;
  bool searching_ = false;
  std::optional<CancelFlag> searchTask_;
  std::optional<LibraryHit> selected_;
  QList<MediaSources::File> sourceFiles_;
  bool scanning_ = false;
  std::optional<CancelFlag> scanTask_;
};
