#include "Engine/Playback/MotionWarmUp.h"

#include "Engine/Model/CanvasRatio.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/RasterCache.h"
#include "Platform/Cancel.h"
#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace MotionWarmUp {
namespace {

struct MainState {  // main thread only
  RecordList<MotionClip> warmed;
  bool hasWarmed = false;
  QSize canvas;
  QHash<QString, QUrl> media;
  std::optional<double> laidAt;  // where the window was last laid
  std::optional<CancelFlag> task;
};

MainState& mainState() {
  static MainState s;
  return s;
}

std::mutex& drawLock() {
  static std::mutex m;
  return m;
}
Draw& drawSlot() {
  static Draw d;
  return d;
}

// The warm set: clips by id, least recently used at the front.
class WarmSet {
 public:
  struct Entry {
    QUuid id;
    qint64 bytes;
  };

  // True (and the clip made most recent) when `id` is warm; its bytes in
  // `bytes`.
  bool touch(const QUuid& id, qint64* bytes) {
    std::lock_guard g(lock_);
    const auto it = index_.find(id);
    if (it == index_.end()) return false;
    entries_.splice(entries_.end(), entries_, it.value());
    *bytes = it.value()->bytes;
    return true;
  }
  void insert(const QUuid& id, qint64 bytes) {
    std::lock_guard g(lock_);
    if (const auto it = index_.find(id); it != index_.end()) {
      total_ -= it.value()->bytes;
      entries_.erase(it.value());
      index_.erase(it);
    }
    entries_.push_back({id, bytes});
    index_.insert(id, std::prev(entries_.end()));
    total_ += bytes;
    while (total_ > kCacheBytes && !entries_.empty()) {
      total_ -= entries_.front().bytes;
      index_.remove(entries_.front().id);
      entries_.pop_front();
    }
  }
  // Drops every clip not in `keep`.
  void retain(const QSet<QUuid>& keep) {
    std::lock_guard g(lock_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (keep.contains(it->id)) {
        ++it;
        continue;
      }
      total_ -= it->bytes;
      index_.remove(it->id);
      it = entries_.erase(it);
    }
  }
  void clear() {
    std::lock_guard g(lock_);
    entries_.clear();
    index_.clear();
    total_ = 0;
  }
  QList<QUuid> ids() const {
    std::lock_guard g(lock_);
    QList<QUuid> out;
    for (const Entry& e : entries_) out.append(e.id);
    return out;
  }
  qint64 total() const {
    std::lock_guard g(lock_);
    return total_;
  }

