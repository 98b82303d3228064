// "export_video", "cancel_export" and "inspect_export": the delivery through
// the application's one Exporter, and the proof of the delivered file.
//
// export_video reads its own call's outcome from the exporter's returned
// value, never from the published state, which another caller's export may
// have changed meanwhile; while any export runs it refuses at once with
// cause "busy" and touches nothing (no name is taken, no state changes).
//
// inspect_export reads the exporter's last written file, a file of the
// export folder, or a file of the project's library; any other path is
// refused before it is looked at.

#include "Agent/Executor/Tools/Delivery/ExportTools.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Export/ExportPaths.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Media/ExportProbe.h"
#include "Platform/Media/StillFrame.h"
#include "Platform/Workers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

using ToolOutput::fail;
using ToolOutput::json;

ToolResult busy() {
  return json(QJsonObject{{"error", "An export is already running"},
                          {"cause", "busy"},
                          {"retryable", true},
                          {"note",
                           "Wait for it to finish (or stop it with cancel_export), then call "
                           "export_video again."}});
}

// The file name without extension: `filename` when it holds more than
// blanks, else the project's name, else "qor export"; slashes become
// hyphens, blanks and line breaks are trimmed from both ends.
QString exportName(const std::optional<QString>& filename, const QString& projectName) {
  const auto clean = [](QString s) {
    s.replace(QLatin1Char('/'), QLatin1Char('-'));
    return s.trimmed();
  };
  QString name = filename ? clean(*filename) : QString();
  if (name.isEmpty()) name = clean(projectName);
  return name.isEmpty() ? QStringLiteral("qor export") : name;
}

QCoro::Task<ToolResult> exportVideo(ToolContext context, QJsonObject input) {
  QPointer<Exporter> exporter(context.exporter);
  if (!exporter) co_return fail(QStringLiteral("Exporting is not available here"));
  if (exporter->isExporting()) co_return busy();
  const auto format = ExportTools::formatFor(
      ToolInput::text(input, QStringLiteral("format")).value_or(QStringLiteral("mp4")));
  const auto resolution = ExportTools::resolutionFor(
      ToolInput::text(input, QStringLiteral("resolution")).value_or(QStringLiteral("1080p")));
  // The export writes this copy: edits made while it runs do not reach it.
  ProjectState state = context.store->state();
  if (state.clips.isEmpty() && state.audio.isEmpty() && state.motions.isEmpty())
    co_return fail(QStringLiteral("Timeline is empty"));
  const QString name = exportName(ToolInput::text(input, QStringLiteral("filename")), state.name);
  const QString destination = ExportPaths::agentDestination(name, format);

  // Stopping this call does not stop the export: cancel_export or the
  // export sheet does.
  QCoro::Task<ExportOutcome> exporting = exporter->exportProject(
      std::move(state), format, resolution, QUrl::fromLocalFile(destination));
  const ExportOutcome outcome = co_await std::move(exporting);
  switch (outcome.status) {
    case ExportOutcome::Status::succeeded: {
      QJsonObject out{{"ok", true}, {"path", outcome.outputURL->toLocalFile()}};
      if (outcome.warning) out.insert("warning", *outcome.warning);
      co_return json(out);
    }
    case ExportOutcome::Status::cancelled:
      co_return json(
          QJsonObject{{"cancelled", true},
                      {"note", "The export was stopped before it finished; no file was written."}});
    case ExportOutcome::Status::refused:
      // Another export began between the check above and this call.
      if (exporter && exporter->isExporting() &&
          outcome.error != QStringLiteral("Timeline is empty"))
        co_return busy();
      [[fallthrough]];
    case ExportOutcome::Status::failed:
      co_return fail(outcome.error.value_or(QStringLiteral("Export failed: Unknown export error")));
  }
  co_return fail(QStringLiteral("Export failed: Unknown export error"));
}

QCoro::Task<ToolResult> cancelExport(ToolContext context, QJsonObject) {
  if (context.exporter && context.exporter->isExporting()) {
    context.exporter->cancel();
    co_return json(
        QJsonObject{{"ok", true}, {"note", "Stopping the export; the partial file is discarded."}});
  }
  co_return json(QJsonObject{{"ok", true}, {"note", "No export is running"}});
}

