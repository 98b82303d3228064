#include "Agent/Executor/Tools/CaptureTools.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/EditToolSupport.h"
#include "Engine/Color/ClipColour.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Measure/Measure.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace CaptureTools {

namespace {

using ToolOutput::rounded;

constexpr double kMeasureSize = 768;

ToolResult fail(const QString& text) { return ToolResult::fromJson(ToolOutput::error(text)); }

double playhead(const ToolContext& context) {
  return context.playback ? context.playback->clock().currentTime() : 0.0;
}

// ---- capture_frame ---------------------------------------------------------

struct Captured {
  FrameCapture::Capture capture;
  QString error;
};

QCoro::Task<ToolResult> captureFrame(ToolContext context, QJsonObject input) {
  const double at =
      ToolInput::number(input, QStringLiteral("atSeconds")).value_or(playhead(context));
  ProjectState state = context.store->state();
  QFuture<Captured> pending =
      ClipColour::onWorker<Captured>([state = std::move(state), at]() -> Captured {
        const ClipColour::Frame frame = ClipColour::render(state, at, kMeasureSize);
        if (!frame.image) return {{}, frame.error};
        Captured out;
        const QByteArray jpeg = FrameCapture::jpegData(*frame.image, 0.8);
        if (jpeg.isEmpty())
          return {{}, QorError::captureFailed(FrameCapture::Reason::jpegFailed).errorDescription()};
        out.capture.jpegBase64 = QString::fromLatin1(jpeg.toBase64());
        out.capture.width = frame.image->width();
        out.capture.height = frame.image->height();
        out.capture.timeSeconds = frame.seconds;
        out.capture.stats = FrameCapture::computeStats(*frame.image);
        return out;
      });
  const Captured made = co_await pending;
  if (!made.error.isEmpty()) co_return fail(made.error);
  co_return ToolResult::image(made.capture.jpegBase64, QStringLiteral("image/jpeg"),
                              captureText(made.capture.timeSeconds, made.capture.stats.toJson()));
}

// ---- measure_frame ---------------------------------------------------------

struct Measured {
  std::optional<Measure::FrameMeasurement> measurement;
  QString error;
};

QCoro::Task<Measured> measureAt(ProjectState state, double at, std::optional<QRectF> region) {
  QFuture<Measured> pending =
      ClipColour::onWorker<Measured>([state = std::move(state), at, region]() -> Measured {
        const ClipColour::Frame frame = ClipColour::render(state, at, kMeasureSize);
        if (!frame.image) return {std::nullopt, frame.error};
        return {Measure::frame(*frame.image, frame.seconds, region), {}};
      });
  co_return co_await pending;
}

QCoro::Task<ToolResult> measureFrame(ToolContext context, QJsonObject input) {
  const auto at = ToolInput::number(input, QStringLiteral("atSeconds"));
  if (!at) co_return fail(QStringLiteral("atSeconds required"));
  const auto x = ToolInput::number(input, QStringLiteral("x"));
  const auto y = ToolInput::number(input, QStringLiteral("y"));
  const auto w = ToolInput::number(input, QStringLiteral("width"));
  const auto h = ToolInput::number(input, QStringLiteral("height"));
  std::optional<QRectF> region;
  if (x && y && w && h) region = QRectF(*x, *y, *w, *h);
  ProjectState now = context.store->state();
  const Measured m = co_await measureAt(std::move(now), *at, region);
  if (!m.measurement) co_return fail(m.error);
  co_return ToolResult::fromJson(m.measurement->toJson());
}

// ---- measure_clip ----------------------------------------------------------

QCoro::Task<ToolResult> measureClip(ToolContext context, QJsonObject input) {
  const QPointer<ProjectStore> store(context.store);
  const auto idText = ToolInput::idText(input, QStringLiteral("clipId"));
  const int index = idText ? EditTools::clipIndexByText(store->state(), *idText) : -1;
  if (index < 0) co_return fail(QStringLiteral("clipId not found"));
  const VideoClip clip = store->state().clips.at(index);

  const auto asked = ToolInput::number(input, QStringLiteral("samples"));
  const double whole = asked ? std::trunc(*asked) : 5.0;
  const int n = int(std::clamp(whole, 2.0, 12.0));
  const double start = clip.timelineStart;
  const double length = clip.effectiveDuration();

  QJsonArray samples;
  double sumIre = 0, sumSaturation = 0, sumClipped = 0;
  double lowest = 0, highest = 0;
  int rendered = 0;
  for (int i = 0; i < n && store; ++i) {
    const double t = start + (i + 0.5) * length / n;
    // The document of this moment, in a variable of its own: a temporary
    // made inside an awaited call's arguments is not safe to destroy after
    // the resumption with every compiler.
    ProjectState now = store->state();
    const Measured m = co_await measureAt(std::move(now), t, std::nullopt);
    if (!m.measurement) continue;
    const Measure::FrameMeasurement& f = *m.measurement;
    samples.append(QJsonObject{{"atSeconds", f.timeSeconds},
                               {"ire", f.ire},
                               {"saturation", f.saturation},
                               {"clippedHighPct", f.clippedHighPct}});
    sumIre += f.ire;
    sumSaturation += f.saturation;
    sumClipped += f.clippedHighPct;
    lowest = rendered == 0 ? f.ire : std::min(lowest, f.ire);
    highest = rendered == 0 ? f.ire : std::max(highest, f.ire);
    ++rendered;
  }
  if (rendered == 0) co_return fail(QStringLiteral("Could not render any frame of that clip"));
  const double spread = highest - lowest;
  const QString note =
      spread > 12
          ? QStringLiteral("Exposure drifts ") + QString::number(qint64(std::trunc(spread))) +
                QStringLiteral(" IRE across this shot — a single grade will not hold it.")
          : QStringLiteral("Exposure is steady across the shot.");
  co_return ToolResult::fromJson(QJsonObject{
      {"clip", clip.name},
      {"samples", samples},
      {"averageIre", rounded(sumIre / rendered, 1)},
      {"averageSaturation", rounded(sumSaturation / rendered, 1)},
      {"averageClippedHighPct", rounded(sumClipped / rendered, 1)},
      {"ireSpread", rounded(spread, 1)},
      {"note", note},
  });
}

}  // namespace

QString captureText(double timeSeconds, const QJsonObject& scopes) {
  const QByteArray encoded = QJsonDocument(scopes).toJson(QJsonDocument::Compact);
  return QStringLiteral("{\"timeSeconds\": ") + ToolOutput::decimalText(timeSeconds) +
         QStringLiteral(", \"scopes\": ") + QString::fromUtf8(encoded) + QStringLiteral("}");
}

void registerBodies(ToolBodies::Table& table) {
  table.insert(QStringLiteral("capture_frame"), captureFrame);
  table.insert(QStringLiteral("measure_frame"), measureFrame);
  table.insert(QStringLiteral("measure_clip"), measureClip);
}

}  // namespace CaptureTools
