// "add_text" and "update_text".

#include "Agent/Executor/Tools/Text/TextTools.h"
#include "Platform/Text/Characters.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/Support/SubjectMasking.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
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

using ToolOutput::fail;
using ToolOutput::json;

using ToolInput::number;
using ToolInput::text;

constexpr double kShortest = 0.2;  // seconds a text clip lasts at least

double sizeRel(double px, double height) { return std::clamp(px / height, 0.01, 0.5); }

QCoro::Task<ToolResult> addText(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const ProjectState& state = context.store->state();
  const std::optional<QString> content = text(input, "content");
  if (!content || content->trimmed().isEmpty()) co_return fail(QStringLiteral("content required"));

  const double height = canvasHeight(state);
  const std::optional<double> fontSize = number(input, "fontSize");
  const double askedSize = sizeRel(fontSize.value_or(64), height);
  MotionLayer layer =
      baseLayer(*content, text(input, "color").value_or(QStringLiteral("#F1ECE5")),
                number(input, "x").value_or(0.5), number(input, "y").value_or(0.82), askedSize);

  std::optional<QString> styleID = text(input, "style");
  if (!styleID) {
    const std::optional<LearnedType> look =
        state.styleProfileID ? typeReader(context)(state) : std::nullopt;
    if (look && look->styleID && TextStyles::style(*look->styleID))
      styleID = look->styleID;
    else
      styleID = TextStyles::defaultStyleID(fontSize, height, *content);
  }
  if (styleID) {
    const std::optional<TextStyles::Style> style = TextStyles::style(*styleID);
    if (!style) co_return fail(unknownStyle(*styleID));
    const double x = layer.x;
    TextStyles::apply(*style, layer, height);
    // What the input stated wins over the preset. Only a stated number is
    // a size: "fontSize" of another type keeps the preset's.
    if (fontSize) layer.sizeRel = askedSize;
    if (const auto y = number(input, "y")) layer.y = *y;
    layer.x = x;
  }
  applyLearnedType(input, layer, state, typeReader(context));
  TextStyles::applyProperties(input, layer);

  const qint64 track = newTextTrack(input, state);
  if (DocumentQueries::isLockedVideoTrack(state, track)) co_return fail(lockedTrack(track));

  MotionClip clip;
  clip.name = Characters::first(*content, 24);
  clip.prompt = *content;
  clip.spec.durationSeconds = std::max(kShortest, number(input, "durationSeconds").value_or(5));
  clip.spec.background = QStringLiteral("transparent");
  clip.spec.layers = {layer};
  clip.spec.persistent = false;
  clip.track = track;
  const double playhead = context.playback ? context.playback->playheadOnGrid() : 0.0;
  const double at = std::max(0.0, number(input, "atSeconds").value_or(playhead));
  // The nearest start that overlaps nothing on the track, the spans taken in
  // time order.
  clip.timelineStart = EditorOps::nearestFreeStart(at, clip.duration(),
                                                   DocumentQueries::occupiedSpans(state, track));
  if (input.contains("behindSubject"))
    if (const auto mode =
            ToolServices::of(context).storeEdits.behindSubjectMode(input.value("behindSubject")))
      clip.behindSubject = *mode;

  if (!StoreEdits::addText(edit, *context.store, clip)) co_return json(EditTools::stoppedError());

  QJsonObject result{{"ok", true},
                     {"textId", uuidText(clip.id)},
                     {"track", ToolOutput::videoTrackLabel(track)},
                     {"timelineStart", ToolOutput::r3(clip.timelineStart)}};
  if (clip.behindSubject) {
    result.insert("behindSubject", clip.behindSubject->rawValue());
    result.insert("matte", SubjectMasking::prepareBehind(ToolServices::of(context).subjects,
                                                         context.store->state(), clip));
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
  if (const auto e = extraKeysError(input)) co_return fail(*e);
  QStringList ids;
  if (const auto list = ToolInput::textList(input, "textIds"))
    ids = *list;
  else if (const auto one = text(input, "textId"))
    ids = {*one};
  if (ids.isEmpty()) co_return fail(QStringLiteral("textId (or textIds array) required"));
  if (const auto style = text(input, "style"); style && !TextStyles::style(*style))
    co_return fail(unknownStyle(*style));

  const ProjectState& state = context.store->state();
  QList<int> indices;
  for (const QString& id : ids) {
    const int i = EditTools::motionIndexByText(state, id);
    if (i < 0) co_return fail(QStringLiteral("Text clip not found: ") + id);
    const MotionClip& clip = state.motions.at(i);
    if (DocumentQueries::isItemLocked(state, clip.id))
      co_return fail(QStringLiteral("Track locked for clip ") + id);
    if (!hasTextLayer(clip))
      co_return fail(QStringLiteral("Clip ") + id +
                     QStringLiteral(" has no text layer; use update_motion_clip"));
    indices.append(i);
  }
  if (ids.size() > 1 && input.contains("atSeconds"))
    co_return fail(
        QStringLiteral("atSeconds would stack every clip at one time; move them individually"));

  StoreEdits::updateText(edit, *context.store, ToolServices::of(context).storeEdits, input, ids,
                         indices);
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
      const QString status = SubjectMasking::prepareBehind(ToolServices::of(context).subjects,
                                                           after, after.motions.at(i));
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

// The type surface add_text and update_text share: each field with add_text's
// wording and, where it differs, update_text's (which states no defaults:
// an update changes only what it is given).
struct TypeField {
  ToolSchema::Property (*make)(const char* name, const char* description);
  const char* name;
  const char* added;
  const char* updated;  // nullptr: the same as `added`
};

ToolSchema::Property objectField(const char* name, const char* description) {
  return ToolSchema::object(name, description);
}

using ToolSchema::boolean;
using ToolSchema::string;
using ToolSchema::stringOrBoolean;

const TypeField kTypeSurface[] = {
    {string, "font",
     R"(Font family from list_fonts or a use_font-installed Google Font, or 'system')", nullptr},
    {objectField, "fontAxes",
     R"(Variable-font axis values, e.g. {"wght": 850, "wdth": 62} (ranges from search_fonts))",
     nullptr},
    {ToolSchema::number, "scaleX",
     R"(Horizontal stretch multiplier (geometric distortion; default 1))", nullptr},
    {ToolSchema::number, "scaleY", R"(Vertical stretch multiplier (default 1))", nullptr},
    {string, "weight", R"(thin|light|regular|medium|semibold|bold|heavy|black)", nullptr},
    {boolean, "italic", R"(Italic)", nullptr},
    {ToolSchema::number, "tracking", R"(Letter-spacing as fraction of size, -0.1..1 (0.08 = airy))",
     R"(Letter-spacing as fraction of size, -0.1..1)"},
    {ToolSchema::number, "opacity", R"(Text opacity 0..1)", nullptr},
    {string, "shadowColor", R"(Hex shadow color; 'none' removes the shadow)", nullptr},
    {ToolSchema::number, "shadowOpacity", R"(0..1 (default 0.6))", R"(0..1)"},
    {ToolSchema::number, "shadowRadius", R"(Blur px at 1080p (default 12))", R"(Blur px at 1080p)"},
    {ToolSchema::number, "shadowX", R"(Offset px, positive right)", nullptr},
    {ToolSchema::number, "shadowY", R"(Offset px, positive down (default 6))",
     R"(Offset px, positive down)"},
    {string, "strokeColor", R"(Hex outline color; 'none' removes it)", nullptr},
    {ToolSchema::number, "strokeWidth", R"(Outline width as % of font size, 0..20 (default 3))",
     R"(Outline width as % of font size, 0..20)"},
    {string, "backgroundColor", R"(Hex caption-pill color behind the text; 'none' removes it)",
     R"(Hex caption-pill color; 'none' removes it)"},
    {ToolSchema::number, "backgroundOpacity", R"(Pill opacity 0..1)", nullptr},
    {ToolSchema::number, "backgroundPadding",
     R"(Pill padding as fraction of font size (default 0.35))",
     R"(Pill padding as fraction of font size)"},
    {ToolSchema::number, "backgroundCornerRadius",
     R"(Pill corner radius as fraction of font size (default 0.22))",
     R"(Pill corner radius as fraction of font size)"},
    {string, "alignment", R"(left|center|right (wrap alignment))", R"(left|center|right)"},
    {ToolSchema::number, "lineSpacing", R"(Line height multiple, 0.6..3 (default 1))",
     R"(Line height multiple, 0.6..3)"},
    {string, "gradientColor",
     R"(Second hex color: text fills color→this along gradientAngle; 'none' removes)",
     R"(Second hex color for a gradient fill; 'none' removes)"},
    {ToolSchema::number, "gradientAngle", R"(Gradient direction in degrees, 0 = top-to-bottom)",
     R"(Gradient direction in degrees)"},
    {string, "glowColor", R"(Hex glow color behind the glyphs; 'none' removes)",
     R"(Hex glow color; 'none' removes)"},
    {ToolSchema::number, "glowRadius", R"(Glow blur px at 1080p (default 24))",
     R"(Glow blur px at 1080p)"},
    {ToolSchema::number, "glowOpacity", R"(0..1 (default 0.6))", R"(0..1)"},
    {ToolSchema::number, "blur",
     R"(Defocuses the glyphs themselves: gaussian radius in px at 1080p (0 = sharp; 6-12 soft focus, 20+ dreamy). Not glow (glowColor is a halo behind crisp text); used when the user asks for blurry, soft, out-of-focus or dreamy text.)",
     nullptr},
    {boolean, "uppercase", R"(Render in caps regardless of the text)", R"(Render in caps)"},
    {stringOrBoolean, "behindSubject",
     R"(Renders the text BEHIND a subject of the footage under it, so head and shoulders cover it (title-behind-the-subject look). true or 'person' = the people; any other string names the subject ('phone', 'the red bag', 'dog'). Tracked frame-accurately through motion. Make the text large and level with the head.)",
     R"(true/'person' = render behind the people in the footage beneath; any other words ('phone', 'the red bag') = behind that tracked subject; false = back in front.)"},
};

enum class Wording { added, updated };

ToolSchema::Properties typeSurface(Wording wording) {
  ToolSchema::Properties out;
  for (const TypeField& f : kTypeSurface)
    out.append(f.make(f.name, wording == Wording::updated && f.updated ? f.updated : f.added));
  return out;
}

}  // namespace

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  using ToolSchema::number;  // not the input reader of this file
  table.add(
      tool(
          "add_text",
          R"(Adds a text clip: a REAL clip on a video track above the footage. It is listed among the motion clips in get_project_state, and the user moves, trims and cuts it like footage. Default: 5 s at the playhead. DESIGN THE TYPE YOURSELF: pick a face with search_fonts (about 1,900 families) to match the project's mood, the reference or the brand, and compose with the full surface below (weight, tracking, shadow, outline, pill, gradient, glow, blur, alignment, line spacing, caps). Presets (list_text_styles) are only for an exact look the user asked for or when speed matters; glow and gradient only where the content calls for them. Unstyled text falls back to a clean neutral title, never bare system type. Long text word-wraps inside 90% of the frame width and auto-shrinks if it still does not fit. The result reports rendered: the block's width and height in percent of the frame and its line count; 3 or more lines or more than 90% width means too long or too big. behindSubject takes true (the people) or a subject in words and renders the text behind it.)",
          ToolSchema::Properties{
              string("content", R"(The text to display)"),
              string("style",
                     R"(Preset id from list_text_styles; applied first, explicit props override)"),
              number("atSeconds", R"(Timeline start (default: playhead))"),
              number("durationSeconds", R"(Clip length in seconds (default 5))"),
              number(
                  "fontSize",
                  R"(Font size in px on the canvas (default 64). Captions: 40-52. Titles: 80-140. The frame is only ~1080px tall — check the rendered size in the result.)"),
              string("color", R"(Hex text color like #F1ECE5)"),
              number("x", R"(Horizontal center 0..1 (default 0.5))"),
              number("y", R"(Vertical center 0..1, 0 is top (default 0.82))"),
              number("track", R"(Video track index, 0-based (default: top track))")} +
              typeSurface(Wording::added),
          {"content"}),
      {.body = addText, .chipLabel = withString("content", "Adding title ", 24, "Adding a title")});
  table.add(
      tool(
          "update_text",
          R"(Updates or deletes text clips. textId for one clip, or textIds for a BATCH: every listed clip gets the same changes in one call (restyling every caption is one call, not dozens). Accepts every design property of add_text; only the properties you pass change. content and atSeconds make no sense in a batch. behindSubject takes true or 'person' (the people), other words (that tracked subject), or false, which puts the text back in front. delete true deletes the targeted clips.)",
          ToolSchema::Properties{
              string("textId", R"(Text clip id (single))"),
              array("textIds", "string",
                    R"(Batch: apply the same changes to all of these text clips at once)"),
              string("content", R"(New text)"), number("atSeconds", R"(New timeline start)"),
              number("durationSeconds", R"(New duration)"),
              number("fontSize", R"(New font size in canvas px)"),
              string("color", R"(New hex text color)"),
              number("x", R"(New horizontal center 0..1)"),
              number("y", R"(New vertical center 0..1)"),
              string("style",
                     R"(Preset id from list_text_styles; applied first, other props override)"),
              boolean("delete", R"(Delete the targeted text clip(s))")} +
              typeSurface(Wording::updated)),
      {.body = updateText, .chipLabel = fixed("Editing a title")});
  registerBrandBodies(table);
}

}  // namespace TextTools
