#include "Engine/StyleReference/ShotDetection.h"

#include "Engine/Sound/Decimals.h"
#include "Platform/Media/FrameGrabber.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace StyleReference {

namespace {

using Frames = QList<Measure::FrameMeasurement>;

double meanOf(const QList<double>& values) {
  if (values.isEmpty()) return 0;
  double sum = 0;
  for (double v : values) sum += v;
  return sum / double(values.size());
}

QList<double> changes(const Frames& frames) {
  QList<double> out;
  if (frames.size() < 2) return out;
  out.reserve(frames.size() - 1);
  for (qsizetype i = 0; i + 1 < frames.size(); ++i) out.append(distance(frames[i], frames[i + 1]));
  return out;
}

// Whether change `j` can start a shot: large enough and standing out from
// the changes around it.
bool standsOut(const QList<double>& change, qsizetype j) {
  const double s = change[j];
  if (!(s >= kSmallestBoundaryChange)) return false;
  const qsizetype from = std::max<qsizetype>(0, j - kLocalWindow);
  const qsizetype to = std::min<qsizetype>(j + kLocalWindow, change.size() - 1);
  QList<double> window = change.mid(from, to - from + 1);
  window.removeOne(s);
  if (window.isEmpty()) return false;
  std::sort(window.begin(), window.end());
  const double q = kLocalActivity * window[window.size() / 4];
  return !(q >= kSmallestBoundaryChange && q > s);
}

// Length of the dissolve into the shot at `boundary`: the run of changes
// above 0.4 × the boundary's change around it, in sampling intervals.
double dissolveSeconds(qsizetype boundary, const QList<double>& change, const Frames& frames) {
  const qsizetype at = boundary - 1;
  const double z = kDissolveShare * change[at];
  qsizetype b0 = at, b1 = at;
  while (b0 > 0 && change[b0 - 1] > z) --b0;
  while (b1 + 1 < change.size() && change[b1 + 1] > z) ++b1;
  const double interval =
      (frames.last().timeSeconds - frames.first().timeSeconds) / double(frames.size() - 1);
  return Decimals::round(double(b1 - b0 + 1) * interval, 1);
}

}  // namespace

double diff(const QList<double>& a, const QList<double>& b) {
  if (a.isEmpty() || a.size() != b.size()) return 0;
  double sum = 0;
  for (qsizetype k = 0; k < a.size(); ++k) sum += std::abs(a[k] - b[k]);
  return sum / 200.0;
}

double distance(const Measure::Histogram& a, const Measure::Histogram& b) {
  const double colour = (diff(a.red, b.red) + diff(a.green, b.green) + diff(a.blue, b.blue)) / 3.0;
  return std::min(1.0, 0.6 * diff(a.luma, b.luma) + 0.4 * colour);
}

double distance(const Measure::FrameMeasurement& a, const Measure::FrameMeasurement& b) {
  const double histogram = distance(a.histogram, b.histogram);
  const double means = 6.0 *
                       (std::abs(a.meanRed - b.meanRed) + std::abs(a.meanGreen - b.meanGreen) +
                        std::abs(a.meanBlue - b.meanBlue)) /
                       765.0;
  return std::min(1.0, std::max(histogram, means));
}

Transition classify(int boundary, const QList<double>& distances, const Frames& frames) {
  const qsizetype b = boundary;
  if (b <= 0 || b >= frames.size()) return Transition::cut;
  const double before = frames[b - 1].ire, after = frames[b].ire;
  if ((before < kDarkFadeIre && after < kDarkFadeIre) ||
      (before > kBrightFadeIre && after > kBrightFadeIre))
    return Transition::fade;
  if (distances.size() < b) return Transition::cut;
  const double d = distances[b - 1];
  if (!(d > 0)) return Transition::cut;
  QList<double> neighbours;
  if (b != 1 && b - 2 < distances.size()) neighbours.append(distances[b - 2]);
  if (b < distances.size()) neighbours.append(distances[b]);
  if (neighbours.isEmpty()) return Transition::cut;
  return meanOf(neighbours) > kDissolveShare * d ? Transition::dissolve : Transition::cut;
}

