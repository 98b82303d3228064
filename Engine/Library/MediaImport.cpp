#include "Engine/Library/MediaImport.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsSeparateSound.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/ProcessMemory.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace MediaImport {

const QSet<QString>& imageExtensions() {
  static const QSet<QString> kImages = {"png", "jpg", "jpeg", "heic", "tiff", "webp", "gif", "bmp"};
  return kImages;
}

MediaResult<Prepared> prepare(int index, const QUrl& url) {
  if (!url.isLocalFile())
    return mediaError(MediaErrorKind::NotLocalFile, url.toDisplayString(QUrl::RemoveUserInfo));
  const QString path = url.toLocalFile();
  const QFileInfo file(path);
  const QString quoted = QLatin1Char('"') + file.fileName() + QLatin1Char('"');

  MediaAsset asset;
  asset.url = url;
  asset.name = file.completeBaseName();  // without the last extension only
  // The size and birth time come from the probe's checks of the open file.
  const auto fileFacts = [&asset](const MediaInfo& info) {
    asset.fileSizeBytes = info.fileSize;
    if (info.fileCreationDate && info.fileCreationDate->isValid())
      asset.createdAt = ReferenceDate::fromDateTime(*info.fileCreationDate);
  };

  if (imageExtensions().contains(MediaScan::extensionOf(file.fileName()))) {
    // A still is only taken when its picture decodes; its size is not kept.
    const auto still = MediaProbe::probe(path);
    if (!still) return still.error();
    fileFacts(still.value());
    asset.duration = 0;
    asset.hasVideo = false;
    asset.hasAudio = false;
    asset.isImage = true;
    return Prepared{.index = index, .media = asset};
  }

  // The first picture (or sound) must decode: a header can state tracks and
  // a length that no sample backs.
  MediaProbe::Options options;
  options.decodeFirst = true;
  const auto probed = MediaProbe::probe(path, options);
  if (!probed) return probed.error();
  const MediaInfo& info = probed.value();
  fileFacts(info);
  if (!info.durationValid || !(info.duration > 0))
    return MediaError{MediaErrorKind::NotMedia,
                      quoted + QStringLiteral(" states no length: it holds no frames or samples.")};
  if (!info.hasVideo && !info.hasAudio)
    return mediaError(MediaErrorKind::NotMedia, file.fileName());
  // A rate no recorder makes is a damaged or made-up header: at 1 Hz a few
  // bytes of samples read as hours of sound.
  if (info.hasAudio &&
      (info.audioSampleRate < kLowestSampleRate || info.audioSampleRate > kHighestSampleRate))
    return MediaError{MediaErrorKind::NotMedia,
                      quoted + QStringLiteral(" claims a sound of %1 samples a second, which no "
                                              "recorder makes (%2 to %3): it can't be imported.")
                                   .arg(info.audioSampleRate)
                                   .arg(kLowestSampleRate)
                                   .arg(kHighestSampleRate)};
  std::optional<QString> damage;
  if (info.firstPictureSeconds && *info.firstPictureSeconds >= kDamagedOpening)
    damage = QStringLiteral("the first %1 s of %2 don't decode")
                 .arg(std::max<qint64>(1, std::llround(*info.firstPictureSeconds)))
                 .arg(file.fileName());
  asset.duration = info.duration;
  asset.hasVideo = info.hasVideo;
  asset.hasAudio = info.hasAudio;
  asset.isImage = false;
  if (info.hasVideo) {
    if (!info.size.isEmpty()) {
      asset.width = std::abs(info.size.width());
      asset.height = std::abs(info.size.height());
    }
    if (info.nominalFrameRate > 0) asset.fps = std::round(info.nominalFrameRate * 100) / 100;
  }
  return Prepared{index, asset, damage, info.hasVideo && info.hdr, info.soundTracks};
}

namespace {
Neighbours& installed() {
  static Neighbours neighbours;
  return neighbours;
}
}  // namespace

void installNeighbours(Neighbours neighbours) { installed() = std::move(neighbours); }

Services defaultServices() {
  Services services;
  services.capture = [](QString event, QVariantMap properties) {
    QorAnalytics::capture(event, properties);
  };
  const Neighbours& neighbours = installed();
  services.detectLog = neighbours.detectLog;
  services.fetchTranscript = neighbours.fetchTranscript;
  services.autoIndex = neighbours.autoIndex;
  return services;
}

