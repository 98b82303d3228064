// "add_text" and "update_text".

#include "Agent/Executor/Tools/TextTools.h"
#include "Platform/Text/Characters.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/EditToolSupport.h"
#include "Agent/Executor/Tools/StoreEdits.h"
#include "Agent/Subject/SubjectMasking.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/TextStyles/TextStyles.h"

#include <QJsonArray>

#include <algorithm>

namespace TextTools {

void registerBrandBodies(ToolBodies::Table& table);  // TextToolsBrand.cpp

namespace {

using ToolInput::number;
using ToolInput::text;

constexpr double kShortest = 0.2;  // seconds a text clip lasts at least

ToolResult json(QJsonObject o) { return ToolResult::fromJson(std::move(o)); }
ToolResult failed(const QString& text) { return json(ToolOutput::error(text)); }

double sizeRel(double px, double height) { return std::clamp(px / height, 0.01, 0.5); }

QCoro::Task<ToolResult> addText(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const ProjectState& state = context.store->state();
  const std::optional<QString> content = text(input, "content");
  if (!content || content->trimmed().isEmpty())
    co_return failed(QStringLiteral("content required"));

  const double height = canvasHeight(state);
  const std::optional<double> fontSize = number(input, "fontSize");
  const double askedSize = sizeRel(fontSize.value_or(64), height);
  MotionLayer layer =
      baseLayer(*content, text(input, "color").value_or(QStringLiteral("#F1ECE5")),
                number(input, "x").value_or(0.5), number(input, "y").value_or(0.82), askedSize);

  std::optional<QString> styleID = text(input, "style");
  if (!styleID) {
    const std::optional<LearnedType> look =
        state.styleProfileID ? activeType()(state) : std::nullopt;
    if (look && look->styleID && TextStyles::style(*look->styleID))
      styleID = look->styleID;
    else
      styleID = TextStyles::defaultStyleID(fontSize, height, *content);
  }
  if (styleID) {
    const std::optional<TextStyles::Style> style = TextStyles::style(*styleID);
    if (!style) co_return failed(unknownStyle(*styleID));
    const double x = layer.x;
    TextStyles::apply(*style, layer, height);
    // What the input stated wins over the preset. Only a stated number is
    // a size: "fontSize" of another type keeps the preset's.
    if (fontSize) layer.sizeRel = askedSize;
    if (const auto y = number(input, "y")) layer.y = *y;
    layer.x = x;
  }
  applyLearnedType(input, layer, state);
  TextStyles::applyProperties(input, layer);

  const qint64 track = newTextTrack(input, state);
  if (DocumentQueries::isLockedVideoTrack(state, track)) co_return failed(lockedTrack(track));

  MotionClip clip;
  clip.name = Characters::first(*content, 24);
  clip.prompt = *content;
  clip.spec.durationSeconds = std::max(kShortest, number(input, "durationSeconds").value_or(5));
  clip.spec.background = QStringLiteral("transparent");
  clip.spec.layers = {layer};
  clip.spec.persistent = false;
  clip.track = track;
  const double playhead = context.playback ? context.playback->currentTime() : 0.0;
  const double at = std::max(0.0, number(input, "atSeconds").value_or(playhead));
  // The nearest start that overlaps nothing on the track, the spans taken in
  // time order.
  clip.timelineStart = EditorOps::nearestFreeStart(at, clip.duration(),
                                                   DocumentQueries::occupiedSpans(state, track));
  if (input.contains("behindSubject"))
    if (const auto mode = StoreEdits::services().behindSubjectMode(input.value("behindSubject")))
      clip.behindSubject = *mode;

  if (!StoreEdits::addText(edit, *context.store, clip)) co_return json(EditTools::stoppedError());

  QJsonObject result{{"ok", true},
                     {"textId", uuidText(clip.id)},
                     {"track", ToolOutput::videoTrackLabel(track)},
                     {"timelineStart", ToolOutput::r3(clip.timelineStart)}};
  if (clip.behindSubject) {
    result.insert("behindSubject", clip.behindSubject->rawValue());
    result.insert("matte", SubjectMasking::prepareBehind(context.store->state(), clip));
  }
  if (const auto report = textRenderReport(clip, context.store->state()))
    result.insert("rendered", *report);
  co_return json(result);
}

// ---- update_text ----

const QStringList& acceptedKeys() {
  static const QStringList keys{"textId",
                                "textIds",
                                "delete",
                                "content",
                                "atSeconds",
                                "durationSeconds",
                                "behindSubject",
                                "color",
                                "fontSize",
                                "x",
                                "y",
                                "style",
                                "font",
                                "weight",
                                "italic",
                                "fontAxes",
                                "uppercase",
                                "opacity",
                                "alignment",
                                "tracking",
                                "lineSpacing",
                                "scaleX",
                                "scaleY",
                                "backgroundColor",
                                "backgroundOpacity",
                                "backgroundPadding",
                                "backgroundCornerRadius",
                                "strokeColor",
                                "strokeWidth",
                                "shadowColor",
                                "shadowOpacity",
                                "shadowRadius",
                                "shadowX",
                                "shadowY",
                                "glowColor",
                                "glowOpacity",
                                "glowRadius",
                                "gradientColor",
                                "gradientAngle",
                                "blur"};
  return keys;
}

// The accepted key an unknown one most likely meant: one whose name holds
// it (the first in table order), else the longest one it holds.
std::optional<QString> suggestionFor(const QString& extra) {
  const QString lower = extra.toLower();
  for (const QString& key : acceptedKeys())
    if (key.toLower().contains(lower)) return key;
  std::optional<QString> best;
  for (const QString& key : acceptedKeys())
    if (lower.contains(key.toLower()) && (!best || key.size() > best->size())) best = key;
  return best;
}

std::optional<QString> extraKeysError(const QJsonObject& input) {
  QStringList extra;
  for (const QString& key : input.keys())
    if (!acceptedKeys().contains(key)) extra.append(key);
  if (extra.isEmpty()) return std::nullopt;
  std::sort(extra.begin(), extra.end());  // code-point order
  QString message = QStringLiteral("Unknown parameter(s): ") + extra.join(", ") + u'.';
  QStringList hints;
  for (const QString& key : extra)
    if (const auto s = suggestionFor(key))
      hints.append(key + QStringLiteral(" \u2192 ") + *s + u'?');
  if (!hints.isEmpty()) message += QStringLiteral(" Did you mean: ") + hints.join(", ");
  return message;
}

bool hasTextLayer(const MotionClip& clip) {
  return std::any_of(clip.spec.layers.begin(), clip.spec.layers.end(),
                     [](const MotionLayer& l) { return l.kind == MotionLayer::Kind::text; });
}

QCoro::Task<ToolResult> updateText(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (const auto e = extraKeysError(input)) co_return failed(*e);
  QStringList ids;
  if (const auto list = ToolInput::textList(input, "textIds"))
    ids = *list;
  else if (const auto one = text(input, "textId"))
    ids = {*one};
  if (ids.isEmpty()) co_return failed(QStringLiteral("textId (or textIds array) required"));
  if (const auto style = text(input, "style"); style && !TextStyles::style(*style))
    co_return failed(unknownStyle(*style));

  const ProjectState& state = context.store->state();
  QList<int> indices;
  for (const QString& id : ids) {
    const int i = EditTools::motionIndexByText(state, id);
    if (i < 0) co_return failed(QStringLiteral("Text clip not found: ") + id);
    const MotionClip& clip = state.motions.at(i);
    if (DocumentQueries::isItemLocked(state, clip.id))
      co_return failed(QStringLiteral("Track locked for clip ") + id);
    if (!hasTextLayer(clip))
      co_return failed(QStringLiteral("Clip ") + id +
                       QStringLiteral(" has no text layer; use update_motion_clip"));
    indices.append(i);
  }
  if (ids.size() > 1 && input.contains("atSeconds"))
    co_return failed(
        QStringLiteral("atSeconds would stack every clip at one time; move them individually"));

  StoreEdits::updateText(edit, *context.store, input, ids, indices);
  if (edit.cancelled()) co_return json(EditTools::stoppedError());
  QJsonObject result{{"ok", true}, {"updated", ids.size()}};
  if (ToolInput::boolean(input, "delete").value_or(false)) co_return json(result);

  const ProjectState& after = context.store->state();
  // Text newly behind a subject: its footage's mattes are started now and
  // the first one's status reported.
  if (input.contains("behindSubject")) {
    std::optional<QString> matte;
    for (const QString& id : ids) {
      const int i = EditTools::motionIndexByText(after, id);
      if (i < 0 || !after.motions.at(i).behindSubject) continue;
      const QString status = SubjectMasking::prepareBehind(after, after.motions.at(i));
      if (!matte) matte = status;
    }
    if (matte) result.insert("matte", *matte);
  }
  const auto reportOfId = [&](const QString& id) -> std::optional<QJsonObject> {
    const int i = EditTools::motionIndexByText(after, id);
    if (i < 0) return std::nullopt;
    return textRenderReport(after.motions.at(i), after);
  };
  if (ids.size() == 1) {
    if (const auto report = reportOfId(ids.first())) result.insert("rendered", *report);
    co_return json(result);
  }
  std::optional<QJsonObject> largest;
  int mostLines = 0;
  for (const QString& id : ids) {
    std::optional<QJsonObject> report = reportOfId(id);
    if (!report) continue;
    const int lines = report->value("lines").toInt();
    if (lines <= mostLines) continue;
    mostLines = lines;
    report->insert("clipId", id);
    largest = report;
  }
  if (largest) result.insert("largestRendered", *largest);
  co_return json(result);
}

}  // namespace

void registerBodies(ToolBodies::Table& table) {
  table.insert("add_text", addText);
  table.insert("update_text", updateText);
  registerBrandBodies(table);
}

}  // namespace TextTools