QList<Shot> detectShots(const Frames& frames, double totalSeconds) {
  if (frames.isEmpty()) return {};
  if (frames.size() == 1) {
    Shot only;
    only.startSeconds = 0;
    only.durationSeconds = totalSeconds;
    only.ire = frames[0].ire;
    only.saturation = frames[0].saturation;
    return {only};
  }
  const QList<double> change = changes(frames);
  QList<qsizetype> boundaries{0};
  double lastStart = frames[0].timeSeconds;  // P
  qsizetype lastSeen = -1;                   // L: frame index
  qsizetype lastChange = -1;                 // Q: change index
  for (qsizetype j = 0; j < change.size(); ++j) {
    if (!standsOut(change, j)) continue;
    const qsizetype a = j + 1;
    if (a == lastSeen + 1 && lastChange >= 0 &&
        distance(frames[lastChange], frames[a]) > distance(frames[lastChange], frames[lastSeen])) {
      lastSeen = a;  // the transition goes on; its shot keeps its first frame
      continue;
    }
    if (frames[a].timeSeconds - lastStart >= kShortestShot) {
      boundaries.append(a);
      lastSeen = a;
      lastChange = j;
      lastStart = frames[a].timeSeconds;
    }
  }

  QList<Shot> shots;
  shots.reserve(boundaries.size());
  for (qsizetype k = 0; k < boundaries.size(); ++k) {
    const qsizetype s = boundaries[k];
    const bool last = k + 1 == boundaries.size();
    const qsizetype e = last ? frames.size() : boundaries[k + 1];
    Shot shot;
    shot.startSeconds = frames[s].timeSeconds;
    const double end = last ? totalSeconds : frames[e].timeSeconds;
    shot.durationSeconds = std::max(end - shot.startSeconds, kSmallestShotSeconds);
    double ire = 0, saturation = 0;
    for (qsizetype i = s; i < e; ++i) {
      ire += frames[i].ire;
      saturation += frames[i].saturation;
    }
    shot.ire = ire / double(e - s);
    shot.saturation = saturation / double(e - s);
    shot.transition = classify(int(s), change, frames);
    if (shot.transition == Transition::dissolve && k > 0)
      shot.transitionSeconds = dissolveSeconds(s, change, frames);
    shots.append(shot);
  }
  return shots;
}

std::optional<int> sharpestChange(const Frames& frames) {
  if (frames.size() < 3) return std::nullopt;
  double best = -1;
  int at = 0;
  for (qsizetype i = 1; i < frames.size(); ++i) {
    const double d = std::min(1.0, distance(frames[i - 1], frames[i]));
    if (d > best) {
      best = d;
      at = int(i);
    }
  }
  if (best >= kSmallestBoundaryChange) return at;
  return std::nullopt;
}

double refinementRate(double nominalFrameRate) {
  if (std::isfinite(nominalFrameRate) && nominalFrameRate > 1)
    return std::min(nominalFrameRate, 120.0);
  return 30.0;
}

std::optional<double> refineCut(double t, const ThumbnailSource& source, double fps) {
  if (!std::isfinite(t) || !(fps > 0) || !std::isfinite(fps)) return std::nullopt;
  const double step = 1.0 / fps;
  const double first = std::max(0.0, std::floor((t - kRefineWindow) / step) * step);
  const double last = t + kRefineWindow;
  Frames kept;
  // Times from the grid's own multiples, not a running sum, so a long
  // window does not drift off the frame middles.
  for (int k = 0;; ++k) {
    const double at = first + k * step;
    if (at > last + 1e-9) break;
    std::optional<Measure::FrameMeasurement> m = source(at + step / 2);
    if (!m) continue;
    if (!kept.isEmpty() && std::abs(m->timeSeconds - kept.last().timeSeconds) < step / 4)
      continue;  // the same picture again
    kept.append(*std::move(m));
  }
  const std::optional<int> sharpest = sharpestChange(kept);
  if (!sharpest) return std::nullopt;
  return kept[*sharpest].timeSeconds;
}

