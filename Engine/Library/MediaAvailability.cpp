#include "Engine/Library/MediaAvailability.h"

#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Deadline.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/MountWatch.h"
#include "Platform/PathProbe.h"
#include "Platform/Volumes.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// The referenced files of one document as the tests see them.
struct Referenced {
  QSet<QString> mountPoints;
  QStringList paths;
  QHash<QString, QList<QUrl>> urlsOf;  // path -> the URLs naming it
};

// What one refresh found, worked out on a worker.
struct Outcome {
  bool changed = false;  // offline differs from the set the refresh began with
  QSet<QUrl> offline;    // empty unless changed: an unchanged set is freed on the worker
  QList<QUrl> cameBack;  // by file name
};

Referenced referencedFiles(const ProjectState& state) {
  Referenced r;
  r.mountPoints = Volumes::mountPoints();
  for (const QUrl& url : MediaAvailability::referencedURLs(state)) {
    // Only local files are tested; anything else never counts as offline.
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    QList<QUrl>& urls = r.urlsOf[path];
    if (urls.isEmpty()) r.paths.append(path);
    urls.append(url);
  }
  return r;
}

Outcome outcomeOf(const Referenced& r, const PathProbe::Answer& answer, const QSet<QUrl>& before) {
  Outcome o;
  for (const QString& path : answer.missing)
    for (const QUrl& url : r.urlsOf.value(path)) o.offline.insert(url);
  // Unanswered files keep the state they had.
  for (const QString& path : answer.unknown)
    for (const QUrl& url : r.urlsOf.value(path))
      if (before.contains(url)) o.offline.insert(url);
  for (const QUrl& url : before) {
    if (o.offline.contains(url) || !url.isLocalFile()) continue;
    if (r.urlsOf.value(url.toLocalFile()).contains(url)) o.cameBack.append(url);
  }
  std::stable_sort(o.cameBack.begin(), o.cameBack.end(),
                   [](const QUrl& a, const QUrl& b) { return a.fileName() < b.fileName(); });
  o.changed = o.offline != before;
  if (!o.changed) o.offline = {};
  return o;
}

QString backNote(const QList<QUrl>& back) {
  if (back.size() == 1) return back.first().fileName() + QStringLiteral(" is back.");
  return QString::number(back.size()) + QStringLiteral(" files are back.");
}

QString foundNote(int found, int of) {
  if (found == of)
    return of == 1 ? QStringLiteral("Found it.")
                   : QStringLiteral("Found all ") + QString::number(of) + u'.';
  return QStringLiteral("Found ") + QString::number(found) + QStringLiteral(" of ") +
         QString::number(of) + u'.';
}

}  // namespace

QStringList MediaAvailability::Place::folders() const {
  QStringList out;
  for (const QUrl& url : urls) {
    const QString folder = QFileInfo(url.toLocalFile()).path();
    if (!out.contains(folder)) out.append(folder);
  }
  std::sort(out.begin(), out.end());
  return out;
}

MediaAvailability::MediaAvailability(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  afterMount_.setSingleShot(true);
  noteTimer_.setSingleShot(true);
  // The delays are promises ("0.4 s after", "for 4 s"): coarse timers may
  // fire 5 % early.
  for (QTimer* t : {&settle_, &afterMount_, &noteTimer_}) t->setTimerType(Qt::PreciseTimer);
  connect(&settle_, &QTimer::timeout, this, [this] { refresh(); });
  connect(&afterMount_, &QTimer::timeout, this, [this] { refresh(); });
  connect(&noteTimer_, &QTimer::timeout, this, [this] {
    lastNote_.reset();
    emit lastNoteChanged();
  });
}

MediaAvailability::~MediaAvailability() = default;

MediaAvailability& MediaAvailability::shared() {
  static MediaAvailability* s = new MediaAvailability;  // lives as long as the process
  return *s;
}

void MediaAvailability::configure(ProjectStore& store, PlaybackController& playback) {
  configure(store, &playback);
}

void MediaAvailability::configure(ProjectStore& store, PlaybackController* playback) {
  if (store_) disconnect(store_, nullptr, this, nullptr);
  store_ = &store;
  playback_ = playback;
  connect(&store, &ProjectStore::revisionChanged, this, [this] { settle_.start(kSettle); });
  // Files are moved and renamed while nothing is edited, most often in a
  // file manager beside the editor: look again when playback starts (and,
  // through lookAgain(), when the editor comes back to the front), so a clip
  // that went is shown as missing before it is needed.
  if (playback) {
    disconnect(playback, &PlaybackController::isPlayingChanged, this, nullptr);
    connect(playback, &PlaybackController::isPlayingChanged, this, [this](bool playing) {
      if (playing) lookAgain();
    });
  }
  if (!mounts_) {
    mounts_ = new MountWatch(this);
    connect(mounts_, &MountWatch::changed, this, [this] { afterMount_.start(kAfterMount); });
  }
  refresh();
}

