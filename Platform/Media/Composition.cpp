#include "Platform/Media/Composition.h"

#include <algorithm>

namespace {

// x·num/den on the finest of the scales involved.
MediaTime scaled(const MediaTime& x, const MediaTime& num, const MediaTime& den) {
  const int32_t scale = std::max({x.timescale, num.timescale, den.timescale});
  const int64_t xv = x.convertScale(scale).value;
  const int64_t nv = num.convertScale(scale).value;
  const int64_t dv = den.convertScale(scale).value;
  if (dv == 0) return MediaTime::make(0, scale);
  // xv·nv/dv in 128 bits
  const __int128 p = __int128(xv) * nv;
  const __int128 half = dv / 2;
  const __int128 q = p >= 0 ? (p + half) / dv : -((-p + half) / dv);
  return MediaTime::make(int64_t(q), scale);
}

MediaError invalid(const QString& what) { return MediaError{MediaErrorKind::Failed, what}; }

}  // namespace

double CompositionSegment::sourceSecondsAt(double t) const {
  const double dur = target.duration.seconds();
  const double factor = dur > 0 ? source.duration.seconds() / dur : 1.0;
  return source.start.seconds() + (t - target.start.seconds()) * factor;
}

MediaTime CompositionTrack::endTime() const {
  return segments_.isEmpty() ? MediaTime::make(0, kCompositionTimescale)
                             : segments_.last().target.end();
}

void CompositionTrack::relayout() {
  MediaTime at = MediaTime::make(0, kCompositionTimescale);
  for (CompositionSegment& s : segments_) {
    s.target.start = at;
    at = at + s.target.duration;
  }
}

void CompositionTrack::splitAt(const MediaTime& t) {
  for (int i = 0; i < segments_.size(); ++i) {
    CompositionSegment& s = segments_[i];
    if (t <= s.target.start || t >= s.target.end()) continue;
    CompositionSegment second = s;
    const MediaTime firstTarget = t - s.target.start;
    const MediaTime firstSource = scaled(firstTarget, s.source.duration, s.target.duration);
    second.target = {t, s.target.end() - t};
    second.source = {s.source.start + firstSource, s.source.duration - firstSource};
    s.target.duration = firstTarget;
    s.source.duration = firstSource;
    segments_.insert(i + 1, second);
    return;
  }
}

MediaResult<bool> CompositionTrack::insertTimeRange(const MediaTimeRange& source,
                                                    const MediaAssetPtr& asset,
                                                    const AssetTrack& sourceTrack,
                                                    const MediaTime& at) {
  // A track of one picture has the picture at every source time, before 0
  // too (a dissolve's handle before a still clip's start).
  if (!source.isValid() || source.duration.value <= 0 ||
      (source.start.value < 0 && !sourceTrack.onePicture))
    return invalid(QStringLiteral("The source range is not valid."));
  if (!at.isNumeric() || at.value < 0)
    return invalid(QStringLiteral("The insert time is not valid."));
  if (!asset) return invalid(QStringLiteral("No source track."));
  const auto tracks = asset->tracks(sourceTrack.type);
  if (!tracks) return tracks.error();
  // A still image's one-picture track is not among its tracks: it is the
  // asset's videoTrack().
  const bool found =
      sourceTrack.onePicture
          ? asset->videoTrack() == sourceTrack
          : std::any_of(tracks.value().begin(), tracks.value().end(), [&](const AssetTrack& t) {
              return t.streamIndex == sourceTrack.streamIndex;
            });
  if (!found || sourceTrack.type != type_)
    return invalid(QStringLiteral("The source track cannot be read."));

  CompositionSegment seg;
  seg.empty = false;
  seg.asset = asset;
  seg.sourceTrack = sourceTrack;
  seg.source = source;
  seg.target = {at, source.duration};

  const MediaTime end = endTime();
  if (at >= end) {
    if (at > end) segments_.append({{end, at - end}, true, nullptr, {}, {}});
    segments_.append(seg);
    relayout();
    return true;
  }
  splitAt(at);
  int index = 0;
  while (index < segments_.size() && segments_[index].target.start < at) ++index;
  segments_.insert(index, seg);
  relayout();
  return true;
}

void CompositionTrack::insertEmptyTimeRange(const MediaTimeRange& range) {
  if (!range.isValid() || range.duration.value <= 0 || range.start.value < 0) return;
  const MediaTime end = endTime();
  if (range.start >= end) return;  // nothing after it to move
  splitAt(range.start);
  int index = 0;
  while (index < segments_.size() && segments_[index].target.start < range.start) ++index;
  segments_.insert(index, {range, true, nullptr, {}, {}});
  relayout();
}

bool CompositionTrack::scaleTimeRange(const MediaTimeRange& range, const MediaTime& toDuration) {
  if (!range.isValid() || range.duration.value <= 0 || !toDuration.isNumeric() ||
      toDuration.value <= 0)
    return false;
  splitAt(range.start);
  splitAt(range.end());
  QList<int> inside;
  for (int i = 0; i < segments_.size(); ++i) {
    const auto& t = segments_[i].target;
    if (t.start >= range.start && t.end() <= range.end()) inside.append(i);
  }
  if (inside.isEmpty()) return false;
  // Scale each on the finest scale; the last absorbs the rounding so the
  // scaled content lasts exactly toDuration when the range was covered.
  MediaTime covered = MediaTime::make(0, kCompositionTimescale);
  for (int i : inside) covered = covered + segments_[i].target.duration;
  const MediaTime want = scaled(covered, toDuration, range.duration);
  MediaTime laid = MediaTime::make(0, kCompositionTimescale);
  for (int k = 0; k < inside.size(); ++k) {
    auto& d = segments_[inside[k]].target.duration;
    d = k + 1 < inside.size() ? scaled(d, toDuration, range.duration) : want - laid;
    laid = laid + d;
  }
  segments_.erase(
      std::remove_if(segments_.begin(), segments_.end(),
                     [](const CompositionSegment& s) { return s.target.duration.value <= 0; }),
      segments_.end());
  relayout();
  return true;
}

const CompositionSegment* CompositionTrack::segmentAt(const MediaTime& t) const {
  for (const auto& s : segments_)
    if (t >= s.target.start && t < s.target.end()) return s.empty ? nullptr : &s;
  return nullptr;
}

CompositionTrackPtr Composition::addTrack(MediaType type) {
  auto t = std::make_shared<CompositionTrack>(nextID_++, type);
  tracks_.append(t);
  return t;
}

void Composition::removeTrack(const CompositionTrackPtr& track) { tracks_.removeAll(track); }

CompositionTrackPtr Composition::track(int32_t id) const {
  for (const auto& t : tracks_)
    if (t->trackID() == id) return t;
  return nullptr;
}

QList<CompositionTrackPtr> Composition::tracks(MediaType type) const {
  QList<CompositionTrackPtr> out;
  for (const auto& t : tracks_)
    if (t->mediaType() == type) out.append(t);
  return out;
}

MediaTime Composition::duration() const {
  MediaTime end = MediaTime::make(0, kCompositionTimescale);
  for (const auto& t : tracks_) end = std::max(end, t->endTime());
  return end;
}
