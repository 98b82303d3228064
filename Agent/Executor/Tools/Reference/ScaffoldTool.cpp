#include "Agent/Executor/Tools/Reference/ScaffoldTool.h"

#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Telemetry/CrashSentry.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <utility>

namespace ScaffoldTool {

namespace {

QCoro::Task<QorFonts::Ensured> install(QString family, FontInstaller fake) {
  const QList<int> weights{400, 700};
  if (fake) {
    QCoro::Task<QorFonts::Ensured> fetched = fake(family, weights, false);
    co_return co_await std::move(fetched);
  }
  QCoro::Task<QorFonts::Ensured> fetched = QorFonts::ensure(family, weights, false);
  co_return co_await std::move(fetched);
}

// The installed family written in place of one this machine cannot get.
QString fallbackFor(const QString& family) {
  if (family == u"Newsreader" && QorFonts::isAvailable(QStringLiteral("Noto Serif")))
    return QStringLiteral("Noto Serif");
  if (family == u"JetBrains Mono" && QorFonts::isAvailable(QStringLiteral("DejaVu Sans Mono")))
    return QStringLiteral("DejaVu Sans Mono");
  return QStringLiteral("Inter");
}

ReferenceScaffold::Frame frameOf(const ReferenceVision::FrameReading& f) {
  ReferenceScaffold::Frame out;
  out.seconds = f.seconds;
  for (const ReferenceVision::Text& t : f.texts)
    out.texts.append({t.text, t.box, t.sizeRel, t.weight, t.style, t.color, t.align});
  for (const ReferenceVision::Shape& s : f.shapes)
    out.shapes.append({s.role, s.box, s.fill, s.radiusRel, s.stroke, s.shadow});
  for (const ReferenceVision::Picture& p : f.pictures)
    out.pictures.append({p.kind, p.box, p.description, p.lift});
  out.background = {f.background.kind, f.background.colors};
  return out;
}

bool isBackgroundValue(const QString& value) {
  return value == u"transparent" || ReferenceScaffold::isHexColor(value);
}

QJsonArray jsonList(const QStringList& list) { return QJsonArray::fromStringList(list); }

QCoro::Task<ToolResult> scaffoldFromStudy(ToolContext context, QJsonObject input) {
  const std::optional<QString> studyId = ToolInput::text(input, QStringLiteral("studyId"));
  const std::optional<StudyTools::StoredStudy> study =
      studyId ? ReferenceSession::of(context)->studies.find(*studyId) : std::nullopt;
  const FontInstaller fonts = ReferenceSeams::of(context).fonts;
  if (!study) co_return ToolResult::fromJson(QJsonObject{{"error", kNoStudyError}});

  const QSizeF size = canvasRatioRenderSize(context.store->state().ratio);
  ReferenceScaffold::Input writing =
      writerInput(*study, size.toSize(), liftedPictures(input.value(QStringLiteral("lifted"))));

  // Families this machine cannot draw and cannot fetch are written as
  // installed ones; the rest are installed before the bake.
  const bool service = QorFonts::serviceURL().has_value();
  for (const QString& family : ReferenceScaffold::build(writing).families)
    if (!service && !QorFonts::isAvailable(family) && family != u"Inter")
      writing.fontFallbacks.insert(family, fallbackFor(family));
  ReferenceScaffold::Output written = ReferenceScaffold::build(writing);

  const QString name = ToolInput::text(input, QStringLiteral("name"))
                           .value_or(QStringLiteral("Shot %1s").arg(study->from, 0, 'f', 1));
  const bool create = ToolInput::boolean(input, QStringLiteral("create")).value_or(true);

  QString background = written.background;
  if (const auto asked = ToolInput::text(input, QStringLiteral("background"))) {
    if (isBackgroundValue(*asked))
      background = *asked;
    else
      written.notes << QStringLiteral(
                           "background: \"%1\" is not a hex colour or transparent — kept %2")
                           .arg(asked->left(40), written.background);
  }
  const QJsonObject spec{
      {"durationSeconds", study->to - study->from},
      {"background", background},
      {"layers", QJsonArray{QJsonObject{{"kind", "web"}, {"name", name}, {"html", written.html}}}}};

  if (!create)
    co_return ToolResult::fromJson(
        QJsonObject{{"ok", true}, {"spec", spec}, {"notes", jsonList(written.notes)}});

  for (const QString& family : written.families) {
    if (QorFonts::isAvailable(family) || !service) continue;
    QCoro::Task<QorFonts::Ensured> installing = install(family, fonts);
    const QorFonts::Ensured ensured = co_await std::move(installing);
    if (!ensured.ok())
      written.notes << QStringLiteral(
                           "fonts: %1 could not be installed (%2) — the bake draws a "
                           "fallback face")
                           .arg(family, ensured.error->errorDescription());
  }

  QJsonObject nested{
      {"name", name},
      {"prompt", ToolInput::text(input, QStringLiteral("prompt"))
                     .value_or(QStringLiteral("scaffolded from the reference shot ") + study->id)},
      {"spec", spec}};
  for (const char* key : {"atSeconds", "track"})
    if (input.contains(QLatin1String(key)))
      nested.insert(QLatin1String(key), input.value(QLatin1String(key)));

  const QString tool = QStringLiteral("create_motion_clip");
  ToolResult result;
  {
    const CrashSentry::ToolInFlight breadcrumb(tool, nested);
    QCoro::Task<ToolResult> running = ToolDispatch::run(context, tool, nested);
    result = co_await std::move(running);
  }
  if (result.isImage() || !result.json.isObject()) co_return result;
  QJsonObject out = result.json.toObject();
  out.insert("scaffoldNotes", jsonList(written.notes));
  out.insert("next", kNextHint);
  // A failed clip keeps the scaffold: the spec comes back with the error.
  if (out.contains(QStringLiteral("error"))) out.insert("spec", spec);
  co_return ToolResult::fromJson(out);
}

}  // namespace

QMap<int, QString> liftedPictures(const QJsonValue& lifted) {
  static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
  QMap<int, QString> out;
  if (!lifted.isObject()) return out;
  const QJsonObject map = lifted.toObject();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!decimal.match(it.key()).hasMatch() || !it.value().isString()) continue;
    bool ok = false;
    const int index = it.key().toInt(&ok);
    if (ok) out.insert(index, it.value().toString());
  }
  return out;
}