void MediaAvailability::lookAgain() { settle_.start(kSettle); }

QSet<QUrl> MediaAvailability::referencedURLs(const ProjectState& state) {
  QSet<QUrl> urls;
  urls.reserve(state.clips.size() + state.audio.size() + state.library.size());
  for (const VideoClip& c : state.clips) urls.insert(c.sourceURL);
  for (const AudioClip& a : state.audio) urls.insert(a.sourceURL);
  for (const MediaAsset& m : state.library) urls.insert(m.url);
  return urls;
}

std::optional<QString> MediaAvailability::volumeName(const QUrl& url) {
  if (!url.isLocalFile()) return std::nullopt;
  return Volumes::volumeName(url.toLocalFile());
}

bool MediaAvailability::volumeIsMounted(const QUrl& url) {
  if (!url.isLocalFile()) return true;
  const auto where = Volumes::locate(url.toLocalFile());
  return !where || Volumes::isMounted(where->folder());
}

bool MediaAvailability::isMounted(const QUrl& url) const {
  if (!mountPoints_ || !url.isLocalFile()) return volumeIsMounted(url);
  const auto where = Volumes::locate(url.toLocalFile());
  return !where || mountPoints_->contains(where->folder());
}

QList<MediaAvailability::Place> MediaAvailability::places() const {
  // Group names in first-seen order of a sorted walk, so equal-sized places
  // come out the same way every time.
  QList<QUrl> all(offline_.cbegin(), offline_.cend());
  std::sort(all.begin(), all.end(),
            [](const QUrl& a, const QUrl& b) { return a.toString() < b.toString(); });
  QStringList order;
  QHash<QString, QList<QUrl>> groups;
  for (const QUrl& url : all) {
    const QString name = volumeName(url).value_or(QString());
    if (!groups.contains(name)) order.append(name);
    groups[name].append(url);
  }
  QList<Place> out;
  for (const QString& name : order) {
    Place place;
    place.id = name.isEmpty() ? QStringLiteral("local") : name;
    if (!name.isEmpty()) place.volumeName = name;
    place.urls = groups.value(name);
    std::stable_sort(place.urls.begin(), place.urls.end(),
                     [](const QUrl& a, const QUrl& b) { return a.fileName() < b.fileName(); });
    out.append(place);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Place& a, const Place& b) { return a.urls.size() > b.urls.size(); });
  return out;
}

qsizetype MediaAvailability::offlineTimelineCount(const ProjectState& state) const {
  if (offline_.isEmpty()) return 0;
  qsizetype n = 0;
  for (const VideoClip& c : state.clips) n += offline_.contains(c.sourceURL);
  for (const AudioClip& a : state.audio) n += offline_.contains(a.sourceURL);
  return n;
}

QCoro::Task<void> MediaAvailability::refresh() {
  if (!store_) co_return;
  const quint64 generation = ++refreshGeneration_;
  const QPointer<MediaAvailability> self(this);
  const QSet<QUrl> before = offline_;

  // The document is handed over as a shared copy; collecting its files,
  // testing them and comparing happen off the main thread.
  // Futures and tasks are made before their awaits (g++ 12 and awaited
  // temporaries).
  std::shared_ptr<const Referenced> referenced;
  {
    // Taken out of the future, so that the future (freed here, on the main
    // thread) holds no share of the lists.
    QFuture<Referenced> collecting =
        QtConcurrent::run([state = store_->state()] { return referencedFiles(state); });
    co_await collecting;
    referenced = std::make_shared<const Referenced>(collecting.takeResult());
  }
  if (!self || generation != refreshGeneration_) co_return;
  if (referenced->mountPoints.isEmpty())
    mountPoints_.reset();
  else
    mountPoints_ = referenced->mountPoints;
  PathProbe::Answer answer;
  {
    // The probe's frame holds copies of the paths: it goes before the
    // comparison, so the worker that ends up freeing the document's file
    // lists (10,000 of them in a big project) is not the main thread.
    QCoro::Task<PathProbe::Answer> probing = PathProbe::probe(referenced->paths, statDeadline_);
    answer = co_await std::move(probing);
  }
  if (!self || generation != refreshGeneration_) co_return;
  QFuture<Outcome> comparing =
      QtConcurrent::run([referenced = std::move(referenced), answer = std::move(answer), before] {
        return outcomeOf(*referenced, answer, before);
      });
  Outcome outcome = co_await comparing;
  if (!self || generation != refreshGeneration_) co_return;

  // Only a refresh publishes, and a newer one would have stopped this one:
  // offline_ is still the set `before` was taken from.
  if (outcome.changed) {
    offline_ = std::move(outcome.offline);
    emit offlineURLsChanged();
  }
  if (!outcome.cameBack.isEmpty()) {
    AssetCache::invalidate(QSet<QUrl>(outcome.cameBack.cbegin(), outcome.cameBack.cend()));
    reconnected(outcome.cameBack);
    say(backNote(outcome.cameBack));
  }
  emit refreshed();
}

