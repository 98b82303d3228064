#pragma once
// The picture stages of the clip effect renderer, one per effect kind, each
// changing a float picture in place. Settings are used as the renderer
// limits them (amounts and strengths to their ranges, not-a-number as the
// harmless value); a picture 1 pixel or less wide or high passes the
// grain, bloom, aberration and vignette stages unchanged.
//
// Sizes given in pixels (grain size, glow radius, aberration strength) are
// meant for 1080 lines and scale with the picture's height; a blur radius
// is in pixels of the picture itself.
//
// The vignette's falloff is our own: the darkening eases in with a
// smoothstep from `radius` (percent of the half-diagonal) over `softness`
// percent of the half-diagonal, scaled by 2 × amount / 100 and limited to
// black. It approximates a lens vignette; it is no published formula.
//
// Thread contract: pure functions over their arguments; any thread. Curves
// and hue shifts read the process-wide tables of EffectTables.h.

#include "Engine/Model/EffectSettings.h"
#include "Platform/Image/FloatImage.h"

#include <QList>

#include <vector>

namespace EffectStages {

void applyCurves(const CurveSet& curves, Pixels::FloatImage& image);
void applyHueShifts(const QList<HueShift>& shifts, Pixels::FloatImage& image);

// Film grain from a fixed hash field of noise: frame n = frameTime × 30
// (rounded) reads the field moved by ((137 n) mod 2048, (311 n) mod 2048)
// cells, so one time always gets the same grain and frames 1/30 s apart
// differ.
struct GrainOffset {
  qint64 x = 0;
  qint64 y = 0;
  bool operator==(const GrainOffset&) const = default;
};
GrainOffset grainOffset(double frameTime);
void applyGrain(const GrainSettings& grain, Pixels::FloatImage& image, double frameTime);

// Bloom off the highlights (above `threshold` percent, at most 0.99),
// tinted (halation: warm by default), blurred and screened over the frame.
void applyBloom(const GlowSettings& glow, Pixels::FloatImage& image, bool halation);

// Red enlarged and blue reduced about the centre by the shift over the
// longer side; with `cornerOnly` faded in from 45 % of the half of the
// longer side outward. A shift of 0.01 pixel or less does nothing. Edge
// pixels are repeated where a plane is reduced.
void applyChromaAb(const ChromaAbSettings& chroma, Pixels::FloatImage& image);

void applyVignette(const VignetteSettings& vignette, Pixels::FloatImage& image);

// Gaussian blur with standard deviation `radius` pixels, edge pixels
// repeated; radius ≤ 0 does nothing.
void applyBlur(double radius, Pixels::FloatImage& image);

// The blur of only the pixels under `weight` (a grey plane of the
// picture's size): blur(image × weight) / blur(weight), so what lies
// outside the matte does not bleed in. The quotient's divisor is at least
// 1e-6 and the result is 0 where the weight is 0: finite everywhere, for
// the caller to blend through the same matte.
void maskedBlur(double radius, Pixels::FloatImage& image, const std::vector<float>& weight);

// The rectangle of the pixels where a matte is above 0 (columns [left,
// right), rows [top, bottom)); empty when it is 0 (or not a number)
// everywhere.
struct MatteBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool isEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const MatteBox&) const = default;
};
MatteBox matteBox(const std::vector<float>& matte, int width, int height);

// A masked blur entry drawn onto `image` in one go: the masked blur of the
// picture by `radius`, shown through `matte` (limited to 0...1) and mixed
// at `amount` (1 and above: no mix) over the picture as it was, with the
// values of maskedBlur, blendWithMask and dissolve one after the other
// (alpha goes through the matte as colour does). Only the matte's box and
// the blur's reach around it are worked on; the rest of the picture is
// left as it is, which the matte would leave it anyway.
void drawMaskedBlur(double radius, Pixels::FloatImage& image, const std::vector<float>& matte,
                    double amount);

// `drawn` (the entry drawn on a copy of `image`) shown through `matte` and
// mixed at `amount` over `image`, in place, inside the matte's box only.
void blendDrawn(Pixels::FloatImage& image, const Pixels::FloatImage& drawn,
                const std::vector<float>& matte, double amount);

// While set, the stages draw through their straightforward forms (whole
// planes, the warp, copies), which the faster forms match: for tests and
// benchmarks that compare the two.
void setPlainStages(bool plain);
bool plainStages();

}  // namespace EffectStages