// inspect_export ---------------------------------------------------------

bool isUnder(const QString& path, const QString& folder) {
  const QString root = FileTools::resolvedPath(folder);
  return !root.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}

// Whether the agent may inspect `path`: the exporter's last file, a file
// of the export folder, or a library file.
bool mayInspect(const QString& path, const Exporter* exporter, const ProjectState& project) {
  const QString resolved = FileTools::resolvedPath(path);
  if (exporter && exporter->lastOutputURL() &&
      FileTools::resolvedPath(exporter->lastOutputURL()->toLocalFile()) == resolved)
    return true;
  if (isUnder(resolved, Exporter::defaultDirectory())) return true;
  for (const MediaAsset& a : project.library)
    if (a.url.isLocalFile() && FileTools::resolvedPath(a.url.toLocalFile()) == resolved)
      return true;
  return false;
}

// The frames at `times`, each decoded exactly (the picture whose time is
// nearest), laid out as the capture sheets are. The file sheets of
// FrameCapture settle for a picture within 0.75 s, which on a short export
// can show a frame from the wrong end of the cut. Blocking; none when no
// frame decodes.
std::optional<FrameCapture::Sheet> exactSheet(const QString& path, const QList<double>& times) {
  QList<std::pair<double, QImage>> frames;
  for (double t : times) {
    const MediaResult<QImage> frame = StillFrame::frame(path, t, QSize(560, 560));
    if (frame) frames.append({t, frame.value()});
  }
  if (frames.isEmpty()) return std::nullopt;
  try {
    return FrameCapture::drawSheet(frames);
  } catch (const QorError&) {
    return std::nullopt;
  }
}

