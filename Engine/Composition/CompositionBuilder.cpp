#include "Engine/Composition/CompositionBuilder.h"

#include "Engine/Composition/BlankVideo.h"
#include "Engine/Composition/KeyHasher.h"
#include "Engine/Composition/TransitionLayers.h"
#include "Engine/Project/DocumentQueries.h"
#include "Platform/Log.h"
#include "Platform/Media/AssetCache.h"

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace CompositionBuilder {
namespace {

constexpr double kOverlapSlack = 0.005;  // a clip may start this much before the lane cursor
constexpr double kShortenSlack = 0.02;   // files ending this close to S are not shortened

MediaTime secs(double s) { return MediaTime::fromSeconds(s, kCompositionTimescale); }

// "0.0", "20.0", "2.5": shortest decimal form with a fractional digit.
QString seconds(double v) {
  QString s = QString::number(v, 'g', 17);
  for (int p = 1; p <= 17; ++p) {
    const QString t = QString::number(v, 'g', p);
    if (t.toDouble() == v) {
      s = t;
      break;
    }
  }
  if (!s.contains('.') && !s.contains('e') && !s.contains("inf") && !s.contains("nan")) s += ".0";
  return s;
}

qint64 laneCount(qint64 declared, qint64 highestPlusOne) {
  return std::max<qint64>(0, std::max(declared, highestPlusOne));
}

struct BuildState {
  BuildState(const ProjectState& d, BuildOptions o) : doc(d), options(o) {}
  const ProjectState& doc;
  BuildOptions options;
  std::shared_ptr<Composition> composition = std::make_shared<Composition>();
  RampLedger ledger;
  QList<AudioMixInputParametersPtr> params;
  QList<AudioAssignment> assignments;
  QList<PlacedClip> placed;
  QList<QUuid> dropped;
  QStringList unreadable;
  std::optional<PlacedLayer> base;

  void leftOutUnreadable(const QUrl& url) {
    const QString file = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (!unreadable.contains(file)) unreadable.append(file);
  }
};

void layBlankBase(BuildState& b, double L) {
  const auto url = BlankVideo::url();
  if (!url) return;
  const MediaAssetPtr asset = AssetCache::asset(QUrl::fromLocalFile(*url));
  const auto tracks = asset->tracks(MediaType::video);
  if (!tracks || tracks.value().isEmpty()) return;
  const AssetTrack source = tracks.value().first();
  auto track = b.composition->addTrack(MediaType::video);
  if (!track) return;
  double c = 0;
  while (L + 1 > c) {
    const double chunk = std::min(L + 1 - c, 10.0);
    const auto inserted =
        track->insertTimeRange({MediaTime::zero(), secs(chunk)}, asset, source, secs(c));
    if (!inserted) {
      Log::outputLine(QStringLiteral("qor"), QStringLiteral("blank base insert failed at %1s: %2")
                                                 .arg(seconds(c), inserted.error().message));
      b.composition->removeTrack(track);
      return;
    }
    c += chunk;
  }
  PlacedLayer layer;
  layer.clipID = QUuid::createUuid();
  layer.trackID = track->trackID();
  layer.zIndex = -1;
  layer.start = 0;
  layer.end = L + 1;
  b.base = layer;
}

std::optional<AssetTrack> firstTrack(const MediaAssetPtr& asset, MediaType type) {
  const auto tracks = asset->tracks(type);
  if (!tracks || tracks.value().isEmpty()) return std::nullopt;
  return tracks.value().first();
}

void layVideoLane(BuildState& b, qint64 lane) {
  const QList<VideoClip> clips = DocumentQueries::clipsOnTrack(b.doc, lane);
  if (clips.isEmpty()) return;
  CompositionTrackPtr video;
  if (b.options.includeVideo) {
    video = b.composition->addTrack(MediaType::video);
    if (!video) return;
  }
  CompositionTrackPtr audio = b.composition->addTrack(MediaType::audio);
  AudioMixInputParametersPtr params =
      audio ? std::make_shared<AudioMixInputParameters>(audio->trackID()) : nullptr;
  double cursor = -1.0;
  QList<AudioAssignment::Entry> entries;
  bool sounded = false;

  for (const VideoClip& clip : clips) {
    if (std::isnan(clip.timelineStart) || clip.timelineStart < cursor - kOverlapSlack) {
      b.dropped.append(clip.id);
      Log::outputLine(QStringLiteral("qor"),
                      QStringLiteral("dropped clip %1 on video track %2: it starts at %3s, before "
                                     "the previous clip ends at %4s")
                          .arg(clip.id.toString(QUuid::WithoutBraces))
                          .arg(lane)
                          .arg(seconds(clip.timelineStart), seconds(cursor)));
      continue;
    }
    const MediaAssetPtr asset = AssetCache::asset(clip.sourceURL);
    // A still image's picture is a track of one picture without end, laid
    // like any other (it has no sound).
    const auto picture = asset->videoTrack();
    if (!picture) {
      b.leftOutUnreadable(clip.sourceURL);
      continue;
    }

    const MediaTime S = secs(clip.sourceStart);
    const MediaTime R = secs(clip.sourceDuration);
    MediaTime D = R;
    const auto& loaded = asset->load();
    // A track whose span has no end (a still's one picture) is never shortened.
    if (loaded && !picture->timeRange.duration.indefinite) {
      const MediaTime F = loaded.value().duration;
      if (F.isNumeric() && S + R > F && (F - S).seconds() > kShortenSlack) D = F - S;
    }
    const MediaTime T = secs(clip.timelineStart);
    const double speed = clip.playRate();
    if (video) {
      if (!video->insertTimeRange({S, D}, asset, *picture, T)) continue;
      if (speed != 1) {
        const double target = (clip.timelineStart + D.seconds() / speed) - clip.timelineStart;
        video->scaleTimeRange({T, D}, secs(target));
      }
    }
    const MediaTime laneDuration = speed != 1 ? secs(clip.sourceDuration / speed) : D;

    if (audio && !clip.isMuted) {
      if (const auto sound = firstTrack(asset, MediaType::audio)) {
        (void)audio->insertTimeRange({S, D}, asset, *sound, T);  // a refused insert is ignored
        if (speed != 1) audio->scaleTimeRange({T, D}, laneDuration);
        applyGain(params.get(), b.ledger, clip.volume, clip.gainDb, clip.fadeIn, clip.fadeOut,
                  clip.gain, {T, laneDuration}, kCompositionTimescale);
        entries.append({clip.id, clip.timelineStart, laneDuration.seconds()});
        sounded = true;
      }
    }
    if (video) {
      PlacedClip record;
      record.clip = clip;
      record.compositionTrackID = video->trackID();
      record.preferredTransform = picture->preferredTransform;
      record.still = picture->onePicture;
      const QSize natural = picture->naturalSize;
      if (!natural.isEmpty()) {
        const QRectF box = picture->preferredTransform.toQTransform().mapRect(
            QRectF(0, 0, natural.width(), natural.height()));
        record.displaySize = QSizeF(std::abs(box.width()), std::abs(box.height()));
      }
      b.placed.append(record);
    }
    cursor = clip.timelineEnd();
  }

  if (params && sounded) {
    b.params.append(params);
    b.assignments.append({audio->trackID(), entries});
  } else if (audio) {
    b.composition->removeTrack(audio);
  }
}

void layAudioLane(BuildState& b, qint64 lane) {
  if (b.doc.mutedAudioTracks.contains(lane)) return;
  if (!b.doc.soloAudioTracks.isEmpty() && !b.doc.soloAudioTracks.contains(lane)) return;
  const QList<AudioClip> all = DocumentQueries::audioOnTrack(b.doc, lane);
  if (all.isEmpty()) return;
  auto track = b.composition->addTrack(MediaType::audio);
  if (!track) return;
  auto params = std::make_shared<AudioMixInputParameters>(track->trackID());
  QList<AudioClip> clips;
  for (const AudioClip& a : all)
    if (!a.isMuted) clips.append(a);
  std::stable_sort(clips.begin(), clips.end(), [](const AudioClip& x, const AudioClip& y) {
    return x.timelineStart < y.timelineStart;
  });
  QList<AudioAssignment::Entry> entries;
  for (int i = 0; i < clips.size(); ++i) {
    const AudioClip& clip = clips[i];
    const MediaAssetPtr asset = AssetCache::asset(clip.sourceURL);
    const auto sound = firstTrack(asset, MediaType::audio);
    if (!sound) {
      b.leftOutUnreadable(clip.sourceURL);
      continue;
    }
    double dur = clip.sourceDuration;
    if (i + 1 < clips.size()) dur = std::min(dur, clips[i + 1].timelineStart - clip.timelineStart);
    if (!(dur > 0.01)) continue;
    const MediaTimeRange laid{secs(clip.timelineStart), secs(dur)};
    if (!track->insertTimeRange({secs(clip.sourceStart), secs(dur)}, asset, *sound, laid.start))
      continue;
    applyGain(params.get(), b.ledger, clip.volume, clip.gainDb, clip.fadeIn, clip.fadeOut,
              clip.gain, laid, kCompositionTimescale);
    entries.append({clip.id, clip.timelineStart, dur});
  }
  if (entries.isEmpty()) {
    b.composition->removeTrack(track);
    return;
  }
  b.params.append(params);
  b.assignments.append({track->trackID(), entries});
}

PlacedLayer layerOf(const PlacedClip& p) {
  PlacedLayer layer;
  layer.clipID = p.clip.id;
  layer.trackID = p.compositionTrackID;
  layer.preferredTransform = p.preferredTransform;
  layer.zIndex = double(p.clip.track);
  layer.start = p.clip.timelineStart;
  layer.end = p.clip.timelineEnd();
  layer.displaySize = p.displaySize;
  layer.still = p.still;
  return layer;
}

}  // namespace

Built buildNow(const ProjectState& state, BuildOptions options) {
  BuildState b(state, options);
  Built built;
  built.composition = b.composition;
  if (state.clips.isEmpty() && state.audio.isEmpty() && state.motions.isEmpty()) return built;
  const double L = DocumentQueries::totalDuration(state);
  layBlankBase(b, L);

  qint64 highestVideo = 0;
  for (const VideoClip& c : state.clips) highestVideo = std::max(highestVideo, c.track + 1);
  const qint64 V = laneCount(state.videoTrackCount, highestVideo);
  for (qint64 lane = 0; lane < V; ++lane)
    if (!state.disabledVideoTracks.contains(lane)) layVideoLane(b, lane);

  qint64 highestAudio = 0;
  for (const AudioClip& a : state.audio) highestAudio = std::max(highestAudio, a.track + 1);
  const qint64 A = laneCount(state.audioTrackCount, highestAudio);
  for (qint64 lane = 0; lane < A; ++lane) layAudioLane(b, lane);

  if (!b.params.isEmpty()) {
    built.audioMix = std::make_shared<AudioMix>();
    built.audioMix->inputParameters = b.params;
  }
  built.audioAssignments = b.assignments;
  built.droppedOverlaps = b.dropped;
  built.unreadableFiles = b.unreadable;
  if (options.includeVideo) {
    const QList<PlacedLayer> transitions = layTransitions(state, *b.composition);
    if (b.base) built.layers.append(*b.base);
    for (const PlacedClip& p : b.placed) built.layers.append(layerOf(p));
    built.layers.append(transitions);
    if (!built.layers.isEmpty())
      built.videoComposition = makeVideoComposition(built.layers, state, {}, options.exact);
  }
  return built;
}

QCoro::Task<Built> build(ProjectState state, BuildOptions options) {
  auto work =
      QtConcurrent::run([state = std::move(state), options] { return buildNow(state, options); });
  co_return co_await work;
}

qint64 structuralKey(const ProjectState& state) {
  KeyHasher h;
  for (const VideoClip& c : state.clips) {
    h.add(c.id);
    h.add(c.sourceURL);
    h.add(c.sourceStart);
    h.add(c.sourceDuration);
    h.add(c.timelineStart);
    h.add(int64_t(c.track));
    h.add(c.speed);
    h.add(c.isMuted);
  }
  for (const AudioClip& a : state.audio) {
    h.add(a.id);
    h.add(a.sourceURL);
    h.add(a.sourceStart);
    h.add(a.sourceDuration);
    h.add(a.timelineStart);
    h.add(int64_t(a.track));
    h.add(a.isMuted);
  }
  for (const Transition& t : state.transitions) {
    h.add(int64_t(t.track));
    h.add(t.time);
    h.add(t.duration);
  }
  for (const QSet<qint64>* set :
       {&state.disabledVideoTracks, &state.mutedAudioTracks, &state.soloAudioTracks}) {
    // An unordered set: the members sorted, then their count.
    QList<qint64> members(set->begin(), set->end());
    std::sort(members.begin(), members.end());
    for (qint64 m : members) h.add(int64_t(m));
    h.add(int64_t(members.size()));
  }
  const double ticks = DocumentQueries::totalDuration(state) * 600;
  h.add(int64_t(std::isfinite(ticks) ? std::trunc(ticks) : 0));
  return h.result();
}

QList<QUuid> overlappingClipsDropped(const ProjectState& state) {
  QList<QUuid> out;
  qint64 highest = 0;
  for (const VideoClip& c : state.clips) highest = std::max(highest, c.track + 1);
  const qint64 V = laneCount(state.videoTrackCount, highest);
  for (qint64 lane = 0; lane < V; ++lane) {
    if (state.disabledVideoTracks.contains(lane)) continue;
    double cursor = -1.0;
    for (const VideoClip& c : DocumentQueries::clipsOnTrack(state, lane)) {
      if (std::isnan(c.timelineStart) || c.timelineStart < cursor - kOverlapSlack) {
        out.append(c.id);
        continue;
      }
      cursor = c.timelineEnd();
    }
  }
  return out;
}

}  // namespace CompositionBuilder
