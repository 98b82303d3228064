#include "Agent/Executor/Tools/Reference/ReferenceFidelityTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Footage/SurveyTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceAnalysisTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Color/ColorCompare.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Links/ReferenceSearch.h"
#include "Engine/Measure/Measure.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sound/Decimals.h"
#include "Engine/Sources/MediaScan.h"
#include "Engine/StyleProfile/StyleProfileStore.h"
#include "Engine/StyleReference/ReferenceAnalysis.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Media/MediaProbe.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <variant>

namespace ReferenceFidelityTools {
namespace {

using ToolOutput::json;

namespace SR = StyleReference;

QJsonValue finiteOrNull(double x) { return std::isfinite(x) ? QJsonValue(x) : QJsonValue(); }

// The project's active look, when it names a saved one.
std::optional<StyleProfile> activeLook(const ProjectState& project,
                                       const StyleProfileStore& looks) {
  if (!project.styleProfileID) return std::nullopt;
  return looks.profile(*project.styleProfileID);
}

// ---- search_references ------------------------------------------------------

const QString kShownNote = QStringLiteral(
    "These are on screen as a card of videos the person can play and pick from. Say one short "
    "line asking them to pick the closest; their pick comes back as a message with the link. "
    "Don't list them again in text and don't say thumbnails.");

QCoro::Task<ToolResult> searchReferences(ToolContext, QJsonObject input) {
  const QString query =
      ToolInput::text(input, QStringLiteral("query")).value_or(QString()).trimmed();
  if (query.isEmpty())
    co_return json({{"ok", false}, {"error", QStringLiteral("query is required")}});
  const int count = searchCount(input);
  const QString length =
      ToolInput::text(input, QStringLiteral("length")).value_or(QStringLiteral("any"));
  QCoro::Task<ReferenceSearch::Outcome> searching =
      ReferenceSearch::shared().search(query, count, length);
  const ReferenceSearch::Outcome found = co_await std::move(searching);
  if (!found) {
    QJsonObject out = ToolFailure::result(
        std::make_exception_ptr(std::runtime_error(found.error().message.toStdString())),
        "search_references");
    if (found.error().notConfigured) {
      // The server has no search: asking again cannot help.
      out.insert("cause", "not_configured");
      out.insert("retryable", false);
      out.insert("note", QStringLiteral("This will fail the same way again — do not retry it. Ask "
                                        "the person for a link to a video with the look."));
    }
    co_return json(out);
  }
  const ReferenceSearch::Group& group = *found;
  if (group.results.isEmpty())
    co_return json({{"results", QJsonArray{}},
                    {"note", QStringLiteral("Nothing came back. Try broader words, or ask the "
                                            "person for a link.")}});
  QJsonArray rows;
  for (const ReferenceSearch::Result& r : group.results)
    rows.append(QJsonObject{{"url", ReferenceSearch::linkText(r.url)},
                            {"title", r.title},
                            {"channel", r.channel},
                            {"durationSeconds", r.durationSeconds},
                            {"views", r.views}});
  co_return json({{"shownToUser", true}, {"note", kShownNote}, {"results", rows}});
}

// ---- compare_to_reference ----------------------------------------------------

const QString kGoneText = QStringLiteral(
    "The reference video is no longer on disk. Run analyze_reference again (same link) and the "
    "comparison becomes possible.");
const QString kCaption = QStringLiteral(
    "Timeline left, reference right — judge them as ONE picture: brightness, warmth, contrast, "
    "where the type sits, how busy the frame is. The numbers measure the same seam.");

QJsonObject side(double atSeconds, const Measure::FrameMeasurement& m, const ColorRead& read) {
  return {{"atSeconds", atSeconds},
          {"ire", Decimals::r3(m.ire)},
          {"saturation", Decimals::r3(m.saturation)},
          {"read", read.read}};
}

QCoro::Task<ToolResult> compareToReference(ToolContext context, QJsonObject input) {
  const std::optional<double> at = ToolInput::number(input, QStringLiteral("atSeconds"));
  if (!at) co_return json(ToolOutput::error(QStringLiteral("atSeconds required")));
  const ProjectState project = context.store->state();
  const std::optional<StyleProfile> look = activeLook(project, ReferenceTools::store(context));
  const std::optional<ReferenceTools::LastAnalysis> last =
      ReferenceSession::of(context)->lastAnalysis;

  QString file;
  if (look && look->referencePath && !look->referencePath->isEmpty())
    file = *look->referencePath;
  else if (last)
    file = last->path;
  if (file.isEmpty() || !QFileInfo(file).isFile()) co_return json(ToolOutput::error(kGoneText));
  std::optional<SR::Measurements> record;
  if (look && look->measured)
    record = look->measured;
  else if (last)
    record = last->measurements;

  const double timeline = DocumentQueries::totalDuration(project);
  double moment = referenceMoment(*at, ToolInput::number(input, QStringLiteral("referenceSeconds")),
                                  timeline, record);
  if (!record && !ToolInput::number(input, QStringLiteral("referenceSeconds")) && timeline > 0.1) {
    // Without a record the file's own length gives the matching fraction.
    QCoro::Task<MediaResult<MediaInfo>> probing = MediaProbe::probeAsync(file);
    const MediaResult<MediaInfo> info = co_await std::move(probing);
    if (info && info.value().durationValid) moment = *at / timeline * info.value().duration;
  }
  const double referenceAt = std::max(0.0, moment);

  FrameCapture::Rendered shown;
  try {
    QCoro::Task<FrameCapture::Rendered> rendering = FrameCapture::renderedFrame(project, *at, 768);
    shown = co_await std::move(rendering);
  } catch (...) {
    co_return json(ToolFailure::result(std::current_exception(), "compare_to_reference"));
  }
  QImage reference;
  try {
    QCoro::Task<QByteArray> decoding = FrameCapture::sourceFrame(
        file, SurveyTool::pathAllowance(project, SurveyTool::referencesFolder()), referenceAt,
        std::nullopt);
    const QByteArray jpeg = co_await std::move(decoding);
    reference = QImage::fromData(jpeg, "JPEG");
    if (reference.isNull()) throw QorError::captureFailed(FrameCapture::Reason::noFrames);
    if (reference.width() > 768 || reference.height() > 768)
      reference = reference.scaled(768, 768, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } catch (...) {
    co_return json(ToolFailure::result(std::current_exception(), "compare_to_reference"));
  }
  const Result<QString> composed = FrameCapture::sideBySide(shown.image, reference);
  if (!composed)
    co_return json(ToolOutput::error(QStringLiteral("Could not compose the comparison image")));

  const Measure::FrameMeasurement mine = Measure::frame(shown.image, shown.seconds);
  const Measure::FrameMeasurement theirs = Measure::frame(reference, referenceAt);
  const ColorRead readMine = ColorRead::measure(shown.image);
  const ColorRead readTheirs = ColorRead::measure(reference);
  const ColorRead::Seam seam = readMine.seam(readTheirs);
  const QJsonObject body{
      {"timeline", side(shown.seconds, mine, readMine)},
      {"reference", side(Decimals::r3(referenceAt), theirs, readTheirs)},
      {"timelineMinusReference",
       QJsonObject{{"ire", Decimals::r3(mine.ire - theirs.ire)},
                   {"saturation", Decimals::r3(mine.saturation - theirs.saturation)},
                   {"warmth", Decimals::r3((mine.meanRed - mine.meanBlue) -
                                           (theirs.meanRed - theirs.meanBlue))}}},
      {"seam", QJsonObject{{"deltaE", seam.deltaE},
                           {"toneGap", seam.toneGap},
                           {"hueOverlap", seam.hueOverlap},
                           {"verdict", seam.verdict},
                           {"shadows", readMine.shadows.name + QStringLiteral(" vs ") +
                                           readTheirs.shadows.name},
                           {"highlights", readMine.highlights.name + QStringLiteral(" vs ") +
                                              readTheirs.highlights.name}}}};
  co_return ToolResult::image(
      composed.value(), QStringLiteral("image/jpeg"),
      kCaption + u'\n' + QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

// ---- score_fidelity ------------------------------------------------------------

const QString kRenderFailed = QStringLiteral("Couldn't render the timeline to score it: ");

// Removes the temporary movie when the call ends, however it ends (the
// coroutine frame going away included).
class TemporaryMovie {
 public:
  explicit TemporaryMovie(QString path) : path_(std::move(path)) {}
  ~TemporaryMovie() {
    if (!path_.isEmpty()) QFile::remove(path_);
  }
  TemporaryMovie(const TemporaryMovie&) = delete;
  TemporaryMovie& operator=(const TemporaryMovie&) = delete;
  const QString& path() const { return path_; }

 private:
  QString path_;
};

QJsonObject renderFailed(const QString& message) {
  return {{"error", kRenderFailed + message}, {"cause", "render_failed"}};
}

// The media file at `path` as the read rule judges it, or the answer that
// refuses it.
std::variant<QString, QJsonObject> scoredFile(const QString& given, const ProjectState& project) {
  const QString path = FileTools::expandTilde(given);
  if (const std::optional<QString> refused = FileTools::refusal(path, project))
    return FileTools::refusalResult(*refused);
  const QString resolved = FileTools::resolvedPath(path);
  const QFileInfo info(resolved);
  if (!info.exists()) return ToolOutput::error(QStringLiteral("No file at ") + path);
  if (!info.isFile() ||
      !MediaScan::mediaExtensions().contains(MediaScan::extensionOf(info.fileName())))
    return QJsonObject{{"error", path + QStringLiteral(" is not a media file qor can measure.")},
                       {"cause", "not_media"},
                       {"retryable", false}};
  return resolved;
}

QCoro::Task<ToolResult> scoreFidelity(ToolContext context, QJsonObject input) {
  // Both taken before the first suspension (see ToolCallCancel::current).
  const std::shared_ptr<CancelSignal> cancel = ToolCallCancel::current();
  const CancelFlag stopMeasuring = ToolCallCancel::currentFlag();
  const ProjectState project = context.store->state();
  const ReferenceSeams seams = ReferenceSeams::of(context);
  const std::optional<SR::Measurements> reference = ReferenceTools::referenceMeasurements(
      project, *ReferenceSession::of(context), ReferenceTools::store(context));
  if (!reference)
    co_return json({{"error", QStringLiteral("No reference to score against. analyze_reference "
                                             "(then save_style_profile) first.")},
                    {"cause", "no_reference"},
                    {"retryable", false}});
  if (reference->isStill)
    co_return json({{"error", QStringLiteral("The reference is a still: there is no edit to score "
                                             "against. Use compare_to_reference for the grade.")},
                    {"cause", "still_reference"},
                    {"retryable", false}});

  std::unique_ptr<TemporaryMovie> temporary;
  QString movie;
  const QString given = ToolInput::text(input, QStringLiteral("path")).value_or(QString());
  if (!given.isEmpty()) {
    std::variant<QString, QJsonObject> file = scoredFile(given, project);
    if (const QJsonObject* refused = std::get_if<QJsonObject>(&file)) co_return json(*refused);
    movie = std::get<QString>(file);
  } else {
    if (!(DocumentQueries::totalDuration(project) > 0.5))
      co_return json(ToolOutput::error(
          QStringLiteral("The timeline is empty; there is nothing to score yet.")));
    if (cancel && cancel->isCancelled()) co_return json(EditTools::stoppedError());
    const QString folder = AppPaths::privateTemporaryFolder();
    if (folder.isEmpty())
      co_return json(renderFailed(QStringLiteral("no private temporary folder could be made.")));
    temporary = std::make_unique<TemporaryMovie>(
        folder + QStringLiteral("/qor-fidelity-") +
        QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) + QStringLiteral(".mp4"));
    SR::stage(QStringLiteral("Rendering the timeline to measure it"));
    // The stand-in is called where it lives (this frame's copy of the
    // seams), so a coroutine's captures outlast its suspensions.
    QCoro::Task<ExportOutcome> rendering =
        seams.render ? seams.render(project, temporary->path(), cancel)
                     : renderPrivately(project, temporary->path(), cancel);
    const ExportOutcome outcome = co_await std::move(rendering);
    switch (outcome.status) {
      case ExportOutcome::Status::succeeded:
        break;
      case ExportOutcome::Status::cancelled:
        co_return json(EditTools::stoppedError());
      case ExportOutcome::Status::refused:
        // Another job holds the output: nothing was rendered, so there is
        // nothing to score yet, but a later call can succeed.
        co_return json({{"error", kRenderFailed + outcome.error.value_or(
                                                      QStringLiteral("the render was refused."))},
                        {"cause", "render_refused"},
                        {"retryable", true}});
      case ExportOutcome::Status::failed:
        co_return json(
            renderFailed(outcome.error.value_or(QStringLiteral("Unknown export error"))));
    }
    movie = temporary->path();
  }

  SR::stage(QStringLiteral("Measuring the render the way the reference was measured"));
  // Measured as analyze_reference measures a reference (its services),
  // without a transcript.
  SR::AnalysisServices services = seams.analysis;
  services.cancel = stopMeasuring;
  SR::Measurements measured;
  try {
    QCoro::Task<SR::Measurements> measuring = SR::analyze(movie, {}, true, std::move(services));
    measured = co_await std::move(measuring);
  } catch (...) {
    if (cancel && cancel->isCancelled()) co_return json(EditTools::stoppedError());
    co_return json(ToolFailure::result(std::current_exception(), "score_fidelity"));
  }
  if (cancel && cancel->isCancelled()) co_return json(EditTools::stoppedError());
  const QJsonObject answer =
      scoreAnswer(Fidelity::compare(measured, *reference), measured, *reference);
  writeFidelityRecord(answer);
  co_return json(answer);
}

}  // namespace

QCoro::Task<ExportOutcome> renderPrivately(ProjectState state, QString destination,
                                           std::shared_ptr<CancelSignal> cancel) {
  // An exporter of this job alone: the shared one drives the canvas's
  // export bar and makes the user's exports wait.
  const auto exporter = std::make_unique<Exporter>();
  QMetaObject::Connection stop;
  if (cancel) {
    if (cancel->isCancelled()) {
      ExportOutcome stopped;
      stopped.status = ExportOutcome::Status::cancelled;
      co_return stopped;
    }
    stop =
        QObject::connect(cancel.get(), &CancelSignal::cancelled, exporter.get(), &Exporter::cancel);
  }
  QCoro::Task<ExportOutcome> exporting =
      exporter->exportProject(std::move(state), Exporter::Format::mp4H264,
                              Exporter::Resolution::hd720, QUrl::fromLocalFile(destination));
  ExportOutcome outcome = co_await std::move(exporting);
  QObject::disconnect(stop);
  co_return outcome;
}

QJsonObject scoreAnswer(const FidelityReport& report, const SR::Measurements& render,
                        const SR::Measurements& reference) {
  QJsonObject answer = report.toJson();
  const bool passed = report.overall >= kPassMark;
  answer.insert("threshold", kPassMark);
  answer.insert("passed", passed);
  answer.insert("reference", reference.sourceName);
  answer.insert(
      "render",
      QJsonObject{{"shots", qint64(render.shots.size())},
                  {"cutsPerMinute",
                   render.pacing ? finiteOrNull(render.pacing->cutsPerMinute) : QJsonValue(0)},
                  {"meanIRE", finiteOrNull(render.colour.meanIRE)},
                  {"bpm", render.music.bpm ? finiteOrNull(*render.music.bpm) : QJsonValue()}});
  answer.insert("note", passed ? QStringLiteral("At or above 0.85. Report the score to the user in "
                                                "one line, with the weakest dimension.")
                               : QStringLiteral("Below 0.85: the look is NOT done. Fix worst[0] "
                                                "first, re-score, and repeat. Report the score to "
                                                "the user."));
  return answer;
}

QString fidelityRecordPath() { return AppPaths::dataFile(QStringLiteral("fidelity.json")); }

bool writeFidelityRecord(const QJsonObject& answer) {
  QJsonObject record = answer;
  record.insert("at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  // dataFile() makes the data folder when it is missing.
  return AtomicFile::write(fidelityRecordPath(),
                           QJsonDocument(record).toJson(QJsonDocument::Indented))
      .ok();
}

double referenceMoment(double atSeconds, std::optional<double> referenceSeconds,
                       double timelineSeconds, const std::optional<SR::Measurements>& record) {
  double moment = atSeconds;
  if (referenceSeconds)
    moment = *referenceSeconds;
  else if (timelineSeconds > 0.1 && record)
    moment = atSeconds / timelineSeconds * record->durationSeconds;
  if (!record) return moment;
  const SR::Shot* holding = nullptr;
  for (const SR::Shot& s : record->shots)
    if (s.startSeconds <= moment) holding = &s;
  if (!holding) return moment;
  return holding->startSeconds + std::min(0.3 * holding->durationSeconds, 0.5);
}

int searchCount(const QJsonObject& input) {
  const std::optional<qint64> n = ToolInput::integer(input, QStringLiteral("count"));
  return int(std::clamp<qint64>(n.value_or(8), 1, 12));
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "search_references",
          R"(Finds reference videos on YouTube without the user leaving qor: use it when the user wants a look or feel but has no link, or when you are about to ask for one. The results appear in the conversation as a card of videos the user plays and picks from; the pick comes back to you as 'Use this as the reference: <link>', which is your cue for analyze_reference. Do NOT analyse a result unasked (unless the user said to pick for them), do not call the results thumbnails, and do not list them in text: say one short line. Write the query the way a person searches for the video itself (brand, format and style words), not for editing tutorials. count 1-12, default 8; length "any" (default), "short" (under 4 min), "medium" (4-20 min) or "long" (over 20 min).)",
          {string(
               "query",
               R"(YouTube search written like a viewer's search for the video itself, e.g. 'cinematic travel montage 60s')"),
           number("count", R"(How many results, 1-12 (default 8))"),
           string("length",
                  R"(any (default), short (<4 min), medium (4-20 min), or long (>20 min))")},
          {"query"}),
      {.body = searchReferences, .planExempt = true});
  table.add(
      tool(
          "compare_to_reference",
          R"(One picture: the timeline's frame on the left, the reference's frame on the right, plus the measured deltas between them. This is the VERIFICATION step of any 'make it look like' work: a grade or type choice is done when this seam reads as one picture, not when numbers were applied. Uses the active look's reference video and picks the proportionally matching reference shot unless referenceSeconds names a moment.)",
          {number("atSeconds", R"(Timeline moment to compare)"),
           number(
               "referenceSeconds",
               R"(Reference moment to stand it next to (default: the proportionally matching shot))")},
          {"atSeconds"}),
      {.body = compareToReference, .readOnly = true});
  table.add(
      tool(
          "score_fidelity",
          R"(Scores the whole timeline against the active reference as numbers. Renders the timeline (720p, to a temporary file, unless path names a file already rendered), measures it with the same measurer analyze_reference used, and diffs. Returns:
- pacing: shot-length distribution, with the Kolmogorov-Smirnov statistic;
- grade: brightness and saturation per matched shot, plus warmth;
- rhythm: tempo, including half and double time, and beat lock;
- structure: shot count and where the cuts fall;
- type: coverage, position, size, caps and colour;
- overall: the mean of the dimensions that apply;
- worst[]: the biggest misses in plain words, with both numbers.
A look is NOT DONE below 0.85: fix worst[0] and score again. Takes a minute or two on long timelines.)",
          {string("path", R"(Score an already-rendered file instead of rendering the timeline)")}),
      {.body = scoreFidelity, .planExempt = true, .timeLimit = 600});
}

}  // namespace ReferenceFidelityTools