QCoro::Task<ToolResult> inspectExport(ToolContext context, QJsonObject input) {
  QString path = ToolInput::text(input, QStringLiteral("path")).value_or(QString());
  const ProjectState project = context.store->state();
  if (!path.isEmpty()) {
    path = QFileInfo(FileTools::expandTilde(path)).absoluteFilePath();
    if (!mayInspect(path, context.exporter, project))
      co_return json(QJsonObject{
          {"error", QStringLiteral("Refused: ") + path +
                        QStringLiteral(" is neither in the export folder nor a file of the "
                                       "project's library. Inspect an export, or ask the user to "
                                       "import the file first.")},
          {"cause", "outside_allowed_folders"},
          {"retryable", false}});
  } else if (context.exporter && context.exporter->lastOutputURL()) {
    path = context.exporter->lastOutputURL()->toLocalFile();
  } else {
    co_return json(
        QJsonObject{{"error", "Nothing has been exported yet this session and no path was given."},
                    {"cause", "no_export"},
                    {"retryable", false}});
  }
  if (!QFileInfo(path).isFile())
    co_return json(QJsonObject{{"error", QStringLiteral("No file at ") + path},
                               {"cause", "missing_file"},
                               {"retryable", false}});

  QCoro::Task<ExportProbe::Report> probing = ExportProbe::probe(QUrl::fromLocalFile(path));
  const ExportProbe::Report report = co_await std::move(probing);
  const QJsonObject body = ExportTools::inspection(report);
  const double d = report.durationSeconds;
  if (!report.width || !(d > 0.1)) co_return json(body);

  const QList<double> times = ExportTools::sheetTimes(d);
  auto drawing = Workers::movieReads().run([path, times] { return exactSheet(path, times); });
  const std::optional<FrameCapture::Sheet> sheet = co_await drawing;
  if (!sheet) co_return json(body);  // the report stands without its frames
  QStringList shown;
  for (double t : times) shown << QString::number(t, 'f', 2);
  co_return ToolResult::image(
      sheet->jpegBase64, QStringLiteral("image/jpeg"),
      QStringLiteral("Frames at start / middle / end (") + shown.join(QStringLiteral(", ")) +
          QStringLiteral("s). ") +
          QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

}  // namespace

namespace ExportTools {

Exporter::Format formatFor(const QString& word) {
  const QString w = word.toLower();
  if (w == u"hevc" || w == u"h265" || w == u"h.265") return Exporter::Format::hevc;
  if (w == u"mov" || w == u"quicktime") return Exporter::Format::movH264;
  if (w == u"prores" || w == u"prores422") return Exporter::Format::prores422;
  if (w == u"audio" || w == u"m4a") return Exporter::Format::audioM4A;
  return Exporter::Format::mp4H264;
}

Exporter::Resolution resolutionFor(const QString& word) {
  const QString w = word.toLower();
  if (w == u"720p" || w == u"720") return Exporter::Resolution::hd720;
  if (w == u"4k" || w == u"2160p" || w == u"uhd") return Exporter::Resolution::uhd4k;
  if (w == u"canvas" || w == u"full") return Exporter::Resolution::canvas;
  return Exporter::Resolution::hd1080;
}

QList<double> sheetTimes(double d) {
  const double edge = std::min(0.25 * d, 0.25);
  return {edge, 0.5 * d, std::max(d - edge, 0.0)};
}

QJsonObject inspection(const ExportProbe::Report& report) {
  QJsonObject out = ExportProbe::toJson(report);
  const auto num = ToolOutput::decimalText;
  out.insert("verdict",
             report.decodeOK
                 ? QStringLiteral("decodes clean: ") + QString::number(report.framesDecoded) +
                       QStringLiteral(" frames in ") + num(report.decodeSeconds) +
                       QStringLiteral("s")
                 : QStringLiteral("DECODE FAILED: ") + report.decodeError.value_or("unknown") +
                       QStringLiteral(" — do not deliver this file"));
  QStringList notes;
  if (const auto& a = report.audio) {
    if (a->peakDbfs > -0.5)
      notes << QStringLiteral("peaks at ") + num(a->peakDbfs) +
                   QStringLiteral(" dBFS — clipping risk");
    if (const auto lufs = a->integratedLufsEstimate) {
      if (*lufs > -12)
        notes << QStringLiteral("loud (~") + num(*lufs) +
                     QStringLiteral(" LUFS); web delivery sits near -14 to -16");
      else if (*lufs < -24)
        notes << QStringLiteral("quiet (~") + num(*lufs) +
                     QStringLiteral(" LUFS); dialogue usually lands near -16 to -20");
    }
    if (a->silentSeconds > 2) notes << num(a->silentSeconds) + QStringLiteral("s of silence");
  } else if (report.videoCodec) {
    notes << QStringLiteral("no audio track");
  }
  if (!notes.isEmpty()) out.insert("audioNotes", QJsonArray::fromStringList(notes));
  return out;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "export_video",
          R"(Exports the project to the user's export folder. Formats: "mp4" (H.264, the default), "hevc" (H.265 in MP4), "mov" (H.264 QuickTime), "prores" (ProRes 422 MOV, for finishing), "audio" (M4A, sound only). Resolutions: "720p", "1080p" (the default), "4K", "canvas" (the exact canvas size). The aspect ratio always follows the canvas. Optional file name without extension. Afterwards call inspect_export before telling the user the file is ready.)",
          {string("format", R"(mp4, hevc, mov, prores, or audio)"),
           string("resolution", R"(720p, 1080p, 4K, or canvas)"),
           string("filename", R"(Output file name without extension)")}),
      {.body = exportVideo, .timeLimit = 600, .chipLabel = [](const Input& in) {
         if (const auto r = in.string("resolution")) return QStringLiteral("Exporting ") + *r;
         return QStringLiteral("Exporting");
       }});
  table.add(
      tool(
          "cancel_export",
          R"(Stops the export that is rendering (wrong format, wrong resolution, a change of mind) and discards the partial file. With nothing exporting it does nothing.)",
          {}),
      {.body = cancelExport});
  table.add(
      tool(
          "inspect_export",
          R"(Proves a delivered file. Probes the last export, or path, for duration, dimensions, fps, codecs and file size, and decodes every video frame (decodeOK false, with the error, when the file is truncated or corrupt). Measures the audio (peak and RMS in dBFS, an integrated loudness estimate, silent seconds) and returns a strip of start, middle and end frames. Call it after export_video BEFORE telling the user the file is ready.)",
          {string("path",
                  R"(Absolute path to a rendered file; defaults to the most recent export)")}),
      {.body = inspectExport, .readOnly = true, .timeLimit = 600});
}

}  // namespace ExportTools
