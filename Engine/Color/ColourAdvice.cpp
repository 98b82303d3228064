#include "Engine/Color/ColourAdvice.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace ColourAdvice {

namespace {

// A value with its fraction cut off toward zero, as plain decimal text.
QString whole(double x) {
  if (std::isnan(x)) return QStringLiteral("0");
  return QString::number(qint64(std::trunc(std::clamp(x, -1e15, 1e15))));
}

// The truncated amount, capped at `cap`.
QString capped(double x, double cap) {
  return whole(std::min(std::trunc(std::clamp(x, -1e15, 1e15)), cap));
}

// The shortest text that reads back as `x`, with at least one decimal.
QString decimal(double x) {
  QString text = QString::number(x, 'g', QLocale::FloatingPointShortest);
  if (std::isfinite(x) && !text.contains(u'.') && !text.contains(u'e'))
    text += QStringLiteral(".0");
  return text;
}

QJsonObject pair(double mine, double reference) {
  return {{QStringLiteral("mine"), mine}, {QStringLiteral("reference"), reference}};
}

}  // namespace

QStringList suggest(const ColorRead& r) {
  QStringList out;
  if (r.clippedHighPct > 4)
    out << QStringLiteral("Highlights are clipped (") + whole(r.clippedHighPct) +
               QStringLiteral(
                   "%): pull exposure down ~0.3 or gain -10; there is no detail to "
                   "recover past that.");
  else if (r.median > 60)
    out << QStringLiteral("Sits bright (median ") + whole(r.median) +
               QStringLiteral("): exposure -0.3 to -0.5 unless it is meant to be high key.");
  if (r.median < 18 && r.clippedLowPct > 6)
    out << QStringLiteral(
        "Crushed and dark: lift +6 to +10 and exposure +0.3 before anything "
        "else.");
  else if (r.blackPoint < 1.5 && r.clippedLowPct > 3)
    out << QStringLiteral(
        "Blacks are clipped: lift +4 to +8 so shadows breathe (lifted blacks "
        "5-10 read filmic).");
  if (r.warmth > 30)
    out << QStringLiteral("Warm cast (+") + whole(r.warmth) + QStringLiteral("): temperature -") +
               capped(0.7 * r.warmth, 35) +
               QStringLiteral(" for neutral, or keep if the light is meant to be warm.");
  if (r.warmth < -20)
    out << QStringLiteral("Cool cast (") + whole(r.warmth) + QStringLiteral("): temperature +") +
               capped(-0.7 * r.warmth, 35) + QStringLiteral(" toward neutral.");
  if (r.greenMagenta > 10)
    out << QStringLiteral("Green cast (fluorescent/LED): tint +") +
               capped(1.2 * r.greenMagenta, 25) + QStringLiteral(".");
  if (r.greenMagenta < -12)
    out << QStringLiteral("Magenta cast: tint -") + capped(-1.2 * r.greenMagenta, 25) +
               QStringLiteral(".");
  if (r.range < 30)
    out << QStringLiteral("Flat (range ") + whole(r.range) +
               QStringLiteral(
                   "): contrast +15 to +30, or set black/white with lift/gain — this "
                   "is log-ish footage waiting for a curve.");
  if (r.saturation > 45)
    out << QStringLiteral(
        "Heavily saturated: saturation -15 to -25 before any look; pushed "
        "colour on top of this goes neon.");
  if (r.skin && std::abs(r.skin->offset) > 6) out << r.skin->read;
  if (r.skin && r.skin->ire < 35)
    out << QStringLiteral("Skin is dark (") + whole(r.skin->ire) +
               QStringLiteral(
                   " IRE): faces usually sit 50-70 IRE; grade_subject target subject "
                   "exposure +0.3, or lift the mids.");
  if (out.isEmpty()) out << QStringLiteral("Balanced. This clip is ready for a look.");
  return out;
}

QCoro::Task<std::optional<TextureRead>> readTexture(ProjectState state, double atSeconds,
                                                    ClipColour::Renderer renderer) {
  QFuture<std::optional<TextureRead>> pending = ClipColour::onWorker<std::optional<TextureRead>>(
      [renderer = std::move(renderer), state = std::move(state),
       atSeconds]() -> std::optional<TextureRead> {
        const ClipColour::Frame frame = ClipColour::render(renderer, state, atSeconds, 1920);
        if (!frame.image) return std::nullopt;
        return TextureRead::measure(*frame.image);
      });
  co_return co_await pending;
}

QJsonObject textureDelta(const TextureRead& frame, const TextureRead& reference) {
  QJsonArray notes;
  if (reference.grain >= 0.9 && frame.grain >= 0 && frame.grain < 0.6 * reference.grain)
    notes.append(QStringLiteral("Reference carries grain σ ") + decimal(reference.grain) +
                 QStringLiteral("; this frame has ") + decimal(frame.grain) +
                 QStringLiteral(". Add a grain stage (match_grade does with matchTexture)."));
  if (frame.grain > std::max(1.8 * reference.grain, 1.1))
    notes.append(QStringLiteral("This frame is noisier (σ ") + decimal(frame.grain) +
                 QStringLiteral(") than the reference (") + decimal(reference.grain) +
                 QStringLiteral("); that is sensor noise, not a look."));
  if (reference.bloom >= 4 && reference.bloomWarmth >= 4 &&
      !(frame.bloom >= 4 && frame.bloomWarmth >= 4))
    notes.append(
        QStringLiteral("Reference bleeds warm off its highlights (halation); this "
                       "frame's highlight edges are hard."));
  if (reference.vignette <= -0.3 && reference.vignetteConsistency >= 0.6 &&
      !(frame.vignette <= -0.3 && frame.vignetteConsistency >= 0.6))
    notes.append(QStringLiteral("Reference falls off ") + decimal(reference.vignette) +
                 QStringLiteral(" stops in the corners; this frame does not."));
  if (reference.letterbox >= 0.04 && frame.letterbox < 0.04)
    notes.append(QStringLiteral("Reference is letterboxed to ") + decimal(reference.pictureAspect) +
                 QStringLiteral(":1; this frame is full height."));
  if (notes.isEmpty()) notes.append(QStringLiteral("Texture matches the reference."));
  return {{QStringLiteral("grain"), pair(frame.grain, reference.grain)},
          {QStringLiteral("bloom"), pair(frame.bloom, reference.bloom)},
          {QStringLiteral("vignette"), pair(frame.vignette, reference.vignette)},
          {QStringLiteral("notes"), notes}};
}

}  // namespace ColourAdvice