namespace {

// The probes of every import share this pool, so no more than kMaxProbes
// files are open for probing at once however many imports run. A probe is
// mostly decoding, so more probes than two a core only queue behind each
// other, and the main thread behind them all.
WorkerPool& probePool() {
  static WorkerPool& pool = []() -> WorkerPool& {
    // A probe opens and frees demuxers and decoders of a few megabytes file
    // after file; under glibc's start-up limit each free handed them back and
    // the next file faulted them in again (tens of page faults a file for
    // small clips). The limit a 1080p RGBA picture's free sets anyway.
    ProcessMemory::keepFreedHeapUpTo(qint64(8) << 20);
    return Workers::named(QStringLiteral("MediaImport probes"),
                          std::min(kMaxProbes, 2 * std::max(1, QThread::idealThreadCount())),
                          QThread::InheritPriority);
  }();
  return pool;
}

// A probe thread yields to the main thread: with more probes than cores
// the main thread otherwise waits its turn behind them (ticks 10-17 ms
// apart on two cores, 7-11 ms with the probes at nice 5).
constexpr int kProbeNiceness = 5;

// Walking the dropped folders and reading the cameras' log marks
// ("qor.importScan"): a whole import's file-system work, kept off Qt's
// global pool, which Qt's painting shares. Reading log marks ends at the
// pool's stop.
WorkerPool& scanPool() {
  static WorkerPool& pool =
      Workers::named(QStringLiteral("qor.importScan"), 2, QThread::InheritPriority);
  return pool;
}

QCoro::Task<MediaScan::Expansion> expandOnWorker(QList<QUrl> urls) {
  auto work = scanPool().run([urls] { return MediaScan::expand(urls, true); });
  co_return co_await work;
}

// Every file of `files` probed on the pool; the readable ones by index.
using PrepareFn = std::function<MediaResult<Prepared>(int, QUrl)>;
struct Probed {
  QList<Prepared> kept;     // by index
  QStringList refusals;     // the refused files' messages, by index
  QStringList damaged;      // the kept files' damage clauses, by index
  QStringList hdr;          // the kept HDR files' names, by index
  QStringList soundTracks;  // the kept files' sentences about their other sound tracks
};
QCoro::Task<Probed> probeAll(QList<QUrl> files, PrepareFn prepare);

// The lowest video track that is not locked: the batch goes there.
qint64 placementVideoTrack(const ProjectState& state) {
  qint64 track = 0;
  while (DocumentQueries::isLockedVideoTrack(state, track)) ++track;
  return track;
}

double endOfAudioTrack(const ProjectState& state, qint64 track) {
  double end = 0;
  for (const AudioClip& a : DocumentQueries::audioOnTrack(state, track))
    end = std::max(end, a.timelineEnd());
  return end;
}

// Lays the batch on the timeline and adds it to the library. True when at
// least one clip was laid.
bool placeBatch(ProjectState& s, const QList<Prepared>& batch) {
  const qint64 videoTrack = placementVideoTrack(s);
  bool laid = false;
  for (const Prepared& p : batch) {
    const MediaAsset& asset = p.media;
    s.library.append(asset);
    if (asset.isImage) {
      // A still is a video clip of its one picture, as long as a still
      // lasts unless the user says otherwise.
      VideoClip v;
      v.name = asset.name;
      v.sourceURL = asset.url;
      v.sourceDuration = kDefaultStillSeconds;
      v.timelineStart = DocumentQueries::endOfTrack(s, videoTrack);
      v.track = videoTrack;
      if (videoTrack >= s.videoTrackCount) s.videoTrackCount = videoTrack + 1;
      s.clips.append(v);
      laid = true;
    } else if (asset.hasVideo) {
      VideoClip v;
      v.name = asset.name;
      v.sourceURL = asset.url;
      v.sourceDuration = asset.duration;
      v.timelineStart = DocumentQueries::endOfTrack(s, videoTrack);
      v.track = videoTrack;
      if (asset.hasAudio) {
        // With every audio track busy the sound stays in the clip rather than
        // landing over other sound.
        if (const auto track = EditorOps::openAudioTrack(v.timelineStart, asset.duration, 0, s)) {
          const QUuid link = QUuid::createUuid();
          AudioClip a;
          a.name = asset.name;
          a.sourceURL = asset.url;
          a.sourceDuration = asset.duration;
          a.timelineStart = v.timelineStart;
          a.track = *track;
          a.linkID = link;
          if (*track >= s.audioTrackCount) s.audioTrackCount = *track + 1;
          s.audio.append(a);
          v.isMuted = true;
          v.linkID = link;
        }
      }
      if (videoTrack >= s.videoTrackCount) s.videoTrackCount = videoTrack + 1;
      s.clips.append(v);
      laid = true;
    } else if (asset.hasAudio) {
      AudioClip a;
      a.name = asset.name;
      a.sourceURL = asset.url;
      a.sourceDuration = asset.duration;
      a.timelineStart = endOfAudioTrack(s, 0);
      a.track = 0;
      s.audio.append(a);
      laid = true;
    }
  }
  return laid;
}

// The canvas follows the first movie of a batch laid on an empty picture
// timeline.
std::optional<CanvasRatio> ratioFor(const ProjectState& state, const QList<Prepared>& batch) {
  if (!state.clips.isEmpty() || !state.motions.isEmpty()) return std::nullopt;
  const auto first = std::find_if(batch.begin(), batch.end(), [](const Prepared& p) {
    return p.media.hasVideo && !p.media.isImage;
  });
  if (first == batch.end() || !first->media.width || !first->media.height) return std::nullopt;
  if (*first->media.width <= 0 || *first->media.height <= 0) return std::nullopt;
  const auto ratio = closestCanvasRatio(*first->media.width, *first->media.height);
  if (!ratio || *ratio == state.ratio) return std::nullopt;
  return ratio;
}

}  // namespace

