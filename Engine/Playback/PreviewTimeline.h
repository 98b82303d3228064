#pragma once
// The live preview's immutable picture of the document: which clips are
// drawn, from which file each is decoded (its proxy movie when one is
// ready), how timeline time maps to source time, the stacking order, the
// dissolves of transitions as extra layers with opacity ramps, the motion
// placements, the output size, the frame rate, the programme length and
// the render services its frames are drawn with. Made on the caller's
// thread from a ProjectState and the services (whose proxy lookup picks the
// files); opens no media (durations come from the library). A plain value,
// copied freely between threads.

#include "Engine/Composition/QorInstruction.h"
#include "Engine/Composition/RenderServices.h"
#include "Engine/Model/ProjectState.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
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
  QSize renderSize{1920, 1080};
  double frameRate = 30;  // 1 … 120
  double duration = 0;    // seconds
  // What draws the motion placements and mattes (never null; shared so
  // that a copy per frame stays cheap).
  std::shared_ptr<const RenderServices> services = standardServices();

  static const PreviewTimeline& empty();
  // `services.proxies` picks the file each clip is decoded from.
  static PreviewTimeline make(const ProjectState& state,
                              std::shared_ptr<const RenderServices> services = standardServices());

  using Proxies = RenderServices::Proxies;
  using ProxyLookup = RenderServices::ProxyLookup;
  // RenderServices::standard(), shared.
  static std::shared_ptr<const RenderServices> standardServices();

  // The largest drawable side at which the preview decodes half proxies.
  static constexpr int kHalfProxyLongSide = 960;
  // The layers' keys as a drawable of `drawable` decodes them: the half
  // proxy where there is one while the drawable's long side is at most
  // kHalfProxyLongSide.
  void useHalfProxiesFor(QSize drawable);
};

size_t qHash(const PreviewTimeline::Layer::Key& key, size_t seed = 0);