QList<Shot> refine(QList<Shot> shots, const ThumbnailSource& source, double fps,
                   double totalSeconds) {
  const double frame = 1.0 / fps;
  int refined = 0;
  for (qsizetype i = 1; i < shots.size() && refined < kRefinedCuts; ++i) {
    if (shots[i].transition != Transition::cut) continue;
    ++refined;
    const std::optional<double> r = refineCut(shots[i].startSeconds, source, fps);
    if (!r) continue;
    const double lower = shots[i - 1].startSeconds + frame;
    const double upper = (i + 1 < shots.size() ? shots[i + 1].startSeconds : totalSeconds) - frame;
    if (upper > lower) {
      shots[i].startSeconds = std::clamp(*r, lower, upper);
      shots[i].frameExact = true;
    }
  }
  for (qsizetype i = 0; i < shots.size(); ++i) {
    const double next = i + 1 < shots.size() ? shots[i + 1].startSeconds : totalSeconds;
    shots[i].durationSeconds = std::max(next - shots[i].startSeconds, kSmallestShotSeconds);
  }
  return shots;
}

namespace {

// Pictures held back for a window that a later coarse change may open: the
// window before the coarse time and a little over.
constexpr double kHeldSeconds = 2 * kRefineWindow + 0.25;

}  // namespace

CutWindows::CutWindows(double fps) : step_(std::isfinite(fps) && fps > 0 ? 1.0 / fps : 1.0 / 30) {}

void CutWindows::picture(double seconds, const QImage& thumbnail, bool follows) {
  const bool behind = sequence_ >= 0 && !(seconds > lastSeconds_);
  if (!std::isfinite(seconds) || behind || !follows || thumbnail.isNull()) gap_ = true;
  if (!std::isfinite(seconds) || behind || thumbnail.isNull()) return;
  sequence_ += gap_ ? 2 : 1;
  gap_ = false;
  lastSeconds_ = seconds;
  Held held{sequence_, seconds, thumbnail};
  if (seconds <= keepUntil_) keep(held);
  held_.push_back(std::move(held));
  while (!held_.empty() && held_.front().seconds < seconds - kHeldSeconds) held_.pop_front();
}

void CutWindows::coarse(double seconds, double change) {
  if (!(change >= kSmallestBoundaryChange) || !std::isfinite(seconds)) return;
  // The shot keeps its coarse frame's time to 0.1 s: the window asked is
  // around that.
  const double margin = kRefineWindow + 0.05 + 2 * step_;
  const double from = seconds - margin, to = seconds + margin;
  for (const Held& held : held_)
    if (held.seconds >= from && held.seconds <= to) keep(held);
  keepUntil_ = std::max(keepUntil_, to);
}

void CutWindows::keep(const Held& held) {
  if (!kept_.empty() && kept_.back().sequence >= held.sequence) return;  // kept already
  Measure::FrameMeasurement m = Measure::frame(held.thumbnail, held.seconds);
  m.timeSeconds = held.seconds;  // the record keeps 0.1 s; the cut needs the frame
  kept_.push_back({held.sequence, std::move(m)});
}

std::optional<Measure::FrameMeasurement> CutWindows::shown(double seconds) const {
  const auto after =
      std::upper_bound(kept_.begin(), kept_.end(), seconds,
                       [](double at, const Kept& k) { return at < k.measured.timeSeconds; });
  if (after == kept_.begin() || after == kept_.end()) return std::nullopt;
  const Kept& before = *std::prev(after);
  if (after->sequence != before.sequence + 1) return std::nullopt;
  return before.measured;
}

