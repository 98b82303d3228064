#pragma once
// The live preview's immutable picture of the document: which clips are
// drawn, from which file each is decoded (its proxy movie when one is
// ready), how timeline time maps to source time, the stacking order, the
// dissolves of transitions as extra layers with opacity ramps, the motion
// placements, the legacy text overlays, the output size, the frame rate and
// the programme length. Made on the caller's thread from a ProjectState;
// opens no media (durations come from the library). A plain value, copied
// freely between threads.

#include "Engine/Composition/QorInstruction.h"
#include "Engine/Model/ProjectState.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

struct PreviewTimeline {
  struct Layer {
    // Which decoded-frame stream feeds the layer.
    struct Key {
      QUuid clipID;
      uint8_t role = 0;  // 0 the clip, 1 transition pre-roll, 2 transition post-roll
      QUrl url;          // the file decoded: the proxy when ready, else the source
      bool operator==(const Key&) const = default;
    };

    Key key;
    QUrl sourceURL;  // the document's file (never the proxy)
    // The half-size proxy (long side ≤ 960), empty when there is none: the
    // preview decodes it instead of key.url while its drawable is that small.
    QUrl halfURL;
    double start = 0;  // visible for start ≤ t < end, timeline seconds
    double end = 0;
    double zIndex = 0;
    double sourceStart = 0;  // source time shown at clipStart
    double clipStart = 0;
    double speed = 1;  // > 0
    GradeSettings grade;
    QList<ClipEffect> effects;  // active effects only
    double opacity = 1;         // 0 … 1
    BlendMode blendMode = BlendMode::normal;
    std::optional<ClipTransform> transform;            // none when the identity
    std::optional<QorLayer::OpacityRamp> opacityRamp;  // transition layers only

    double sourceTime(double t) const { return (t - clipStart) * speed + sourceStart; }
    bool operator==(const Layer&) const = default;
  };

  QList<Layer> layers;  // clip layers (track by track, in time order), then transition layers
  QList<QorMotionPlacement> motions;
  QList<TextOverlay> texts;
  QSize renderSize{1920, 1080};
  double frameRate = 30;  // 1 … 120
  double duration = 0;    // seconds

  static const PreviewTimeline& empty();
  static PreviewTimeline make(const ProjectState& state);

  // The proxy movies of a source file: the full one (long side ≤ 1920) and
  // the half one (≤ 960), each none while there is none. Safe from any
  // thread. Until the media library's proxy service installs its lookup, no
  // file has a proxy.
  struct Proxies {
    std::optional<QUrl> full;
    std::optional<QUrl> half;
  };
  using ProxyLookup = std::function<Proxies(const QUrl& source)>;
  static void setProxyLookup(ProxyLookup lookup);
  // The installed lookup's full proxy for `source`; none without a lookup.
  static std::optional<QUrl> proxyFor(const QUrl& source);
  // The half proxy, else the full one (small pictures: filmstrips).
  static std::optional<QUrl> smallProxyFor(const QUrl& source);

  // The largest drawable side at which the preview decodes half proxies.
  static constexpr int kHalfProxyLongSide = 960;
  // The layers' keys as a drawable of `drawable` decodes them: the half
  // proxy where there is one while the drawable's long side is at most
  // kHalfProxyLongSide.
  void useHalfProxiesFor(QSize drawable);
};

size_t qHash(const PreviewTimeline::Layer::Key& key, size_t seed = 0);