QCoro::Task<MediaScan::Report> importFiles(QList<QUrl> urls, ProjectStore& store,
                                           std::optional<Placement> placement) {
  co_return co_await importFiles(std::move(urls), store, placement, defaultServices());
}

QCoro::Task<MediaScan::Report> importFiles(QList<QUrl> urls, ProjectStore& storeRef,
                                           std::optional<Placement> placement, Services services) {
  QPointer<ProjectStore> store(&storeRef);
  const MediaScan::Expansion expansion = co_await expandOnWorker(std::move(urls));
  MediaScan::Report report;
  report.folders = expansion.folders;
  report.skipped = expansion.skipped;
  report.hitCap = expansion.hitCap;
  const QList<QUrl>& files = expansion.urls;
  if (files.isEmpty()) co_return report;

  if (services.capture)
    services.capture(QStringLiteral("media_imported"), {{QStringLiteral("count"), files.size()}});

  const Probed probed = co_await probeAll(files, services.prepare);
  if (services.stopped && services.stopped()) {
    report.stopped = true;
    co_return report;
  }
  const QList<Prepared>& batch = probed.kept;
  report.imported = batch.size();
  report.unreadable = files.size() - batch.size();
  report.refusals = probed.refusals;
  report.damaged = probed.damaged;
  report.hdr = probed.hdr;
  report.soundTracks = probed.soundTracks;
  if (batch.isEmpty() || !store) co_return report;

  const bool libraryOnly =
      placement == Placement::libraryOnly || (!placement && files.size() > kTimelineBatch);
  if (libraryOnly) {
    store->mutate([&](ProjectState& s) {
      for (const Prepared& p : batch) s.library.append(p.media);
    });
  } else {
    if (const auto ratio = ratioFor(store->state(), batch))
      store->mutate([&](ProjectState& s) { s.ratio = *ratio; });
    store->mutate([&](ProjectState& s) { report.placedOnTimeline = placeBatch(s, batch); });
    QList<QUrl> movies;
    for (const Prepared& p : batch)
      if (p.media.hasVideo && !p.media.isImage) movies.append(p.media.url);
    if (!movies.isEmpty()) convertLogFootage(movies, *store, services);
  }

  const double longest = batch.size() == 1 ? 3600 : 1800;
  QList<QUrl> toWarm;
  for (const Prepared& p : batch)
    if (p.media.hasAudio && !p.media.isImage && p.media.duration <= longest && toWarm.size() < 10)
      toWarm.append(p.media.url);
  if (!toWarm.isEmpty()) warmTranscripts(toWarm, services);

  if (libraryOnly && batch.size() > kTimelineBatch && services.autoIndex) {
    QList<MediaAsset> assets;
    for (const Prepared& p : batch) assets.append(p.media);
    services.autoIndex(assets);
  }
  co_return report;
}

