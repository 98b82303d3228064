// "list_fonts", "search_fonts" and "use_font".

#include "Agent/Executor/Tools/Text/FontTools.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Typography/QorFonts.h"

#include <QFontDatabase>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace FontTools {

void registerMatchBody(ToolBodies::Table& table);  // FontToolsMatch.cpp

namespace {

using ToolOutput::json;

QCoro::Task<ToolResult> listFonts(ToolContext, QJsonObject) {
  QJsonArray rows;
  QSet<QString> shipped;
  for (const ShippedFont& f : shippedFonts()) {
    rows.append(QJsonObject{{"family", f.family}, {"character", f.character}});
    shipped.insert(f.family);
  }
  // The font database may list one family under several foundries.
  QStringList system;
  for (const QString& family : QFontDatabase::families())
    if (!shipped.contains(family)) system.append(family);
  std::sort(system.begin(), system.end());  // code-point order
  system.erase(std::unique(system.begin(), system.end()), system.end());
  co_return json(
      {{"qorFonts", rows},
       {"systemFonts", QJsonArray::fromStringList(system)},
       {"note",
        QStringLiteral(
            "qorFonts are the house picks: each installs from the catalog with use_font when this "
            "machine lacks it, and is then safe for every render. Use with add_text/update_text "
            "font param, or a MotionSpec text layer's fontName. list_text_styles has designed "
            "combinations ready to go. The FULL Google Fonts catalog (1,900+ families) is "
            "available too: search_fonts to browse by category/width/thickness, use_font to "
            "install one.")}});
}

QJsonObject row(const QorFonts::Family& f) {
  QJsonArray weights;
  for (int w : f.weights) weights.append(w);
  QJsonObject o{{"family", f.family},
                {"category", f.category.value_or(QString())},
                {"popularity", f.popularity.value_or(0)},
                {"weights", weights},
                {"italics", f.italics},
                {"installed", QorFonts::isAvailable(f.family)}};
  if (f.width) o.insert("width", *f.width);
  if (f.thickness) o.insert("thickness", *f.thickness);
  if (!f.axes.isEmpty()) {
    QJsonArray axes;
    for (const QorFonts::Axis& a : f.axes)
      axes.append(QJsonObject{{"tag", a.tag}, {"min", a.min}, {"max", a.max}});
    o.insert("axes", axes);
  }
  return o;
}

QCoro::Task<ToolResult> searchFonts(ToolContext, QJsonObject input) {
  const QString query = ToolInput::text(input, "query").value_or(QString()).toLower();
  QString category = ToolInput::text(input, "category").value_or(QString()).toLower();
  category.replace(u'-', u' ');
  const std::optional<double> widthMax = ToolInput::number(input, "widthMax");
  const std::optional<double> widthMin = ToolInput::number(input, "widthMin");
  const std::optional<double> thicknessMin = ToolInput::number(input, "thicknessMin");
  const bool variableOnly = ToolInput::boolean(input, "variableOnly").value_or(false);
  const qint64 limit = ToolInput::clampedInteger(input, "limit", 20, 1, 50);

  QList<QorFonts::Family> kept;
  for (const QorFonts::Family& f : QorFonts::catalog()) {
    const double width = f.width.value_or(5);  // unmeasured families count as middling
    const double thickness = f.thickness.value_or(5);
    if (!query.isEmpty() && !f.family.toLower().contains(query)) continue;
    if (!category.isEmpty() && f.category.value_or(QString()).toLower() != category) continue;
    if (widthMax && width > *widthMax) continue;
    if (widthMin && width < *widthMin) continue;
    if (thicknessMin && thickness < *thicknessMin) continue;
    if (variableOnly && f.axes.isEmpty()) continue;
    kept.append(f);
  }
  QJsonArray fonts;
  for (qsizetype i = 0; i < kept.size() && i < limit; ++i) fonts.append(row(kept[i]));
  co_return json({{"fonts", fonts},
                  {"matched", kept.size()},
                  {"note", QStringLiteral("width/thickness are 1-10 (width 1 = ultra condensed, "
                                          "thickness 10 = blackest). Call use_font before using "
                                          "a family that isn't installed. Variable axes "
                                          "(wght/wdth/slnt) go in fontAxes on text.")}});
}

QCoro::Task<ToolResult> useFont(ToolContext, QJsonObject input) {
  const std::optional<QString> family = ToolInput::text(input, "family");
  if (!family || family->isEmpty())
    co_return json(
        ToolOutput::error(QStringLiteral("family required (find one with search_fonts)")));
  QList<int> weights{400, 700};
  if (input.value("weights").isArray()) {
    weights.clear();
    for (const QJsonValue& v : input.value("weights").toArray())
      // Held to a range an int holds; the install takes the nearest weight.
      if (v.isDouble()) weights.append(int(std::clamp(std::trunc(v.toDouble()), -1e6, 1e6)));
  }
  const bool italic = ToolInput::boolean(input, "italic").value_or(false);
  const QorFonts::Ensured ensured = co_await QorFonts::ensure(*family, weights, italic);
  if (!ensured.ok()) co_return json(ToolOutput::error(ensured.error->errorDescription()));
  const std::optional<QorFonts::Family> listed = QorFonts::family(*family);
  const QString name = listed ? listed->family : *family;
  QJsonArray resolved;
  for (int w : ensured.weights) resolved.append(w);
  co_return json({{"ok", true},
                  {"family", name},
                  {"weights", resolved},
                  {"note", QStringLiteral("Registered. Use \"") + name +
                               QStringLiteral("\" as font/fontName anywhere; pick fontWeight to "
                                              "match a downloaded weight (400 regular, 700 "
                                              "bold).")}});
}

}  // namespace