void MediaAvailability::reconnected(const QList<QUrl>& urls) {
  if (!urls.isEmpty()) emit cameBack(urls);
  ++reconnectEpoch_;
  emit reconnectEpochChanged(reconnectEpoch_);
  if (playback_) playback_->reloadMedia();
}

void MediaAvailability::say(const QString& text) {
  lastNote_ = text;
  noteTimer_.start(kNoteShown);  // a newer note restarts the clock
  emit lastNoteChanged();
}

QCoro::Task<MediaAvailability::Located> MediaAvailability::locate(QUrl chosen) {
  if (!store_) co_return Located{};
  // The files offline as of the last refresh that the document still refers
  // to: a relink just made may not have been refreshed yet (a newer refresh
  // wins over the one a locate awaits), and its old names are gone.
  QSet<QUrl> offline = offline_;
  offline.intersect(referencedURLs(store_->state()));
  if (offline.isEmpty()) co_return Located{};
  const QPointer<MediaAvailability> self(this);
  const int missingCount = int(offline.size());

  // The library's sizes tell same-named files apart.
  QHash<QUrl, qint64> sizes;
  for (const MediaAsset& m : store_->state().library)
    if (m.fileSizeBytes && offline.contains(m.url)) sizes.insert(m.url, *m.fileSizeBytes);
  QList<MissingMediaMatcher::Missing> missing;
  for (const QUrl& url : std::as_const(offline)) {
    MissingMediaMatcher::Missing m{url, std::nullopt};
    if (const auto it = sizes.constFind(url); it != sizes.cend()) m.size = *it;
    missing.append(m);
  }

  CancelFlag cancel;
  QFuture<MissingMediaMatcher::Match> walk = Workers::fileWalks().run(
      [missing, chosen, cancel] { return MissingMediaMatcher::match(missing, chosen, cancel); });
  QCoro::Task<std::optional<MissingMediaMatcher::Match>> waiting =
      Deadline::resultWithin(walk, walkDeadline_);
  auto found = co_await std::move(waiting);
  if (!found) {
    // Out of time: the walk stops at its next entry and answers with what
    // it has, unless it is stuck in the file system.
    cancel.cancel();
    QCoro::Task<std::optional<MissingMediaMatcher::Match>> grace =
        Deadline::resultWithin(walk, std::chrono::milliseconds(500));
    found = co_await std::move(grace);
  }
  if (!self) co_return Located{};
  const QHash<QUrl, QUrl> table = found ? found->relinks : QHash<QUrl, QUrl>{};
  if (table.isEmpty()) {
    say(QStringLiteral("None of the missing files are in there."));
    co_return Located{0, missingCount};
  }
  if (!store_) co_return Located{};
  relink(table);
  QSet<QUrl> touched;
  for (auto it = table.cbegin(); it != table.cend(); ++it) touched << it.key() << it.value();
  AssetCache::invalidate(touched);
  QCoro::Task<void> refreshing = refresh();
  co_await std::move(refreshing);
  if (!self) co_return Located{};
  reconnected(table.values());
  const int foundCount = int(table.size());
  say(foundNote(foundCount, missingCount));
  co_return Located{foundCount, missingCount};
}

void MediaAvailability::relink(const QHash<QUrl, QUrl>& table) {
  if (!store_ || table.isEmpty()) return;
  store_->mutate([&table](ProjectState& s) {
    for (qsizetype i = 0; i < s.clips.size(); ++i)
      if (const auto it = table.constFind(s.clips.at(i).sourceURL); it != table.cend())
        s.clips[i].sourceURL = *it;
    for (qsizetype i = 0; i < s.audio.size(); ++i)
      if (const auto it = table.constFind(s.audio.at(i).sourceURL); it != table.cend())
        s.audio[i].sourceURL = *it;
    for (qsizetype i = 0; i < s.library.size(); ++i)
      if (const auto it = table.constFind(s.library.at(i).url); it != table.cend())
        s.library[i].url = *it;
  });
}
