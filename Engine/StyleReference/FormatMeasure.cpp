#include "Engine/StyleReference/FormatMeasure.h"

namespace StyleReference {

std::optional<Format> format(const std::optional<Framing>& framing,
                             const std::optional<Pacing>& pacing) {
  if (!framing) return std::nullopt;
  const double faces = framing->faceFrameRatio;
  const bool paced = pacing.has_value();
  const double cuts = paced ? pacing->cutsPerMinute : 0;
  if (faces < 0.15) return paced && cuts > 25 ? Format::montage : Format::scenery;
  if (faces > 0.65 && framing->meanFaceHeight > 0.15) return Format::talkingHead;
  if (paced && faces < 0.35 && cuts > 18) return Format::montage;
  return Format::mixed;
}

}  // namespace StyleReference