 private:
  mutable std::mutex lock_;
  std::list<Entry> entries_;
  QHash<QUuid, std::list<Entry>::iterator> index_;
  qint64 total_ = 0;
};

WarmSet& warmSet() {
  static auto* w = new WarmSet;  // never destroyed: the warm-up thread may outlive statics
  return *w;
}

// Never destroyed; a warm-up under way is cancelled and waited for when the
// application object goes, before the statics it draws with are torn down.
WorkerPool& pool() {
  static WorkerPool& p = []() -> WorkerPool& {
    WorkerPool& made = Workers::named(QStringLiteral("com.qor.video.motion.warm"), 1);
    made.onStop([] {
      if (auto& task = mainState().task) task->cancel();
    });
    return made;
  }();
  return p;
}

// The real painters, each answer's raster counted once by its pixel bytes.
qint64 defaultDraw(const MotionSpec& spec, double at, QSize canvas,
                   const MotionRenderer::AssetURLProvider& assetURL) {
  struct Tally {
    std::mutex lock;
    QSet<qint64> seen;
    qint64 bytes = 0;
    void add(const std::optional<MotionRenderer::Picture>& p) {
      if (!p || p->isNull()) return;
      std::lock_guard g(lock);
      if (!seen.contains(p->image.cacheKey())) {
        seen.insert(p->image.cacheKey());
        bytes += p->image.sizeInBytes();
      }
    }
  };
  const auto tally = std::make_shared<Tally>();
  const MotionRenderer::Painters& real = MotionRenderer::realPainters();
  MotionRenderer::Painters counted = real;
  auto wrap = [tally](auto inner) {
    return [tally, inner](const MotionLayer& layer, QSize size, double time) {
      auto p = inner(layer, size, time);
      tally->add(p);
      return p;
    };
  };
  if (real.text) counted.text = wrap(real.text);
  if (real.letters) counted.letters = wrap(real.letters);
  if (real.shape) counted.shape = wrap(real.shape);
  if (real.units)
    counted.units = [tally, inner = real.units](const MotionLayer& layer, QSize size, double time) {
      auto p = inner(layer, size, time);
      if (p) tally->add(p->picture);
      return p;
    };
  if (real.image)
    counted.image = [tally, inner = real.image](const QUrl& url, const MotionLayer& layer,
                                                QSize size) {
      auto p = inner(url, layer, size);
      tally->add(p);
      return p;
    };
  (void)MotionRenderer::image(spec, at, canvas, false, assetURL, counted);
  return tally->bytes;
}

// Lays the window at `playhead` and starts drawing the clips of it that are
// not warm yet.
void lay(double playhead) {
  MainState& s = mainState();
  if (s.task) s.task->cancel();
  s.task.reset();
  s.laidAt = playhead;
  const QList<int> near = neighbourhood(s.warmed, playhead);
  QList<MotionClip> motions;
  QSet<QUuid> keep;
  for (int i : near) {
    motions.append(s.warmed.at(i));
    keep.insert(s.warmed.at(i).id);
  }
  warmSet().retain(keep);
  if (motions.isEmpty()) return;

  Draw draw;
  {
    std::lock_guard g(drawLock());
    draw = drawSlot() ? drawSlot() : Draw(&defaultDraw);
  }
  CancelFlag cancel;
  s.task = cancel;
  pool().start([motions, canvas = s.canvas, media = s.media, draw, cancel] {
    const MotionRenderer::AssetURLProvider lookup = MotionRenderer::assetLookup(media);
    qint64 held = 0;     // bytes of this window's clips in the warm set
    qint64 largest = 0;  // the largest clip of the window seen so far
    for (const MotionClip& clip : motions) {
      if (cancel.isCancelled()) return;
      qint64 bytes = 0;
      if (warmSet().touch(clip.id, &bytes)) {
        held += bytes;
        largest = std::max(largest, bytes);
        continue;
      }
      // Full: a clip like the largest so far would not fit.
      if (held > 0 && held + largest > kCacheBytes) return;
      bytes =
          std::max<qint64>(draw(clip.spec, warmTime(clip.spec.durationSeconds), canvas, lookup), 0);
      largest = std::max(largest, bytes);
      if (held > 0 && held + bytes > kCacheBytes) return;
      warmSet().insert(clip.id, bytes);
      held += bytes;
      QThread::yieldCurrentThread();
    }
  });
}

}  // namespace

double warmTime(double duration) { return duration >= 0.2 ? std::min(0.25, duration * 0.5) : 0.1; }

QList<int> neighbourhood(const RecordList<MotionClip>& motions, double playhead) {
  if (!std::isfinite(playhead)) playhead = 0;
  const double from = playhead - kBehind;
  const double to = playhead + kAhead;
  struct Near {
    double distance;
    int index;
  };
  QList<Near> near;
  for (int i = 0; i < motions.size(); ++i) {
    const MotionClip& m = motions[i];
    const double start = m.timelineStart;
    const double end = m.timelineEnd();
    if (!(end >= from && start <= to)) continue;  // NaN spans are left out
    const double distance = playhead < start ? start - playhead
                            : playhead > end ? playhead - end
                                             : 0.0;
    near.append({distance, i});
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const Near& a, const Near& b) { return a.distance < b.distance; });
  if (near.size() > kMaxClips) near.resize(kMaxClips);
  QList<int> out;
  out.reserve(near.size());
  for (const Near& n : near) out.append(n.index);
  return out;
}

void warm(const ProjectState& state, double playhead) {
  MainState& s = mainState();
  if (s.hasWarmed && state.motions == s.warmed) {
    follow(playhead);
    return;
  }
  s.warmed = state.motions;
  s.hasWarmed = true;
  s.canvas = canvasRatioRenderSize(state.ratio).toSize();
  s.media.clear();
  for (const MediaAsset& a : state.library) {
    const QString id = uuidText(a.id);
    if (!s.media.contains(id)) s.media.insert(id, a.url);
  }
  warmSet().clear();
  lay(playhead);
}

void follow(double playhead) {
  MainState& s = mainState();
  if (!s.hasWarmed || s.warmed.isEmpty()) return;
  if (!std::isfinite(playhead)) playhead = 0;
  if (s.laidAt && std::abs(playhead - *s.laidAt) < kStep) return;
  lay(playhead);
}

QList<QUuid> warmClips() { return warmSet().ids(); }
qint64 warmBytes() { return warmSet().total(); }

void setDraw(Draw draw) {
  std::lock_guard g(drawLock());
  drawSlot() = std::move(draw);
}

void waitForDone() { pool().waitForDone(); }

void reset() {
  MainState& s = mainState();
  if (s.task) s.task->cancel();
  s.task.reset();
  pool().waitForDone();
  s = MainState{};
  warmSet().clear();
}

}  // namespace MotionWarmUp
