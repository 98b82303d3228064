// The repairs a project load runs: linked pairs whose source windows
// drifted apart, and video clips that still carry their own sound.

#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsSeparateSound.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace MediaImport {

namespace {

// Decimal inputs sit a hair either side of the tolerance (0.35 − 0.3 is
// 0.04999…): a difference counts as reaching it within a nanosecond.
bool apart(double a, double b) { return std::abs(a - b) >= kHealTolerance - 1e-9; }

struct LinkFix {
  qsizetype audioIndex = 0;
  double start = 0;
  double duration = 0;
};

// One file after the other. A hung open may outlive main: quitting leaves
// it running.
WorkerPool& openPool() {
  static WorkerPool& pool = []() -> WorkerPool& {
    WorkerPool& made = Workers::named(QStringLiteral("qor.separate"), 1, QThread::InheritPriority);
    made.neverJoin();
    return made;
  }();
  return pool;
}

bool isSeparable(const VideoClip& clip) { return !clip.linkID && !clip.isMuted && clip.speed == 1; }

}  // namespace

void healLinkedPairs(ProjectStore& store) {
  const ProjectState& s = store.state();
  QHash<QUuid, qsizetype> firstAudio;  // link -> first audio clip carrying it
  for (qsizetype j = 0; j < s.audio.size(); ++j)
    if (const auto& link = s.audio.at(j).linkID; link && !firstAudio.contains(*link))
      firstAudio.insert(*link, j);
  QList<LinkFix> fixes;
  for (const VideoClip& v : s.clips) {
    if (v.speed != 1 || !v.linkID) continue;
    const auto it = firstAudio.constFind(*v.linkID);
    if (it == firstAudio.cend()) continue;
    const AudioClip& a = s.audio.at(*it);
    if (a.sourceURL != v.sourceURL || apart(a.timelineStart, v.timelineStart)) continue;
    if (apart(a.sourceStart, v.sourceStart) || apart(a.sourceDuration, v.sourceDuration))
      fixes.append({*it, v.sourceStart, v.sourceDuration});
  }
  if (fixes.isEmpty()) return;
  store.mutate([&fixes](ProjectState& state) {
    for (const LinkFix& fix : fixes) {
      if (fix.audioIndex >= state.audio.size()) continue;
      state.audio[fix.audioIndex].sourceStart = fix.start;
      state.audio[fix.audioIndex].sourceDuration = fix.duration;
    }
  });
}

QCoro::Task<void> separateCombinedClips(ProjectStore& store) {
  const QPointer<ProjectStore> guard(&store);
  QList<QPair<QUuid, QUrl>> candidates;
  for (const VideoClip& c : store.state().clips)
    if (isSeparable(c)) candidates.append({c.id, c.sourceURL});

  QSet<QUuid> withSound;
  QHash<QUrl, bool> hasSound;  // each file opened once
  for (const auto& [id, url] : candidates) {
    auto known = hasSound.constFind(url);
    if (known == hasSound.cend()) {
      // Opened on a pool of its own: a slow share must not hold the
      // global pool's few threads, which short work relies on.
      const MediaAssetPtr asset = AssetCache::asset(url);
      QFuture<MediaResult<AssetProperties>> loading =
          openPool().run([asset] { return asset->load(); });
      const MediaResult<AssetProperties> loaded = co_await loading;
      bool sound = false;
      if (loaded)
        for (const AssetTrack& t : loaded.value().tracks)
          sound = sound || t.type == MediaType::audio;
      known = hasSound.insert(url, sound);
    }
    if (*known) withSound.insert(id);
  }
  if (withSound.isEmpty() || !guard) co_return;

  // Found again by id: clips removed meanwhile are not there, and clips
  // muted, linked or retimed meanwhile are no longer separated.
  bool any = false;
  for (const VideoClip& c : guard->state().clips)
    any = any || (withSound.contains(c.id) && isSeparable(c));
  if (!any) co_return;
  guard->mutate([&withSound](ProjectState& s) {
    for (qsizetype i = 0; i < s.clips.size(); ++i) {
      const VideoClip clip = s.clips.at(i);
      if (!withSound.contains(clip.id) || !isSeparable(clip)) continue;
      const QUuid link = QUuid::createUuid();
      const double length = clip.effectiveDuration();
      const int track = EditorOps::freeAudioTrack(clip.timelineStart, length, 0, s);
      if (track >= s.audioTrackCount) s.audioTrackCount = track + 1;
      s.clips[i].isMuted = true;
      s.clips[i].linkID = link;
      AudioClip sound = EditorOps::soundOf(clip, track, link);
      sound.fadeIn = clip.fadeIn;
      sound.fadeOut = clip.fadeOut;
      // The clip's own gain goes with its sound, so opening a project never
      // changes how it sounds.
      sound.gainDb = clip.gainDb;
      sound.gain = clip.gain;
      s.audio.append(sound);
    }
  });
}

}  // namespace MediaImport
