// What the text tools share: the base layer, the track of new text, the
// render report and learned type.

#include "Agent/Executor/Tools/Text/TextTools.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/StyleProfile/StyleProfileStore.h"
#include "Engine/TextStyles/TextStyles.h"
#include "Engine/Typography/QorFonts.h"

#include <algorithm>
#include <cmath>

namespace TextTools {

namespace {

constexpr qint64 kTopTrack = 7;
constexpr double kFitSlack = 0.5;    // px of shrink auto-fit may make unreported
constexpr double kEdgeSlack = 0.02;  // of the frame a block may pass an edge by

int percent(double fraction) { return int(std::round(fraction * 100.0)); }

const MotionLayer* firstTextLayer(const MotionSpec& spec) {
  for (const MotionLayer& layer : spec.layers)
    if (layer.kind == MotionLayer::Kind::text) return &layer;
  return nullptr;
}

}  // namespace

double canvasHeight(const ProjectState& state) {
  return state.ratio == CanvasRatio::vertical ? 1920.0 : 1080.0;
}

MotionLayer baseLayer(const QString& content, const QString& colorHex, double x, double y,
                      double sizeRel) {
  MotionLayer layer;  // every field at its default, then the house text look
  layer.kind = MotionLayer::Kind::text;
  layer.text = content;
  layer.colorHex = colorHex;
  layer.x = x;
  layer.y = y;
  layer.sizeRel = sizeRel;
  layer.scale = 1;
  layer.opacity = 1;
  layer.rotationDeg = 0;
  layer.maxWidthRel = 0.9;
  layer.fontName.reset();
  layer.fontWeight = QStringLiteral("semibold");
  layer.italic = false;
  layer.tracking = 0;
  layer.shadowColorHex.reset();
  layer.shadowOpacity = 0.6;
  layer.shadowRadius = 12;
  layer.shadowX = 0;
  layer.shadowY = 6;
  layer.strokeColorHex.reset();
  layer.strokeWidth = 3;
  layer.backgroundHex.reset();
  layer.backgroundOpacity = 1;
  layer.animations.clear();
  return layer;
}

qint64 newTextTrack(const QJsonObject& input, const ProjectState& state) {
  const qint64 top = std::max<qint64>(1, state.videoTrackCount - 1);
  return std::clamp<qint64>(ToolInput::integer(input, QStringLiteral("track")).value_or(top), 0,
                            kTopTrack);
}

QString unknownStyle(const QString& id) {
  return QStringLiteral("Unknown style '") + id + QStringLiteral("' \u2014 call list_text_styles");
}

QString lockedTrack(qint64 track) {
  return QStringLiteral("Track ") + ToolOutput::videoTrackLabel(track) +
         QStringLiteral(" is locked");
}

QJsonObject reportOf(const MotionRenderer::TextMetrics& m, double y,
                     const std::optional<QString>& missingFont) {
  QJsonObject report{{"widthPctOfFrame", percent(m.widthFrac)},
                     {"heightPctOfFrame", percent(m.heightFrac)},
                     {"lines", m.lines}};
  if (m.fittedFontSize < m.requestedFontSize - kFitSlack)
    report.insert("note", QStringLiteral("Text was too big for the frame at ") +
                              QString::number(qint64(m.requestedFontSize)) +
                              QStringLiteral("pt; auto-fit shrank it to ") +
                              QString::number(qint64(m.fittedFontSize)) +
                              QStringLiteral("pt. Use a smaller fontSize or shorter text if "
                                             "that's not the look you want."));
  const double h = m.heightFrac;
  if (y + h / 2 > 1 + kEdgeSlack || y - h / 2 < -kEdgeSlack)
    report.insert("warning", QStringLiteral("Block is pinned to the frame edge; nudge y toward "
                                            "0.5 for breathing room."));
  if (missingFont)
    report.insert("fontWarning", u'\'' + *missingFont +
                                     QStringLiteral("' is not installed \u2014 rendering used the "
                                                    "system font. Call use_font {family: \"") +
                                     *missingFont +
                                     QStringLiteral("\"} (search_fonts to browse the catalog)."));
  return report;
}

std::optional<QString> firstMissingFont(const MotionSpec& spec,
                                        const std::function<bool(const QString&)>& isAvailable) {
  for (const MotionLayer& layer : spec.layers) {
    if (layer.kind != MotionLayer::Kind::text || !layer.fontName) continue;
    if (!isAvailable(*layer.fontName)) return layer.fontName;
  }
  return std::nullopt;
}

std::optional<QJsonObject> textRenderReport(const MotionClip& clip, const ProjectState& state) {
  const MotionLayer* layer = firstTextLayer(clip.spec);
  if (!layer) return std::nullopt;
  const std::optional<MotionRenderer::TextMetrics> metrics =
      MotionRenderer::textMetrics(*layer, canvasRatioRenderSize(state.ratio));
  if (!metrics) return std::nullopt;
  return reportOf(*metrics, layer->y, firstMissingFont(clip.spec, &QorFonts::isAvailable));
}

std::optional<LearnedType> activeType(const ProjectState& state, const StyleProfileStore& looks) {
  // The saved look the project names, from the look store.
  if (!state.styleProfileID) return std::nullopt;
  const std::optional<StyleProfile> look = looks.profile(*state.styleProfileID);
  if (!look) return std::nullopt;
  LearnedType type;
  type.styleID = look->type.styleID;
  if (type.styleID) {
    if (const std::optional<TextStyles::Style> preset = TextStyles::style(*type.styleID);
        preset && !preset->role.isEmpty())
      type.styleRole = preset->role;
  }
  type.fontFamily = look->type.fontFamily;
  type.fontWeight = look->type.fontWeight;
  type.tracking = look->type.tracking;
  type.colorHex = look->type.colorHex;
  return type;
}

TypeReader typeReader(const ToolContext& context) {
  if (const TypeReader& set = ToolServices::of(context).learnedType) return set;
  return [looks = &ReferenceTools::store(context)](const ProjectState& state) {
    return activeType(state, *looks);
  };
}

void applyLearnedType(const QJsonObject& input, MotionLayer& layer, const ProjectState& state,
                      const TypeReader& learned) {
  if (!state.styleProfileID) return;
  const std::optional<LearnedType> type = learned(state);
  if (!type) return;
  if (!input.contains(QStringLiteral("font")) && type->fontFamily && !type->fontFamily->isEmpty()) {
    layer.fontName = *type->fontFamily;
    if (!input.contains(QStringLiteral("weight")) && type->fontWeight)
      layer.fontWeight = *type->fontWeight;
    if (!input.contains(QStringLiteral("tracking")) && type->tracking)
      layer.tracking = *type->tracking;
    // Runs on by itself; nothing waits for it and its outcome is dropped.
    QorFonts::ensure(*type->fontFamily, {300, 400, 500, 600, 700}, false);
  }
  if (input.contains(QStringLiteral("color")) || input.contains(QStringLiteral("colorHex"))) return;
  if (type->colorHex && !type->colorHex->isEmpty()) layer.colorHex = *type->colorHex;
}

}  // namespace TextTools
