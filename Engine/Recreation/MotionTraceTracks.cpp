// Elements followed frame to frame in stage coordinates (so a zoom or pan
// of the whole picture neither breaks nor fakes their motion), and each
// followed element turned into a track.

#include "Engine/Recreation/MotionTraceSteps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ReferenceMotionTrace {

namespace {

double r3(double v) { return QorPixels::roundTo(v, 3); }
double r2(double v) { return QorPixels::roundTo(v, 2); }

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double aspectOf(const QorPixels::Blob& b) { return double(b.boxW()) / std::max(b.boxH(), 1); }

struct Live {
  qint64 id = 0;
  double cx = 0, cy = 0, area = 0;
  int missed = 0;
  QList<Key> keys;
  std::vector<double> fills, aspects;
  double fx = 0, fy = 0;
  bool continuation = false;
  bool brokenEnd = false;
};

// At least half of the blob's sampled pixels were set in the previous mask.
bool continues(const QorPixels::Blob& blob, const QorPixels::Mask& previous) {
  const size_t count = blob.pixels.size();
  const size_t step = count < 48 ? 1 : count / 48;
  size_t samples = 0, hits = 0;
  for (size_t i = 0; i < count; i += step) {
    ++samples;
    const size_t p = size_t(blob.pixels[i]);
    if (p < previous.bits.size() && previous.bits[p]) ++hits;
  }
  return samples > 0 && double(hits) / double(samples) >= 0.5;
}

}  // namespace

Key key(const QorPixels::Blob& box, const QorPixels::Blob& source, double t,
        const QorPixels::Raster& raster, const QorPixels::Mask& mask, double W, double H) {
  double a = 1;
  const size_t count = source.pixels.size();
  if (count > 0) {
    const size_t step = std::max<size_t>(1, count / 64);
    const int width = mask.width();
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < count; i += step) {
      const int32_t p = source.pixels[i];
      sum += raster.background().distance(raster.pixel(p % width, p / width));
      ++n;
    }
    a = sum / double(n);
  }
  return {r3(t), r3(box.minX / W), r3(box.minY / H), r3(box.boxW() / W), r3(box.boxH() / H), a};
}

QorPixels::Box settledBox(const QList<Key>& keys) {
  const qsizetype tail = std::max<qsizetype>(1, keys.size() / 3);
  std::vector<double> x, y, w, h;
  for (qsizetype i = keys.size() - tail; i < keys.size(); ++i) {
    x.push_back(keys[i].x);
    y.push_back(keys[i].y);
    w.push_back(keys[i].w);
    h.push_back(keys[i].h);
  }
  return {medianOf(x), medianOf(y), medianOf(w), medianOf(h)};
}

void normaliseAlpha(QList<Key>& keys) {
  const qsizetype tail = std::max<qsizetype>(1, keys.size() / 3);
  std::vector<double> a;
  for (qsizetype i = keys.size() - tail; i < keys.size(); ++i) a.push_back(keys[i].a);
  const double reference = std::max(1.0, medianOf(a));
  for (Key& k : keys) k.a = std::min(1.0, r2(k.a / reference));
}

QList<Key> simplify(const QList<Key>& keys) {
  if (keys.size() < 3) return keys;
  QList<Key> kept{keys.first()};
  for (qsizetype i = 1; i < keys.size(); ++i) {
    const Key& k = keys[i];
    const Key& r = kept.last();
    if (std::abs(k.x - r.x) > 0.004 || std::abs(k.y - r.y) > 0.004 || std::abs(k.w - r.w) > 0.004 ||
        std::abs(k.h - r.h) > 0.004 || std::abs(k.a - r.a) > 0.08 || k.t - r.t > 0.5)
      kept.append(k);
  }
  if (!(keys.last() == kept.last())) kept.append(keys.last());
  return kept;
}

bool inked(const QorPixels::Mask& mask, double x, double y, double radius) {
  const int k = int(std::ceil(radius));
  const int X = int(x), Y = int(y);
  for (int row = std::max(0, Y - k); row <= std::min(mask.height() - 1, Y + k); ++row)
    for (int col = std::max(0, X - k); col <= std::min(mask.width() - 1, X + k); ++col)
      if (mask.at(col, row)) return true;
  return false;
}

