// "reframe_clip".

#include "Agent/Executor/Tools/Picture/ReframeTool.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Subject/Reframe.h"
#include "Platform/Media/AssetCache.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <exception>

namespace ReframeTool {

namespace {

using EditTools::Edit;
using ToolOutput::r3;

ToolResult refusal(const QString& text) { return ToolResult::fromJson(ToolOutput::error(text)); }

ToolResult unreadable(const QString& text) {
  QJsonObject result = ToolOutput::error(text);
  result.insert("cause", QStringLiteral("unreadable"));
  result.insert("retryable", false);
  return ToolResult::fromJson(result);
}

const VideoClip* videoClipWith(const ProjectState& state, const QUuid& id) {
  const auto found = std::find_if(state.clips.begin(), state.clips.end(),
                                  [&](const VideoClip& c) { return c.id == id; });
  return found == state.clips.end() ? nullptr : &*found;
}

// The picture size the compositor draws for the file: the first video
// track's natural size with its preferred transform applied (a portrait
// phone recording reads 1080 x 1920). Nothing when the file has no video
// track or its size cannot be read.
QCoro::Task<std::optional<QSize>> uprightSize(QUrl url) {
  const MediaAssetPtr asset = AssetCache::asset(url);
  const MediaResult<AssetProperties> loaded = co_await asset->loadAsync();
  if (!loaded) co_return std::nullopt;
  for (const AssetTrack& track : loaded->tracks) {
    if (track.type != MediaType::video) continue;
    const QSize size = track.preferredTransform.mapSize(track.naturalSize);
    if (size.width() <= 0 || size.height() <= 0) co_return std::nullopt;
    co_return size;
  }
  co_return std::nullopt;
}

QString noteFor(bool centre, const Reframe::MethodCounts& counts, qsizetype samples) {
  if (centre) return QStringLiteral("Centre crop, no tracking.");
  if (counts.tracked() == 0)
    return QStringLiteral(
        "No face, person, or salient subject found in any sample — the crop stays centred. Fine "
        "for graphics and cards; for a real subject, check the clip.");
  return QStringLiteral("Tracked ") + QString::number(counts.tracked()) + QLatin1Char('/') +
         QString::number(samples) + QStringLiteral(" samples (") + counts.summary() +
         QStringLiteral("). Verify with capture_frame at a few points inside the clip.");
}

QCoro::Task<ToolResult> reframeClip(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  ProjectStore& store = *context.store;

  const auto id = ToolInput::id(input, QStringLiteral("clipId"));
  const VideoClip* found = id ? videoClipWith(store.state(), *id) : nullptr;
  if (!found) co_return refusal(QStringLiteral("No clip with that id"));
  if (DocumentQueries::isItemLocked(store.state(), *id))
    co_return refusal(QStringLiteral("That clip is on a locked track"));
  std::optional<CanvasRatio> ratio;
  if (const auto text = ToolInput::text(input, QStringLiteral("ratio"))) {
    ratio = canvasRatioFromRawValue(*text);
    if (!ratio) co_return refusal(QStringLiteral("ratio must be 16:9, 9:16, 1:1, or 4:3"));
  }
  const bool centre = input.value(QStringLiteral("mode")) == QStringLiteral("center");
  const VideoClip clip = *found;

  // Read before writing: an unreadable clip leaves the canvas as it was.
  const std::optional<QSize> clipSize = co_await uprightSize(clip.sourceURL);
  if (edit.cancelled()) co_return ToolResult::fromJson(EditTools::stoppedError());
  if (!clipSize) co_return unreadable(QStringLiteral("Could not read the clip's video track"));

  if (ratio &&
      edit.apply(store, [&](ProjectState& s) { s.ratio = *ratio; }) == Edit::Outcome::cancelled)
    co_return ToolResult::fromJson(EditTools::stoppedError());
  const QSizeF canvas = canvasRatioRenderSize(store.state().ratio);

  Reframe::Track track;
  try {
    track = co_await Reframe::track(clip.sourceURL, clip.sourceStart,
                                    clip.sourceStart + clip.sourceDuration, !centre, cancel);
  } catch (...) {
    if (edit.cancelled()) co_return ToolResult::fromJson(EditTools::stoppedError());
    co_return ToolResult::fromJson(
        ToolFailure::result(std::current_exception(), QStringLiteral("reframe_clip")));
  }
  if (edit.cancelled()) co_return ToolResult::fromJson(EditTools::stoppedError());
  if (track.samples.isEmpty()) co_return unreadable(QStringLiteral("No frames to track"));

  const QList<Reframe::Sample> path =
      Reframe::smooth(track.samples, Reframe::kAlpha, Reframe::kMinMove);
  const Reframe::Keyframes framing = Reframe::keyframes(path, QSizeF(*clipSize), canvas);

  // The document may have changed while the clip was sampled.
  const VideoClip* now = videoClipWith(store.state(), clip.id);
  if (!now) co_return refusal(QStringLiteral("No clip with that id"));
  if (DocumentQueries::isItemLocked(store.state(), clip.id))
    co_return refusal(QStringLiteral("That clip is on a locked track"));
  const ClipTransform framed = Reframe::transform(framing, now->transform);
  const std::optional<ClipTransform> transform =
      framed.isIdentity() ? std::nullopt : std::optional<ClipTransform>(framed);
  if (edit.apply(store, [&](ProjectState& s) {
        for (qsizetype k = 0; k < s.clips.size(); ++k)
          if (s.clips.at(k).id == clip.id) {
            s.clips[k].transform = transform;
            break;
          }
      }) == Edit::Outcome::cancelled)
    co_return ToolResult::fromJson(EditTools::stoppedError());

  double travel = 0;
  for (qsizetype i = 1; i < path.size(); ++i) travel += std::abs(path[i].cx - path[i - 1].cx);
  QJsonArray shown;
  for (qsizetype i = 0; i < std::min<qsizetype>(path.size(), 12); ++i)
    shown.append(QJsonObject{
        {"t", r3(path[i].t)}, {"cx", path[i].cx}, {"cy", path[i].cy}, {"via", path[i].method}});
  co_return ToolResult::fromJson(QJsonObject{
      {"ok", true},
      {"clipId", input.value(QStringLiteral("clipId")).toString()},
      {"canvas", canvasRatioRawValue(store.state().ratio)},
      {"clipSize",
       QString::number(clipSize->width()) + QLatin1Char('x') + QString::number(clipSize->height())},
      {"scale", r3(framing.scale)},
      {"panRange", framing.panRange},
      {"keyframes", int(framing.keyframes.size())},
      {"samples", int(track.samples.size())},
      {"tracked", track.counts.tracked()},
      {"subjectTravel", r3(travel)},
      {"path", shown},
      {"note", noteFor(centre, track.counts, track.samples.size())},
  });
}

}  // namespace

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "reframe_clip",
          R"(Reframes a clip for another aspect ratio, 9:16 by default. Samples the clip every 0.5 s and finds the subject with on-device vision (faces first, then people, then visual attention), smooths the path so the crop glides, and writes transform keyframes that keep the subject centred inside the canvas with no edge showing. mode "center" skips tracking and gives a plain centre crop. When ratio is given the project's canvas ratio is set to it too. Verify with capture_frame inside the clip.)",
          {string("clipId", R"(Timeline video clip id)"),
           string("ratio",
                  R"(Target canvas: 9:16 (default), 1:1, 4:3, 16:9 — also applied to the project)"),
           string("mode", R"(subject (default) or center)")},
          {"clipId"}),
      {.body = reframeClip, .timeLimit = 600});
}

}  // namespace ReframeTool
