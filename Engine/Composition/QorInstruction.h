#pragma once
// What is visible in one time segment of the picture, handed from the
// video-composition build (and the preview) to the frame composer: footage
// layers with everything needed to draw them and motion placements. All
// records are immutable once made and are read from the
// compositor's lanes and the preview thread at once.

#include "Engine/Model/BlendMode.h"
#include "Engine/Model/ClipEffect.h"
#include "Engine/Model/ClipTransform.h"
#include "Engine/Model/GradeSettings.h"
#include "Engine/Model/MotionSpec.h"
#include "Platform/Media/AffineTransform.h"
#include "Platform/Media/MediaTime.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QUrl>

#include <memory>
#include <optional>

// One footage layer of a segment.
struct QorLayer {
  // A timed opacity multiplier (transition layers).
  struct OpacityRamp {
    double start = 0;  // timeline seconds
    double end = 0;
    double from = 1;
    double to = 1;
    // `from` before `start`, `to` after `end`, linear between; `to`
    // throughout when `start` is not below `end`. NaN progress counts as 0.
    double value(double seconds) const;
    bool operator==(const OpacityRamp&) const = default;
  };

  // The composition video track carrying this layer's frames (export), or
  // the preview's slot for the layer's frame.
  int32_t trackID = 0;
  GradeSettings grade;
  QList<ClipEffect> effects;  // no-op effects already left out
  AffineTransform preferredTransform;
  double zIndex = 0;
  std::optional<OpacityRamp> opacity;
  double baseOpacity = 1;  // 0…1
  BlendMode blendMode = BlendMode::normal;
  std::optional<ClipTransform> transform;
  double clipStart = 0;  // timeline second where the source mapping starts
  double clipSpeed = 1;  // source seconds per timeline second
  std::optional<QUrl> sourceURL;
  double sourceStart = 0;  // source second shown at clipStart

  // max(0, t − clipStart) × clipSpeed + sourceStart; a NaN difference is 0.
  double sourceSeconds(double timelineSeconds) const;
  bool operator==(const QorLayer&) const = default;
};

// One motion-graphics item placed on the timeline, visible for
// start ≤ t < end.
struct QorMotionPlacement {
  std::shared_ptr<const MotionSpec> spec;
  double start = 0;
  double end = 0;
  double zIndex = 0;
  QHash<QString, QUrl> assetURLs;
  bool exact = false;
  std::optional<SubjectMaskMode> behindSubject;

  bool isVisible(double seconds) const { return start <= seconds && seconds < end; }
};

// What a video composition holds for one segment; the compositor draws
// only its own kind (QorInstruction).
struct VideoCompositionInstruction {
  virtual ~VideoCompositionInstruction() = default;
};

// The content of one time segment of a video composition.
struct QorInstruction : VideoCompositionInstruction {
  MediaTimeRange timeRange;
  static constexpr bool enablePostProcessing = false;
  static constexpr bool containsTweening = true;
  static constexpr int32_t passthroughTrackID = 0;  // no segment passes through untouched
  QList<QorLayer> layers;                           // bottom to top
  QList<QorMotionPlacement> motions;
  QSize renderSize;
  bool exact = false;

  // The trackID of every layer, in layer order; empty without layers.
  QList<int32_t> requiredSourceTrackIDs() const;
};

using QorInstructionPtr = std::shared_ptr<const QorInstruction>;