QList<Shot> refine(const QList<Shot>& shots, const MediaAssetPtr& asset, double totalSeconds,
                   const CancelFlag& cancel, const CutWindows* pass, RefineReading* reading) {
  double nominal = 0;
  if (asset)
    if (const auto tracks = asset->tracks(MediaType::video);
        tracks.ok() && !tracks.value().isEmpty())
      nominal = tracks.value().first().nominalFrameRate;
  const double fps = refinementRate(nominal);

  RefineReading counted;
  // The file is opened at the first thumbnail the pass did not keep.
  std::optional<FrameGrabber> grabber;
  bool opened = false;
  const auto openFile = [&] {
    opened = true;
    if (!asset) return;
    FrameGrabber::Options options;
    options.maxSide = kRefineThumbnail;
    options.cancel = cancel;
    if (auto file = FrameGrabber::open(asset->url().toLocalFile(), options); file.ok()) {
      grabber.emplace(file.take());
      counted.fileOpened = true;
    }
  };
  // Windows of neighbouring cuts overlap (shots are at least 0.4 s long and
  // each window is a second): the thumbnails of the last window are kept by
  // their place on the grid (asked at frame middles: index 2k + 1 of the
  // half-frame grid), so the one reader only ever moves forward.
  std::map<qint64, std::optional<Measure::FrameMeasurement>> seen;
  const qint64 keptSpan = qint64(std::ceil(4 * kRefineWindow * fps)) + 8;
  const ThumbnailSource source = [&](double seconds) -> std::optional<Measure::FrameMeasurement> {
    if (cancel.isCancelled()) return std::nullopt;
    if (pass)
      if (std::optional<Measure::FrameMeasurement> kept = pass->shown(seconds)) {
        ++counted.fromPass;
        return kept;
      }
    if (!opened) openFile();
    if (!grabber) return std::nullopt;
    const qint64 slot = std::llround(seconds * fps * 2);
    if (const auto hit = seen.find(slot); hit != seen.end()) return hit->second;
    std::optional<Measure::FrameMeasurement> m;
    if (auto grab = grabber->frame(seconds); grab.ok()) {
      m = Measure::frame(grab.value().image, grab.value().seconds);
      m->timeSeconds = grab.value().seconds;  // the record keeps 0.1 s; the cut needs the frame
      ++counted.fromFile;
    }
    seen.erase(seen.begin(), seen.lower_bound(slot - keptSpan));
    seen.emplace(slot, m);
    return m;
  };
  QList<Shot> out = refine(shots, source, fps, totalSeconds);
  if (reading) *reading = counted;
  return out;
}

double percentile(const QList<double>& sorted, double p) {
  if (sorted.isEmpty()) return 0;
  const double at = std::round(double(sorted.size() - 1) * p);
  const qsizetype index = qsizetype(std::clamp(at, 0.0, double(sorted.size() - 1)));
  return sorted[index];
}

std::optional<Pacing> pacing(const QList<Shot>& shots, double seconds) {
  if (shots.isEmpty() || !(seconds > 0)) return std::nullopt;
  QList<double> durations;
  durations.reserve(shots.size());
  for (const Shot& s : shots) durations.append(s.durationSeconds);
  std::sort(durations.begin(), durations.end());

  const qsizetype count = shots.size();
  Pacing p;
  p.shotCount = count;
  p.cutsPerMinute = double(count - 1) / (seconds / 60.0);
  p.medianShotSeconds = percentile(durations, 0.5);
  p.p90ShotSeconds = percentile(durations, 0.9);
  p.shortestShotSeconds = durations.first();
  p.longestShotSeconds = durations.last();
  QList<double> dissolves;
  for (qsizetype i = 1; i < count; ++i) {
    if (shots[i].transition == Transition::dissolve) {
      ++p.dissolveCount;
      if (shots[i].transitionSeconds) dissolves.append(*shots[i].transitionSeconds);
    } else if (shots[i].transition == Transition::fade) {
      ++p.fadeCount;
    }
  }
  const qint64 hardCuts = (count - 1) - p.dissolveCount - p.fadeCount;
  p.hardCutRatio = count == 1 ? 1.0 : Decimals::round(double(hardCuts) / double(count - 1), 5);
  const double median = p.medianShotSeconds;
  p.isMetronomic =
      median > 0 ? (p.p90ShotSeconds - percentile(durations, 0.1)) / median < 0.5 : true;
  if (!dissolves.isEmpty()) p.meanDissolveSeconds = Decimals::round(meanOf(dissolves), 1);
  return p;
}

}  // namespace StyleReference
