#include "Engine/Composition/TransitionLayers.h"

#include "Engine/Model/TimeTolerance.h"
#include "Engine/Project/DocumentQueries.h"
#include "Platform/Media/AssetCache.h"

#include <cmath>
#include <limits>

namespace CompositionBuilder {
namespace {

constexpr double kShortest = 0.03;  // half-lengths up to this are not drawn

MediaTime secs(double s) { return MediaTime::fromSeconds(s, kCompositionTimescale); }

double orZero(double v) { return std::isnan(v) ? 0.0 : v; }

struct Half {
  const VideoClip* clip;
  MediaAssetPtr asset;
  AssetTrack track;    // a still image's is its one picture, without end
  double sourceStart;  // first source second inserted
  double at;           // timeline second of the first picture
  double h;
  OpacityRamp ramp;
  double z;
};

// Lays one half on a new track; the layer, or none when the composition
// refuses the track or the insertion (the track is then removed).
std::optional<PlacedLayer> layHalf(Composition& composition, const Half& half) {
  const CompositionTrackPtr track = composition.addTrack(MediaType::video);
  if (!track) return std::nullopt;
  const double speed = half.clip->playRate();
  PlacedLayer layer;
  const MediaTimeRange source{secs(half.sourceStart), secs(half.h * speed)};
  if (!track->insertTimeRange(source, half.asset, half.track, secs(half.at))) {
    composition.removeTrack(track);
    return std::nullopt;
  }
  if (speed != 1) track->scaleTimeRange({secs(half.at), secs(half.h * speed)}, secs(half.h));
  // The stream's own orientation, as the clip's own layer carries it, so
  // the handle turns the same way as the clip it continues.
  layer.preferredTransform = half.track.preferredTransform;
  layer.still = half.track.onePicture;
  layer.clipID = half.clip->id;
  layer.trackID = track->trackID();
  layer.zIndex = half.z;
  layer.start = half.at;
  layer.end = half.at + half.h;
  layer.opacityRamp = half.ramp;
  layer.sourceStart = half.sourceStart;
  return layer;
}

// A track whose span has no end (a still image's one picture) shows a
// picture at every source time, so its handles never run out.
bool endless(const AssetTrack& track) { return track.timeRange.duration.indefinite; }

}  // namespace

bool endsAtCut(const VideoClip& clip, const Transition& t) {
  return TimeTolerance::meetAtCut(clip.timelineEnd(), t.time);
}

bool startsAtCut(const VideoClip& clip, const Transition& t) {
  return TimeTolerance::meetAtCut(clip.timelineStart, t.time);
}

QList<PlacedLayer> layTransitions(const ProjectState& state, Composition& composition) {
  QList<PlacedLayer> out;
  for (const Transition& t : state.transitions) {
    if (state.disabledVideoTracks.contains(t.track)) continue;
    const QList<VideoClip> clips = DocumentQueries::clipsOnTrack(state, t.track);
    const VideoClip* outgoing = nullptr;
    const VideoClip* incoming = nullptr;
    for (const VideoClip& c : clips) {
      if (!outgoing && endsAtCut(c, t)) outgoing = &c;
      if (!incoming && startsAtCut(c, t)) incoming = &c;
    }
    if (!outgoing || !incoming || outgoing->id == incoming->id) continue;

    const MediaAssetPtr outAsset = AssetCache::asset(outgoing->sourceURL);
    const MediaAssetPtr inAsset = AssetCache::asset(incoming->sourceURL);
    const auto& loaded = outAsset->load();
    if (!loaded) continue;
    const double D = loaded.value().duration.isNumeric() ? loaded.value().duration.seconds() : NAN;
    const auto outTrack = outAsset->videoTrack();
    if (!outTrack) continue;
    const auto inTrack = inAsset->videoTrack();
    if (!inTrack) continue;

    const double sOut = outgoing->playRate();
    const double sIn = incoming->playRate();
    const double noEnd = std::numeric_limits<double>::infinity();
    const double tail =
        endless(*outTrack)
            ? noEnd
            : std::max(0.0, orZero((D - outgoing->sourceStart - outgoing->sourceDuration) / sOut));
    const double head =
        endless(*inTrack) ? noEnd : std::max(0.0, orZero(incoming->sourceStart / sIn));
    const double h = std::min({t.duration * 0.5, tail, head});
    if (!(h > kShortest)) continue;
    const double z = double(t.track) + 0.25;

    if (auto pre =
            layHalf(composition, {incoming, inAsset, *inTrack, incoming->sourceStart - h * sIn,
                                  t.time - h, h, OpacityRamp{0, 0.5}, z}))
      out.append(*pre);
    if (auto post = layHalf(composition, {outgoing, outAsset, *outTrack,
                                          outgoing->sourceStart + outgoing->sourceDuration, t.time,
                                          h, OpacityRamp{0.5, 0}, z}))
      out.append(*post);
  }
  return out;
}

}  // namespace CompositionBuilder