namespace {

QCoro::Task<Probed> probeAll(QList<QUrl> files, PrepareFn prepare) {
  if (!prepare) prepare = MediaImport::prepare;
  // One mapped job over the batch: the pool's threads take the files in the
  // batch's order, at most kMaxProbes at once, and the results are sorted
  // out on a worker too, so the main thread queues one job and resumes once
  // for the whole batch, not once a file.
  QList<int> indexes(files.size());
  std::iota(indexes.begin(), indexes.end(), 0);
  QFuture<Probed> probing =
      probePool()
          .mapped(std::move(indexes),
                  [prepare, files](int i) -> MediaResult<Prepared> {
                    // Once the pool stops, the rest of a batch is not opened: quitting
                    // waits only for the probes under way.
                    if (probePool().stopped())
                      return mediaError(MediaErrorKind::Cancelled, files.at(i).toLocalFile());
                    Workers::lowerCallingThread(kProbeNiceness);
                    return prepare(i, files.at(i));
                  })
          .then(QtFuture::Launch::Async, [](QFuture<MediaResult<Prepared>> done) {
            Probed out;
            for (int i = 0; i < done.resultCount(); ++i) {
              MediaResult<Prepared> result = done.resultAt(i);
              if (result)
                out.kept.append(result.take());
              else
                out.refusals.append(result.error().message);
            }
            std::stable_sort(
                out.kept.begin(), out.kept.end(),
                [](const Prepared& a, const Prepared& b) { return a.index < b.index; });
            for (const Prepared& p : out.kept) {
              if (p.damage) out.damaged.append(*p.damage);
              const QString name = QFileInfo(p.media.url.toLocalFile()).fileName();
              if (p.hdr) out.hdr.append(name);
              if (p.soundTracks > 1)
                out.soundTracks.append(MediaScan::soundTracksSentence(name, p.soundTracks));
            }
            return out;
          });
  co_return co_await probing;
}

// Holds the queue of one warming call; each of up to three runners takes the
// next file when its fetch ends.
struct WarmQueue {
  QList<QUrl> urls;
  std::function<QCoro::Task<void>(QUrl)> fetch;
};

QCoro::Task<void> warmRunner(std::shared_ptr<WarmQueue> queue) {
  while (!queue->urls.isEmpty()) {
    const QUrl url = queue->urls.takeFirst();
    co_await queue->fetch(url);
  }
}

}  // namespace

void convertLogFootage(QList<QUrl> sources, ProjectStore& storeRef, const Services& services) {
  if (!services.detectLog || sources.isEmpty()) return;
  QPointer<ProjectStore> store(&storeRef);
  auto detect = services.detectLog;
  auto work = [](QPointer<ProjectStore> store, QList<QUrl> sources,
                 std::function<std::optional<CameraLog>(QUrl)> detect) -> QCoro::Task<void> {
    auto detection = scanPool().run([sources, detect] {
      QHash<QUrl, CameraLog> logs;
      for (const QUrl& url : sources) {
        if (scanPool().stopped()) break;
        if (const auto log = detect(url)) logs.insert(url, *log);
      }
      return logs;
    });
    const QHash<QUrl, CameraLog> logs = co_await detection;
    if (logs.isEmpty() || !store) co_return;
    store->mutate([&](ProjectState& s) {
      for (qsizetype i = 0; i < s.clips.size(); ++i) {
        const VideoClip& clip = s.clips.at(i);
        const auto log = logs.constFind(clip.sourceURL);
        if (log == logs.constEnd() || clip.primaryGrade().input) continue;
        GradeSettings grade = clip.primaryGrade();
        grade.input = *log;
        s.clips[i].setPrimaryGrade(grade);
      }
    });
  };
  work(store, std::move(sources), std::move(detect));
}

void warmTranscripts(QList<QUrl> urls, const Services& services) {
  if (!services.fetchTranscript || urls.isEmpty()) return;
  auto queue = std::make_shared<WarmQueue>(WarmQueue{std::move(urls), services.fetchTranscript});
  for (int i = 0; i < 3; ++i) warmRunner(queue);
}

void warmTranscripts(ProjectStore& store, int limit) {
  warmTranscripts(store, limit, defaultServices());
}

void warmTranscripts(ProjectStore& store, int limit, const Services& services) {
  const ProjectState& s = store.state();
  QList<VideoClip> clips(s.clips.begin(), s.clips.end());
  std::stable_sort(clips.begin(), clips.end(), [](const VideoClip& a, const VideoClip& b) {
    return a.timelineStart < b.timelineStart;
  });
  QSet<QUrl> seen;
  QList<QUrl> urls;
  for (const VideoClip& clip : clips) {
    if (urls.size() >= limit) break;
    if (seen.contains(clip.sourceURL)) continue;
    seen.insert(clip.sourceURL);
    const auto item = std::find_if(s.library.begin(), s.library.end(),
                                   [&](const MediaAsset& a) { return a.url == clip.sourceURL; });
    if (item != s.library.end() && !item->hasAudio) continue;
    urls.append(clip.sourceURL);
  }
  if (!urls.isEmpty()) warmTranscripts(urls, services);
}

}  // namespace MediaImport
