#include "Engine/Effects/ClipEffectRenderer.h"

#include "Engine/Effects/ColorGrade.h"
#include "Engine/Effects/EffectMatte.h"
#include "Engine/Effects/EffectStages.h"
#include "Platform/Image/HexColor.h"

#include <algorithm>

namespace ClipEffectRenderer {
namespace {

// One entry's own stage on the whole picture, in place.
void stage(const ClipEffect& e, Pixels::FloatImage& image, double frameTime,
           const std::vector<float>* personMatte) {
  using Kind = ClipEffect::Kind;
  switch (e.kind) {
    case Kind::grade:
      if (e.grade) ColorGrade::apply(*e.grade, image, personMatte);
      return;
    case Kind::curves:
      if (e.curves) EffectStages::applyCurves(*e.curves, image);
      return;
    case Kind::hueShift:
      if (e.hueShifts) EffectStages::applyHueShifts(*e.hueShifts, image);
      return;
    case Kind::grain:
      if (e.grain) EffectStages::applyGrain(*e.grain, image, frameTime);
      return;
    case Kind::glow:
    case Kind::halation:
      if (e.glow) EffectStages::applyBloom(*e.glow, image, e.kind == Kind::halation);
      return;
    case Kind::chromaAb:
      if (e.chromaAb) EffectStages::applyChromaAb(*e.chromaAb, image);
      return;
    case Kind::vignette:
      if (e.vignette) EffectStages::applyVignette(*e.vignette, image);
      return;
    case Kind::blur:
      EffectStages::applyBlur(e.blurRadius.value_or(0), image);
      return;
    case Kind::unknown:
      return;
  }
}

}  // namespace

void apply(const QList<ClipEffect>& effects, Pixels::FloatImage& image, double frameTime,
           const std::vector<float>* subjectMask, const std::vector<float>* personMatte) {
  if (image.isNull()) return;
  const QSize extent(image.width, image.height);
  for (const ClipEffect& e : effects) {
    if (e.isNoOp()) continue;
    std::optional<std::vector<float>> matte;
    if (e.mask) {
      // The colour key reads the frame as the earlier entries left it.
      matte = ClipEffectRenderer::matte(*e.mask, extent, subjectMask, &image);
      if (!matte && e.mask->kind == EffectMask::Kind::subject) continue;
    }
    const double a = e.amount > 0 ? e.amount / 100 : 0;
    if (!matte && a >= 1) {  // nothing to blend with: draw in place
      stage(e, image, frameTime, personMatte);
      continue;
    }
    const bool maskedBlur = e.kind == ClipEffect::Kind::blur && matte;
    if (matte && !EffectStages::plainStages()) {
      // Only the matte's box changes; a masked blur works on the box alone.
      if (maskedBlur) {
        EffectStages::drawMaskedBlur(e.blurRadius.value_or(0), image, *matte, a);
      } else {
        Pixels::ScratchImage drawn(image);
        stage(e, *drawn, frameTime, personMatte);
        EffectStages::blendDrawn(image, *drawn, *matte, a);
      }
      Pixels::givePlane(std::move(*matte));
      continue;
    }
    Pixels::ScratchImage drawn(image);
    if (maskedBlur)
      EffectStages::maskedBlur(e.blurRadius.value_or(0), *drawn, *matte);
    else
      stage(e, *drawn, frameTime, personMatte);
    if (matte) {
      Pixels::blendWithMask(*drawn, image, *matte);
      if (!drawn->alpha.empty() && drawn->alpha.size() == image.alpha.size())
        for (size_t i = 0; i < drawn->alpha.size(); ++i) {  // alpha through the matte too
          const float v = (*matte)[i];
          const float m = v > 0 ? std::min(v, 1.0f) : 0.0f;
          drawn->alpha[i] = image.alpha[i] + (drawn->alpha[i] - image.alpha[i]) * m;
        }
      Pixels::givePlane(std::move(*matte));
    }
    if (a >= 1) {  // the drawn planes become the picture's; its old ones go spare
      std::swap(image.rgb, drawn->rgb);
      std::swap(image.alpha, drawn->alpha);
    } else {
      Pixels::dissolve(image, *drawn, float(a));
    }
  }
}

void setPlainStages(bool plain) { EffectStages::setPlainStages(plain); }

std::optional<std::array<double, 3>> rgb(const QString& hex) {
  const std::optional<QColor> c = colorFromHex(hex);
  if (!c) return std::nullopt;
  return std::array<double, 3>{c->redF(), c->greenF(), c->blueF()};
}

}  // namespace ClipEffectRenderer
