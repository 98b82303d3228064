#include "Agent/Executor/Tools/Picture/CaptureTools.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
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

using ToolOutput::fail;

using ToolOutput::rounded;

constexpr double kMeasureSize = 768;

double playhead(const ToolContext& context) {
  return context.playback ? context.playback->playheadOnGrid() : 0.0;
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
      ClipColour::onWorker<Captured>([renderer = ToolServices::of(context).colour.renderer,
                                      state = std::move(state), at]() -> Captured {
        const ClipColour::Frame frame = ClipColour::render(renderer, state, at, kMeasureSize);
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

QCoro::Task<Measured> measureAt(ProjectState state, double at, std::optional<QRectF> region,
                                ClipColour::Renderer renderer) {
  QFuture<Measured> pending = ClipColour::onWorker<Measured>(
      [renderer = std::move(renderer), state = std::move(state), at, region]() -> Measured {
        const ClipColour::Frame frame = ClipColour::render(renderer, state, at, kMeasureSize);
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
  const ClipColour::Renderer renderer = ToolServices::of(context).colour.renderer;
  const Measured m = co_await measureAt(std::move(now), *at, region, renderer);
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
  const ClipColour::Renderer renderer = ToolServices::of(context).colour.renderer;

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
    const Measured m = co_await measureAt(std::move(now), t, std::nullopt, renderer);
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

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "capture_frame",
          R"(Renders one frame of the project and returns the image plus scope stats (per-channel mean, distribution over shadows, mids and highlights, clipping percentages), for grading and design checks: capture, adjust, capture again. For an overview of footage use survey_footage; never scan long material one capture at a time. The time defaults to the playhead.)",
          {number("atSeconds", R"(Time to render; defaults to the playhead)")}),
      {.body = captureFrame, .readOnly = true, .chipLabel = fixed("Looking at the frame")});
  table.add(
      tool(
          "measure_frame",
          R"(Numbers for one rendered frame: mean luma as IRE, per-channel means, mean saturation, clipping percentages and 16-bin histograms, optionally for a region only (a face rather than the whole frame). Cheaper and far more precise than capture_frame for KNOWING rather than looking: grade, measure, adjust, measure again. IRE targets: interiors 35-45, bright exteriors 45-55, moody 25-35, faces 45-70. Clipping above about 1% means detail is lost for good.)",
          {number("atSeconds", R"(Timeline second to measure)"),
           number("x", R"(Region left edge, 0..1)"),
           number("y", R"(Region top edge, 0..1 (y runs down))"),
           number("width", R"(Region width, 0..1)"), number("height", R"(Region height, 0..1)")},
          {"atSeconds"}),
      {.body = measureFrame, .readOnly = true});
  table.add(
      tool(
          "measure_clip",
          R"(Samples a clip evenly and reports the picture stats at each point plus the average: how a whole shot sits. Use it to match shots to each other and to catch exposure that drifts mid-take. samples 2-12, default 5.)",
          {string("clipId", R"(Clip id)"),
           number("samples", R"(How many frames to sample, 2-12 (default 5))")},
          {"clipId"}),
      {.body = measureClip, .readOnly = true});
}

}  // namespace CaptureTools
