#pragma once
// The agent's text tools: "add_text" and "update_text" (TextTools.cpp),
// "list_text_styles" and "set_brand_kit" (TextToolsBrand.cpp), with what
// they share with the caption tool (CaptionTools.cpp): the base look of a new
// text layer, its track, the render report and learned type
// (TextToolsReport.cpp).
//
// Render report: the first top-level text layer of a clip laid out by the
// renderer's own layout at the canvas's render size, as
// {"widthPctOfFrame", "heightPctOfFrame", "lines"} plus, when they apply,
//   "note"         auto-fit shrank the type by more than half a pixel
//   "warning"      the block's centre ± half its height passes 1.02 or -0.02
//   "fontWarning"  the first text layer naming a font that is not available
//
// Learned type: the active look's font family (with its weight and
// tracking unless the input names them), and its colour, each unless the
// input names the property itself. The tools read it through their call's
// ToolServices record (`learnedType`, see typeReader), which is
// `activeType` over the call's look store unless a test puts its own there.
//
// Thread contract: main thread.

#include "Agent/Executor/Tools/Support/LearnedType.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Model/MotionClip.h"
#include "Engine/Model/MotionLayer.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/MotionRenderer/TextLayout.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class StyleProfileStore;

namespace TextTools {

void registerTools(ToolBodies::Table& table);  // "add_text", "update_text",
                                               // "list_text_styles", "set_brand_kit"

// 1920 for a vertical document, else 1080.
double canvasHeight(const ProjectState& state);

// A new text layer before any style: the content as given, the colour, the
// centre (x, y unclamped) and the size (`sizeRel`), with the house shadow,
// outline and pill values at rest.
MotionLayer baseLayer(const QString& content, const QString& colorHex, double x, double y,
                      double sizeRel);

// A new text or caption clip's track: "track" (integer part) or, without
// it, the top video track but never V1; held to 0…7.
qint64 newTextTrack(const QJsonObject& input, const ProjectState& state);

// "Unknown style '<id>' — call list_text_styles".
QString unknownStyle(const QString& id);
// "Track V<n> is locked".
QString lockedTrack(qint64 track);

// ---- render report ----

// The report from a measured layout, the layer's centre y and the first
// missing font (pure: the thresholds live here).
QJsonObject reportOf(const MotionRenderer::TextMetrics& metrics, double y,
                     const std::optional<QString>& missingFont);
// The first top-level text layer's font name that `isAvailable` refuses.
std::optional<QString> firstMissingFont(const MotionSpec& spec,
                                        const std::function<bool(const QString&)>& isAvailable);
// The report of `clip` in `state`; nothing without a top-level text layer
// or a layout.
std::optional<QJsonObject> textRenderReport(const MotionClip& clip, const ProjectState& state);

// ---- learned type ----
// `LearnedType`, `TypeReader` and `activeType`: Support/LearnedType.h.
// The reader a call uses: its ToolServices' `learnedType`, else activeType
// over the call's look store (ReferenceTools::store).
TypeReader typeReader(const ToolContext& context);

// Applies the look's type, as `learned` reads it, to a new layer (see
// above); starts installing the learned family in the background.
void applyLearnedType(const QJsonObject& input, MotionLayer& layer, const ProjectState& state,
                      const TypeReader& learned);

}  // namespace TextTools
