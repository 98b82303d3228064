// "list_text_styles" and "set_brand_kit".

#include "Agent/Executor/Tools/Text/TextTools.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Speech/Transcript.h"
#include "Engine/TextStyles/TextStyles.h"
#include "Engine/Typography/QorFonts.h"

#include <QJsonArray>

namespace TextTools {

namespace {

using ToolOutput::json;

QCoro::Task<ToolResult> listTextStyles(ToolContext, QJsonObject) {
  QJsonArray styles;
  for (const TextStyles::Style& s : TextStyles::all())
    styles.append(QJsonObject{
        {"id", s.id}, {"name", s.name}, {"role", s.role}, {"description", s.description}});
  co_return json(
      {{"styles", styles},
       {"note",
        QStringLiteral("Pass an id as `style` to add_text, update_text, or "
                       "add_captions_from_transcript; explicit props layered on top override the "
                       "preset. Roles: title (big statements), lowerThird (names), caption (spoken "
                       "words \u2014 karaoke-pop lights each word as it's said), quote, stat.")}});
}

// One field of the kit: absent or not text leaves it; blank or "none"
// clears it; other text sets it, trimmed.
struct FieldRead {
  bool given = false;
  std::optional<QString> value;
};
FieldRead brandField(const QJsonObject& input, const QString& key) {
  const std::optional<QString> t = ToolInput::text(input, key);
  if (!t) return {};
  const QString v = TranscriptText::trimBlanks(*t);
  if (v.isEmpty() || v.toLower() == u"none") return {true, std::nullopt};
  return {true, v};
}

QJsonValue shown(const std::optional<QString>& v) { return v ? *v : QStringLiteral("none"); }

QCoro::Task<ToolResult> setBrandKit(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const ProjectState& state = context.store->state();
  BrandKit kit = state.brand.value_or(BrandKit{});
  const FieldRead logo = brandField(input, "logoAssetId");
  if (logo.given && logo.value) {
    const int i = EditTools::assetIndexByText(state, *logo.value);
    if (i < 0 || !state.library.at(i).isImage)
      co_return json(ToolOutput::error(QStringLiteral(
          "logoAssetId must be an image asset in the library (get_media_library filter image)")));
  }
  const auto put = [&](const FieldRead& read, std::optional<QString>& field) {
    if (read.given) field = read.value;
  };
  put(logo, kit.logoAssetId);
  put(brandField(input, "primaryHex"), kit.primaryHex);
  put(brandField(input, "accentHex"), kit.accentHex);
  put(brandField(input, "fontName"), kit.fontName);
  put(brandField(input, "musicStyle"), kit.musicStyle);
  if (!StoreEdits::setBrandKit(edit, *context.store, kit))
    co_return json(EditTools::stoppedError());

  QJsonObject result{{"ok", true}};
  if (kit.fontName && !QorFonts::isAvailable(*kit.fontName))
    result.insert("note", QStringLiteral("Brand font '") + *kit.fontName +
                              QStringLiteral("' is not installed yet \u2014 call use_font {family: "
                                             "\"") +
                              *kit.fontName +
                              QStringLiteral("\"} so titles actually render in it."));
  result.insert("brand", QJsonObject{{"logoAssetId", shown(kit.logoAssetId)},
                                     {"primaryHex", shown(kit.primaryHex)},
                                     {"accentHex", shown(kit.accentHex)},
                                     {"fontName", shown(kit.fontName)},
                                     {"musicStyle", shown(kit.musicStyle)}});
  co_return json(result);
}

}  // namespace

void registerBrandBodies(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "list_text_styles",
          R"(Lists qor's text style presets with id, name, role (title, lowerThird, caption, quote, stat) and purpose. They are STARTING POINTS: use one for an exact look the user asked for or when speed matters. For captions, "caption-pill" is the phone-safe legibility default. Design anything with identity with search_fonts and the add_text properties.)",
          {}),
      {.body = listTextStyles, .readOnly = true});
  table.add(
      tool(
          "set_brand_kit",
          R"(Sets or updates the project's brand kit, the visual identity every later tool defaults to: motion accents, title fonts, logo slots and music prompts. Partial update: only the fields you pass change, and "none" clears a field. Once set, the kit is part of every project snapshot (brand in get_project_state).)",
          {string("logoAssetId",
                  R"(Image-library asset id of the logo (from get_media_library filter image))"),
           string("primaryHex", R"(Primary text/surface color, e.g. #F1ECE5)"),
           string("accentHex", R"(The accent — what titles, dots, and CTAs default to)"),
           string("fontName", R"(Display font family for titles (from list_fonts))"),
           string("musicStyle",
                  R"(A phrase folded into music prompts, e.g. 'warm lo-fi, no drums')")}),
      {.body = setBrandKit});
}

}  // namespace TextTools