const QList<ShippedFont>& shippedFonts() {
  static const QList<ShippedFont> fonts{
      {"Anton", QStringLiteral("condensed impact caps \u2014 the vlog title")},
      {"Archivo Black", QStringLiteral("heavy grotesque \u2014 bold captions, punchy words")},
      {"Bebas Neue", QStringLiteral("tall airy condensed caps \u2014 the YouTube-title classic")},
      {"Fraunces", QStringLiteral("soft display serif \u2014 warm editorial titles")},
      {"Instrument Serif", QStringLiteral("elegant thin serif \u2014 quotes, refined titles")},
      {"Space Grotesk", QStringLiteral("techy grotesque \u2014 lower thirds, clean captions")},
      {"Bricolage Grotesque",
       QStringLiteral("dense contemporary display \u2014 confident headlines")},
      {"Unbounded", QStringLiteral("rounded display \u2014 hype moments, drops")},
      {"IBM Plex Mono", QStringLiteral("monospace \u2014 timestamps, counters, data")},
      {"Caveat", QStringLiteral("casual handwriting \u2014 warm asides")},
      {"Permanent Marker",
       QStringLiteral("hand-scrawled marker \u2014 annotations, circles-and-arrows energy")},
  };
  return fonts;
}

QString verdict(double bestScore) {
  if (bestScore >= 0.7) return QStringLiteral("match");
  if (bestScore >= 0.45) return QStringLiteral("genre");
  return QStringLiteral("guess");
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "list_fonts",
          R"(Lists usable fonts: qor's own font pack first (qorFonts), each with a one-line character note, then every family installed on the computer. The names go into add_text/update_text "font" and into the text layers of a motion spec ("fontName").)",
          {}),
      {.body = listFonts, .readOnly = true, .parallelSafe = true});
  table.add(
      tool(
          "search_fonts",
          R"(Searches the whole Google Fonts catalogue (over 1,900 families) by name, category and design metrics; width and thickness run on 1-10 scales (condensed = widthMax 4, expanded = widthMin 7, heavy display = thicknessMin 7). Results carry weights, italics, variable axes (wght/wdth ranges for fontAxes), popularity, and whether each family is already installed. Install a family with use_font before using it. Returns at most limit results (default 20), sorted by popularity. One well-filtered search, never paging through the catalogue.)",
          {string("query", R"(Name fragment, e.g. 'archivo')"),
           string("category", R"(serif | sans-serif | display | handwriting | monospace)"),
           number("widthMax", R"(1-10; 4 or less = condensed)"),
           number("widthMin", R"(1-10; 7 or more = wide/expanded)"),
           number("thicknessMin", R"(1-10; 7 or more = heavy/black)"),
           boolean("variableOnly",
                   R"(Only families with variable axes (live wght/wdth control via fontAxes))"),
           number("limit", R"(Max results, default 20 (sorted by popularity))")}),
      {.body = searchFonts, .readOnly = true});
  table.add(
      tool(
          "use_font",
          R"(Downloads and registers a Google Fonts family so it renders everywhere a font name goes: titles, captions, the brand kit and typeface controls. One small TTF file is fetched per weight; fonts are cached for good and work offline afterwards. Call it once per family before its first use. Weights default to [400, 700].)",
          {string("family", R"(Exact family name from search_fonts, e.g. 'Archivo Narrow')"),
           array("weights", "number", R"(Weights to fetch, default [400, 700])"),
           boolean("italic", R"(Also fetch italics when the family has them)")},
          {"family"}),
      {.body = useFont});
  registerMatchBody(table);
}

}  // namespace FontTools