ReferenceScaffold::Input writerInput(const StudyTools::StoredStudy& study, QSize canvas,
                                     QMap<int, QString> lifted) {
  ReferenceScaffold::Input in;
  in.width = canvas.width();
  in.height = canvas.height();
  in.duration = study.to - study.from;
  in.study = study.study;
  if (study.vision) {
    ReferenceScaffold::Vision vision;
    for (const ReferenceVision::FrameReading& f : study.vision->frames)
      vision.frames.append(frameOf(f));
    if (const auto settled = study.vision->settled()) vision.settled = frameOf(*settled);
    in.vision = vision;
  }
  in.motion = study.motion;
  in.lifted = std::move(lifted);
  in.shotStart = study.from;
  return in;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "scaffold_from_study",
          R"(Writes the document from a study's measurements and places it as a motion clip: the reliable way to start a recreation.
- Type lands at its measured size, place, weight and colour, with data-qor-text hooks.
- Shapes land at their boxes, with data-qor hooks and --qor-* colour variables.
- Traced line art draws in its measured arrival order.
- Lifted pictures (lifted: {pictureIndex: mediaId} from lift_reference_element) sit where they were.
- Each element's entrance uses the measured start, duration and easing.
- A measured camera pull-back becomes a stage transform.
Returns clipId and scaffoldNotes (what is a guess, such as font families, and what still needs lifting). Then run compare_motion_to_reference and refine with update_motion_clip patches (fonts, easing, texture) without redoing the arithmetic. create false returns the spec without placing a clip. Defaults: name = the shot's time, the playhead, the top video track.)",
          {string("studyId", R"(From study_reference_shot)"),
           string("name", R"(Clip name (default: the shot's time))"),
           number("atSeconds", R"(Timeline position (default: the playhead))"),
           integer("track", R"(Video track index (default: top))"),
           object(
               "lifted",
               R"(Picture index → mediaId from lift_reference_element, e.g. {"0": "<mediaId>"})"),
           string("prompt", R"(The clip's story, for the inspector)"),
           boolean("create", R"(false returns the spec without placing a clip (default true))"),
           string("background", R"(Override the canvas background hex)")},
          {"studyId"}),
      {.body = scaffoldFromStudy});
}

}  // namespace ScaffoldTool
