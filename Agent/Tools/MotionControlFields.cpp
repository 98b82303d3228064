#include "Agent/Tools/MotionControlFields.h"

namespace MotionControlFields {

const QSet<QString>& numberFields() {
  static const QSet<QString> names{"x",
                                   "y",
                                   "sizeRel",
                                   "scale",
                                   "scaleX",
                                   "scaleY",
                                   "rotationDeg",
                                   "opacity",
                                   "maxWidthRel",
                                   "rotationYDeg",
                                   "rotationXDeg",
                                   "perspective",
                                   "motionBlurSamples",
                                   "strokeWidthRel",
                                   "repeatCount",
                                   "repeatScatter",
                                   "repeatDelaySec",
                                   "childTimeOffsetSec",
                                   "trim",
                                   "tracking",
                                   "lineSpacingRel",
                                   "gradientAngleDeg",
                                   "glowRadius",
                                   "glowOpacity",
                                   "blur",
                                   "shadowOpacity",
                                   "shadowRadius",
                                   "shadowX",
                                   "shadowY",
                                   "strokeWidth",
                                   "backgroundOpacity",
                                   "backgroundPaddingRel",
                                   "backgroundCornerRadiusRel",
                                   "letterStaggerSec",
                                   "letterDurSec",
                                   "letterRise",
                                   "letterStartSec",
                                   "countFrom",
                                   "countTo",
                                   "countStartSec",
                                   "countEndSec",
                                   "widthRel",
                                   "heightRel",
                                   "cornerRadiusRel",
                                   "depth",
                                   "unitStaggerSec",
                                   "unitDurSec",
                                   "unitStartSec"};
  return names;
}

const QSet<QString>& stringFields() {
  static const QSet<QString> names{"colorHex",        "gradientColorHex",
                                   "glowColorHex",    "backgroundHex",
                                   "karaokeColorHex", "shadowColorHex",
                                   "strokeColorHex",  "chromaKeyHex",
                                   "fontName",        "fontWeight",
                                   "delivery",        "alignment",
                                   "anchor",          "text",
                                   "blend",           "unit"};
  return names;
}

const QSet<QString>& specFields() {
  static const QSet<QString> names{"durationSeconds", "background"};
  return names;
}

}  // namespace MotionControlFields
