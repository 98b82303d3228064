#pragma once
// The records the composition build's phases hand to each other and to the
// playback controller: placed footage layers, which clip's sound lies where
// on which composition audio track, and the ramp ledger. Plain values
// except the ledger, which lives for one build or one mix refresh on one
// thread.

#include "Engine/Composition/QorInstruction.h"
#include "Engine/Composition/RenderServices.h"
#include "Engine/Model/VideoClip.h"
#include "Platform/Media/AffineTransform.h"
#include "Platform/Media/AudioMix.h"
#include "Platform/Media/Composition.h"

#include <QHash>
#include <QList>
#include <QSizeF>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace CompositionBuilder {

struct OpacityRamp {
  double from = 1;
  double to = 1;
  bool operator==(const OpacityRamp&) const = default;
};

// One footage layer of a build.
struct PlacedLayer {
  QUuid clipID;  // for the blank base a fresh id that matches no clip
  int32_t trackID = 0;
  AffineTransform preferredTransform;
  double zIndex = 0;  // lower first (further back)
  double start = 0;   // timeline seconds; drawn for start ≤ t < end
  double end = 0;
  std::optional<OpacityRamp> opacityRamp;
  QSizeF displaySize;  // after the transform, pixels; zero when not measured
  // The source second shown at `start` when it is not the clip's own
  // `sourceStart` (transition layers draw from the clip's handles).
  std::optional<double> sourceStart;
  // The layer's track is a still image's one picture (the media layer's
  // track without end). Told for those who look; it is drawn like any other.
  bool still = false;

  bool operator==(const PlacedLayer&) const = default;
};

// Which clips' sound lies on one composition audio track.
struct AudioAssignment {
  struct Entry {
    QUuid ownerID;        // the video or audio clip
    double start = 0;     // composition seconds
    double duration = 0;  // seconds laid
    bool operator==(const Entry&) const = default;
  };
  int32_t trackID = 0;
  QList<Entry> entries;  // in the order laid

  bool operator==(const AudioAssignment&) const = default;
};

// Where the last volume ramp on each input-parameters object ended, in
// ticks, keyed by the object's identity (not its track).
struct RampLedger {
  QHash<const AudioMixInputParameters*, int64_t> highWater;
};

// A video clip whose picture went into a lane's composition video track.
struct PlacedClip {
  VideoClip clip;
  int32_t compositionTrackID = 0;
  AffineTransform preferredTransform;
  QSizeF displaySize;
  bool still = false;  // a one-picture track (PlacedLayer::still)
};

// The video composition: contiguous instructions in time order, one per
// segment between layer boundaries, drawn by the compositor at
// `frameDuration` steps. `layers` is the layout it was made from;
// `services` draw its motion placements and mattes (the real ones as made;
// a caller may swap a part before rendering).
struct VideoComposition {
  QList<PlacedLayer> layers;
  QSize renderSize;
  bool exact = false;
  RenderServices services;
  QList<QorInstructionPtr> instructions;
  int64_t frameDurationValue = 1000;  // frame duration = value / timescale seconds
  int32_t frameDurationTimescale = 30000;

  // The instruction whose range holds `t` (start ≤ t < end), or null.
  QorInstructionPtr instructionAt(const MediaTime& t) const;
};

// The result of one build.
struct Built {
  std::shared_ptr<Composition> composition;
  std::optional<VideoComposition> videoComposition;
  std::shared_ptr<AudioMix> audioMix;  // null when no audio track was kept
  QList<PlacedLayer> layers;
  QList<AudioAssignment> audioAssignments;
  // Video clips left out because they start more than 5 ms before the end
  // of the clip placed before them on their lane, in lane order. Each is
  // also reported by a "qor: " line.
  QList<QUuid> droppedOverlaps;
  // Files of clips left out because no picture (video clips) or no sound
  // (audio clips) could be read from them: local paths, each once, in the
  // order met.
  QStringList unreadableFiles;
};

}  // namespace CompositionBuilder