QList<Track> trackElements(const std::vector<TraceFrame>& frames, double W, double H, double fps,
                           const CameraEstimate& camera) {
  QList<Live> lives, retired;
  qint64 nextId = 0;
  const Cam last = camera.cams.isEmpty() ? Cam{W / 2, H / 2, 1} : camera.cams.last();
  const int retireAfter = int(std::floor(fps / 3));
  std::vector<QorPixels::Blob> stage;
  std::vector<char> used;
  for (size_t i = 0; i < frames.size(); ++i) {
    const TraceFrame& frame = frames[i];
    const Cam& cam = camera.cams[qsizetype(i)];
    stage.clear();
    for (const QorPixels::Blob& b : frame.blobs) stage.push_back(toStage(b, cam, last));
    used.assign(stage.size(), 0);
    const auto keyOf = [&](size_t j) {
      return key(stage[j], frame.blobs[j], frame.t, frame.raster, frame.mask, W, H);
    };

    // Greedy matching, largest life first (stable on equal areas).
    QList<qsizetype> order(lives.size());
    for (qsizetype l = 0; l < lives.size(); ++l) order[l] = l;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return lives[a].area > lives[b].area; });
    std::vector<char> matched(size_t(lives.size()), 0);
    QList<std::pair<qsizetype, size_t>> pairs;
    for (const qsizetype l : order) {
      const Live& life = lives[l];
      const double reach = std::max(0.02 * W, 2.5 * std::sqrt(life.area / std::numbers::pi));
      std::optional<size_t> best;
      double bestDistance = 0;
      for (size_t j = 0; j < stage.size(); ++j) {
        if (used[j]) continue;
        const QorPixels::Blob& b = stage[j];
        if (!(b.area > 0.4 * life.area && b.area < 2.5 * life.area)) continue;
        const double d = std::hypot(b.cx - life.cx, b.cy - life.cy);
        if (d > reach) continue;
        if (!best || d < bestDistance) {
          best = j;
          bestDistance = d;
        }
      }
      if (best) {
        used[*best] = 1;
        matched[size_t(l)] = 1;
        pairs.append({l, *best});
      }
    }
    for (const auto& [l, j] : pairs) {
      Live& life = lives[l];
      life.cx = stage[j].cx;
      life.cy = stage[j].cy;
      life.area = stage[j].area;
      life.missed = 0;
      life.fx = frame.blobs[j].cx;
      life.fy = frame.blobs[j].cy;
      life.keys.append(keyOf(j));
      life.fills.push_back(stage[j].fill());
      life.aspects.push_back(aspectOf(stage[j]));
    }
    for (qsizetype l = 0; l < lives.size(); ++l)
      if (!matched[size_t(l)]) ++lives[l].missed;

    QList<Live> staying;
    for (Live& life : lives) {
      if (life.missed > retireAfter) {
        double r = std::sqrt(life.area / std::numbers::pi) * 0.8 * cam.size;
        if (last.size >= 1) r /= last.size;
        life.brokenEnd = inked(frame.mask, life.fx, life.fy, std::max(r, 3.0));
        retired.append(std::move(life));
      } else {
        staying.append(std::move(life));
      }
    }
    lives = std::move(staying);

    for (size_t j = 0; j < stage.size(); ++j) {
      if (used[j]) continue;
      Live life;
      life.id = nextId++;
      life.cx = stage[j].cx;
      life.cy = stage[j].cy;
      life.area = stage[j].area;
      life.keys = {keyOf(j)};
      life.fills = {stage[j].fill()};
      life.aspects = {aspectOf(stage[j])};
      life.fx = frame.blobs[j].cx;
      life.fy = frame.blobs[j].cy;
      life.continuation = i > 0 && continues(frame.blobs[j], frames[i - 1].mask);
      lives.append(std::move(life));
    }
  }
  retired.append(lives);

  const double endLimit = frames.empty() ? 0 : frames.back().t - 1.5 / fps;
  QList<Track> tracks;
  for (Live& life : retired) {
    if (life.keys.size() < 3) continue;
    const QorPixels::Box settled = settledBox(life.keys);
    normaliseAlpha(life.keys);
    Track track;
    track.id = life.id;
    if (!life.continuation) track.entrance = entrance(life.keys, settled, H);
    const double F = medianOf(life.fills), R = medianOf(life.aspects);
    if (R > 4 && F < 0.5)
      track.kind = QStringLiteral("text-like");
    else if (R > 6 || R < 1.0 / 6)
      track.kind = QStringLiteral("line");
    else if (settled.h < 0.06 && F > 0.6)
      track.kind = QStringLiteral("dot");
    else
      track.kind = QStringLiteral("block");
    track.appears = r3(life.keys.first().t);
    if (endLimit > life.keys.last().t && !life.brokenEnd) track.leaves = r3(life.keys.last().t);
    track.keys = simplify(life.keys);
    track.settled = settled;
    tracks.append(std::move(track));
  }
  std::stable_sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) {
    return a.settled.w * a.settled.h > b.settled.w * b.settled.h;
  });
  if (tracks.size() > 60) tracks.resize(60);
  for (qsizetype i = 0; i < tracks.size(); ++i) tracks[i].id = i;
  return tracks;
}

}  // namespace ReferenceMotionTrace
