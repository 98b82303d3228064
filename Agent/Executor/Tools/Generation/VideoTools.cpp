// "preview_cut", "generate_transition", "refine_transition" and
// "generate_video".

#include "Agent/Executor/Tools/Generation/VideoTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Executor/Tools/Support/LibraryImport.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Generation/FailureText.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/Media/HeifStill.h"
#include "Platform/NotificationHub.h"
#include "Platform/Workers.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <exception>

namespace VideoTools {

namespace {

using ToolOutput::fail;
using ToolOutput::json;

using EditTools::Edit;

ToolResult stopped() { return json(EditTools::stoppedError()); }

constexpr double kFrameBeforeCut = 1.0 / 30;  // seconds before the out-point
constexpr double kCutReach = 0.25;            // how far "atCutSeconds" may miss a cut
constexpr double kButted = 0.05;              // the largest gap that still counts as a cut
constexpr double kDissolveReach = 0.1;        // a dissolve this near a cut sits on it
constexpr double kCutStill = 1e-3;            // a cut that moved less than this did not move
constexpr double kShortestBridge = 0.5;       // seconds
constexpr int kPreviewHeight = 360;
constexpr int kPreviewStripe = 6;
constexpr double kPreviewQuality = 0.85;
constexpr double kStillQuality = 0.9;
constexpr int kDefaultSceneSeconds = 4;
constexpr int kLongBridge = 10;
constexpr qsizetype kBridgeNameChars = 24;

const QString kAudition = QStringLiteral("qor.videoAudition");

// The failure names of a render the service failed (the analytics event adds
// "_failed"), after the sound tools' "music_generate" and "sfx_generate".
const QString kSceneFailure = QStringLiteral("video_generate");
const QString kTransitionFailure = QStringLiteral("transition_generate");

// A render the service refused, failed or never finished is a failed
// generation request, named as the sound tools name theirs; a missing route
// or a full disk keeps its own cause.
QJsonObject renderFailure(const QorError& error, const QString& label) {
  if (error.kind != QorError::Kind::hostedFailed) return ToolFailure::result(error, label);
  return ToolFailure::result(QorError::generationFailed(error.reason), label);
}

// The text of a failure the model reads.
QString failureText(const std::exception_ptr& error) {
  return FailureText::of(error, QStringLiteral("Unknown error"));
}

double roundedHundredths(double x) { return ToolOutput::rounded(x, 2); }

// V1's clips by start (a stable sort: equal starts keep document order).
QList<VideoClip> primaryTrack(const ProjectState& state) {
  QList<VideoClip> v1;
  for (const VideoClip& c : state.clips)
    if (c.track == 0) v1.append(c);
  std::stable_sort(v1.begin(), v1.end(), [](const VideoClip& a, const VideoClip& b) {
    return a.timelineStart < b.timelineStart;
  });
  return v1;
}

const VideoClip* clipByID(const ProjectState& state, const QUuid& id) {
  const qsizetype at = state.clips.indexOfId(id);
  return at < 0 ? nullptr : &state.clips[at];
}

// The two boundary frames of a cut: the left one first, the right one only
// after it was read.
struct Frames {
  QByteArray start;
  QByteArray end;
  std::exception_ptr error;
};

// The upload rule's refusal of either side's file, as the tool's answer.
std::optional<QJsonObject> refusedCut(const ProjectState& state, const CutPair& cut) {
  for (const VideoClip* side : {&cut.before, &cut.after})
    if (const auto refused = FileTools::uploadRefusal(side->sourceURL, state))
      return FileTools::refusalResult(*refused);
  return std::nullopt;
}

QCoro::Task<Frames> boundaryFrames(const Services& s, const ProjectState& state,
                                   const CutPair& cut) {
  Frames out;
  // The frames leave the machine: the project's files within the upload rule.
  const FrameCapture::Allowance inProject = FrameCapture::belongsToProject(state);
  const FrameCapture::Allowance mayGo = FileTools::uploadAllowance(state);
  const FrameCapture::Allowance allowed = [inProject, mayGo](const QString& path) {
    return inProject(path) && mayGo(path);
  };
  try {
    QCoro::Task<QByteArray> left = s.frame(
        cut.before.sourceURL.toLocalFile(), allowed,
        cut.before.sourceStart + cut.before.sourceDuration - kFrameBeforeCut, cut.before.transform);
    out.start = co_await std::move(left);
    QCoro::Task<QByteArray> right = s.frame(cut.after.sourceURL.toLocalFile(), allowed,
                                            cut.after.sourceStart, cut.after.transform);
    out.end = co_await std::move(right);
  } catch (...) {
    out.error = std::current_exception();
  }
  co_return out;
}

// The library's asset for `path` after bringing the file in: the asset
// already there, else the file imported to the library only (stopped with
// the call). Nothing when the import was stopped.
struct Brought {
  std::optional<MediaAsset> asset;
  bool stopped = false;
};

QCoro::Task<Brought> intoLibrary(QPointer<ProjectStore> store, Edit edit, QString path) {
  Brought out;
  const QUrl url = QUrl::fromLocalFile(path);
  if (!store || edit.cancelled()) {
    out.stopped = true;
    co_return out;
  }
  if ((out.asset = LibraryImport::inLibrary(store->state(), url))) co_return out;
  const QList<QUrl> files{url};
  QCoro::Task<MediaScan::Report> importing = MediaImport::importFiles(
      files, *store, MediaImport::Placement::libraryOnly, LibraryImport::stoppable(edit));
  const MediaScan::Report report = co_await std::move(importing);
  if (!store || report.stopped || edit.cancelled()) {
    out.stopped = true;
    co_return out;
  }
  out.asset = LibraryImport::inLibrary(store->state(), url);
  co_return out;
}

// ---- preview_cut ------------------------------------------------------------

QCoro::Task<ToolResult> previewCut(ToolContext context, QJsonObject input) {
  const QPointer<ProjectStore> store(context.store);
  const ProjectState state = store->state();
  const CutResolution found = resolveCutPair(state, input);
  if (found.error) co_return json(*found.error);
  if (!found.pair) co_return fail(QStringLiteral("No clean butted cut there."));
  const CutPair cut = *found.pair;
  if (const auto refused = refusedCut(state, cut)) co_return json(*refused);

  QCoro::Task<Frames> reading = boundaryFrames(ToolServices::of(context).video, state, cut);
  const Frames frames = co_await std::move(reading);
  if (frames.error)
    co_return fail(QStringLiteral("Couldn't read the boundary frames: ") +
                   failureText(frames.error));
  const QByteArray left = frames.start;
  const QByteArray right = frames.end;
  const std::optional<QByteArray> joined =
      co_await Workers::movieReads().run([left, right] { return sideBySide(left, right); });
  if (!joined) co_return fail(QStringLiteral("Couldn't compose the preview frames"));

  const double t = roundedHundredths(cut.before.timelineEnd());
  const QString text = QStringLiteral("Cut at ") + ToolOutput::decimalText(t) +
                       QStringLiteral("s \u2014 LEFT: last frame of \"") + cut.before.name +
                       QStringLiteral("\" \u00b7 RIGHT: first frame of \"") + cut.after.name +
                       QStringLiteral(
                           "\". Write the transition prompt from what these frames "
                           "actually show.");
  co_return ToolResult::image(QString::fromLatin1(joined->toBase64()), QStringLiteral("image/jpeg"),
                              text);
}

// ---- generate_transition ----------------------------------------------------

// Where the cut of `cut` stands in `state` now: nothing when it is where it
// was (the same two clips butted at the same time), else the refusal.
std::optional<QString> cutHasMoved(const ProjectState& state, const CutPair& cut, double at) {
  const VideoClip* before = clipByID(state, cut.before.id);
  const VideoClip* after = clipByID(state, cut.after.id);
  if (!before || !after || before->track != 0 || after->track != 0) return Text::clipGone;
  const double end = before->timelineEnd();
  if (std::abs(end - at) >= kCutStill || std::abs(after->timelineStart - end) >= kButted)
    return Text::cutMoved;
  return std::nullopt;
}

QCoro::Task<ToolResult> generateTransition(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const QPointer<ProjectStore> store(context.store);
  const auto prompt = ToolInput::text(input, QStringLiteral("prompt"));
  if (!prompt || prompt->isEmpty()) co_return fail(Text::transitionPromptRequired);
  const int asked =
      ToolInput::integer(input, QStringLiteral("durationSeconds")) == kLongBridge ? 10 : 5;
  const QString model = ToolInput::text(input, QStringLiteral("quality")) == u"cinematic"
                            ? QStringLiteral("cinematic")
                            : QStringLiteral("default");
  const ProjectState state = store->state();
  const QString aspect = VideoGen::aspectOf(state.ratio);

  const CutResolution found = resolveCutPair(state, input);
  if (found.error) co_return json(*found.error);
  if (!found.pair) co_return fail(Text::noCut);
  const CutPair cut = *found.pair;
  if (const auto refused = refusedCut(state, cut)) co_return json(*refused);
  const double at = cut.before.timelineEnd();
  for (const Transition& t : state.transitions)
    if (std::abs(t.time - at) <= kDissolveReach + 1e-9) co_return fail(Text::dissolveOnCut);

  QCoro::Task<Frames> reading = boundaryFrames(ToolServices::of(context).video, state, cut);
  const Frames frames = co_await std::move(reading);
  if (frames.error) {
    if (LibraryImport::isCancel(frames.error)) co_return stopped();
    co_return fail(failureText(frames.error));
  }
  if (edit.cancelled()) co_return stopped();

  VideoGen::TransitionRequest request;
  request.startJPEG = frames.start;
  request.endJPEG = frames.end;
  request.prompt = *prompt;
  request.durationSec = asked;
  request.variant = 0;
  request.model = model;
  request.aspect = aspect;
  QCoro::Task<Result<VideoGen::GeneratedVideo>> rendering =
      ToolServices::of(context).video.transition(request, cancel);
  const Result<VideoGen::GeneratedVideo> rendered = co_await std::move(rendering);
  if (!rendered) {
    if (rendered.error().isCancelled()) co_return stopped();
    co_return json(renderFailure(rendered.error(), kTransitionFailure));
  }
  const VideoGen::GeneratedVideo& made = *rendered;

  QCoro::Task<Brought> bringing = intoLibrary(store, edit, made.path);
  const Brought brought = co_await std::move(bringing);
  if (brought.stopped || !store) co_return stopped();
  const double measured =
      brought.asset && brought.asset->duration > 0 ? brought.asset->duration : double(asked);

  // The render took minutes: the cut must still be where the frames were
  // read, or the bridge would land in the wrong place.
  if (const std::optional<QString> moved = cutHasMoved(store->state(), cut, at)) {
    QJsonObject refusal = ToolOutput::error(*moved);
    if (brought.asset) refusal.insert("mediaId", uuidText(brought.asset->id));
    co_return json(refusal);
  }

  VideoClip bridge;
  bridge.name = QStringLiteral("transition: ") + prompt->left(kBridgeNameChars);
  bridge.sourceURL = QUrl::fromLocalFile(made.path);
  bridge.sourceStart = 0;
  bridge.sourceDuration = std::max(measured, kShortestBridge);
  bridge.timelineStart = at;
  bridge.track = 0;
  bridge.speed = 1;
  bridge.isMuted = true;
  bridge.isProvisional = true;
  bridge.genSpec = GenVideoSpec{*prompt, asked, model};
  if (edit.apply(*store, [&](ProjectState& s) {
        EditorOps::insertSplitAndRipple(at, bridge.sourceDuration, {}, s);
        s.clips.append(bridge);
      }) == Edit::Outcome::cancelled)
    co_return stopped();

  // The card owns the retries; a context without the take stores keeps no group.
  if (context.takes) {
    VideoTakes& takes = context.takes->video();
    VideoTakes::Group group;
    group.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    group.createdAt = takes.now();
    group.prompt = *prompt;
    group.cutSeconds = at;
    group.durationSec = asked;
    group.startJPEG = frames.start;
    group.endJPEG = frames.end;
    group.takes = {VideoTakes::Take{0, bridge.sourceURL, *prompt, measured}};
    group.index = 0;
    group.clipID = bridge.id;
    group.model = model;
    takes.put(group);
    NotificationHub::shared().post(kAudition, group.id);
  }

  const double length = roundedHundredths(measured);
  co_return json(
      {{"ok", true},
       {"bridgeClipId", uuidText(bridge.id)},
       {"atSeconds", roundedHundredths(at)},
       {"durationSeconds", length},
       {"timeShift", length},
       {"model", model},
       {"note", QStringLiteral("Bridge inserted \u2014 everything after ") +
                    QString::number(qint64(at)) +
                    QStringLiteral("s shifted right by its length; all your earlier timestamps "
                                   "past the cut are stale. The user has an audition card; do "
                                   "NOT regenerate to iterate (the card owns retries).")}});
}

// ---- refine_transition ------------------------------------------------------

QCoro::Task<ToolResult> refineTransition(ToolContext context, QJsonObject input) {
  const auto prompt = ToolInput::text(input, QStringLiteral("prompt"));
  if (!prompt || prompt->trimmed().isEmpty()) co_return fail(Text::refinePromptRequired);
  if (!context.takes) co_return fail(Text::nothingToRefine);
  VideoTakes& takes = context.takes->video();
  const std::optional<QString> id = takes.newestLiveGroupID();
  if (!id) co_return fail(Text::nothingToRefine);
  if (takes.groups.value(*id).isGenerating) co_return fail(Text::stillRendering);
  if (const std::optional<QString> refused = takes.reimagine(*id, *prompt))
    co_return fail(*refused);
  co_return json({{"ok", true}, {"groupId", *id}, {"prompt", *prompt}, {"note", Text::refineNote}});
}

// ---- generate_video ---------------------------------------------------------

// A still as JPEG at 0.9, turned as its file asks; empty when it does not
// decode.
QByteArray stillJPEG(const QString& path) {
  QImage image;
  if (HeifStill::handles(path)) {
    image = HeifStill::read(path);
  } else {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    image = reader.read();
  }
  if (image.isNull()) return {};
  return FrameCapture::jpegData(image, kStillQuality);
}

QCoro::Task<ToolResult> generateVideo(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const QPointer<ProjectStore> store(context.store);
  const auto prompt = ToolInput::text(input, QStringLiteral("prompt"));
  if (!prompt || prompt->isEmpty()) co_return fail(Text::scenePromptRequired);
  const int seconds = int(
      ToolInput::integer(input, QStringLiteral("durationSeconds")).value_or(kDefaultSceneSeconds));
  const bool withSound = ToolInput::boolean(input, QStringLiteral("withSound")).value_or(false);

  VideoGen::SceneRequest request;
  request.prompt = *prompt;
  request.durationSec = seconds;
  request.audio = withSound;
  request.variant = 0;
  request.aspect = VideoGen::aspectOf(store->state().ratio);
  if (const auto still = ToolInput::text(input, QStringLiteral("animateAssetId"))) {
    const ProjectState& state = store->state();
    const int at = EditTools::assetIndexByText(state, *still);
    if (at < 0 || !state.library[at].isImage) co_return fail(Text::notAnImage);
    if (const auto refused = FileTools::uploadRefusal(state.library[at].url, state))
      co_return json(FileTools::refusalResult(*refused));
    const QString path = state.library[at].url.toLocalFile();
    const QByteArray jpeg = co_await Workers::movieReads().run([path] { return stillJPEG(path); });
    if (jpeg.isEmpty()) co_return fail(Text::unreadableImage);
    if (!store || edit.cancelled()) co_return stopped();
    request.mode = QStringLiteral("animate");
    request.imageJPEG = jpeg;
  }

  QCoro::Task<Result<VideoGen::GeneratedVideo>> rendering =
      ToolServices::of(context).video.scene(request, cancel);
  const Result<VideoGen::GeneratedVideo> rendered = co_await std::move(rendering);
  if (!rendered) {
    if (rendered.error().isCancelled()) co_return stopped();
    co_return json(renderFailure(rendered.error(), kSceneFailure));
  }
  const VideoGen::GeneratedVideo& made = *rendered;
  QCoro::Task<Brought> bringing = intoLibrary(store, edit, made.path);
  const Brought brought = co_await std::move(bringing);
  if (brought.stopped || !store) co_return stopped();

  const QString note =
      QStringLiteral(
          "Generated into the LIBRARY \u2014 survey_footage it, then place with "
          "add_media_to_timeline. ") +
      (withSound ? QStringLiteral("It carries native audio.")
                 : QStringLiteral("It is silent \u2014 layer generate_sfx / generate_music "
                                  "deliberately if the shot needs sound."));
  if (!brought.asset)
    co_return json({{"ok", true},
                    {"mediaId", QString()},
                    {"name", QFileInfo(made.path).fileName()},
                    {"durationSeconds", seconds},
                    {"note", note}});
  co_return json({{"ok", true},
                  {"mediaId", uuidText(brought.asset->id)},
                  {"name", brought.asset->name},
                  {"durationSeconds", brought.asset->duration},
                  {"note", note}});
}

}  // namespace

Services defaultServices() {
  Services s;
  s.frame = [](QString path, FrameCapture::Allowance allowed, double seconds,
               std::optional<ClipTransform> orientation) {
    return FrameCapture::sourceFrame(std::move(path), std::move(allowed), seconds,
                                     std::move(orientation));
  };
  s.transition = [](VideoGen::TransitionRequest request, CancelFlag cancel) {
    return VideoGen::generateTransition(std::move(request), std::move(cancel));
  };
  s.scene = [](VideoGen::SceneRequest request, CancelFlag cancel) {
    return VideoGen::generateVideo(std::move(request), std::move(cancel));
  };
  return s;
}

CutResolution resolveCutPair(const ProjectState& state, const QJsonObject& input) {
  const QList<VideoClip> v1 = primaryTrack(state);
  if (v1.size() < 2) return {std::nullopt, ToolOutput::error(Text::tooFewClips)};
  if (const auto t = ToolInput::number(input, QStringLiteral("atCutSeconds"))) {
    std::optional<CutPair> last;
    for (qsizetype i = 0; i + 1 < v1.size(); ++i) {
      const double end = v1[i].timelineEnd();
      if (std::abs(end - *t) < kCutReach && std::abs(v1[i + 1].timelineStart - end) < kButted)
        last = CutPair{v1[i], v1[i + 1]};
    }
    if (last) return {last, std::nullopt};
  } else if (const auto id = ToolInput::text(input, QStringLiteral("afterClipId"))) {
    const auto before = std::find_if(v1.begin(), v1.end(), [&](const VideoClip& c) {
      return ToolInput::matchesIdText(*id, c.id);
    });
    if (before != v1.end()) {
      const double end = before->timelineEnd();
      const auto after = std::find_if(v1.begin(), v1.end(), [&](const VideoClip& c) {
        return std::abs(c.timelineStart - end) < kButted;
      });
      if (after != v1.end()) return {CutPair{*before, *after}, std::nullopt};
    }
  }
  QJsonArray cuts;
  for (qsizetype i = 0; i + 1 < v1.size(); ++i) {
    const double end = v1[i].timelineEnd();
    if (std::abs(v1[i + 1].timelineStart - end) < kButted)
      cuts.append(QJsonObject{
          {"atSeconds", roundedHundredths(end)}, {"from", v1[i].name}, {"to", v1[i + 1].name}});
  }
  QJsonObject error = ToolOutput::error(Text::noCut);
  error.insert("cuts", cuts);
  return {std::nullopt, error};
}

std::optional<QByteArray> sideBySide(const QByteArray& leftJPEG, const QByteArray& rightJPEG) {
  const QImage left = QImage::fromData(leftJPEG);
  const QImage right = QImage::fromData(rightJPEG);
  if (left.isNull() || right.isNull() || left.height() <= 0 || right.height() <= 0)
    return std::nullopt;
  const auto scaledWidth = [](const QImage& image) {
    return int(std::round(double(image.width()) / image.height() * kPreviewHeight));
  };
  const int leftWidth = scaledWidth(left);
  const int rightWidth = scaledWidth(right);
  QImage joined(leftWidth + kPreviewStripe + rightWidth, kPreviewHeight, QImage::Format_RGBA8888);
  if (joined.isNull()) return std::nullopt;
  joined.fill(Qt::black);
  {
    QPainter p(&joined);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, leftWidth, kPreviewHeight), left);
    p.drawImage(QRect(leftWidth + kPreviewStripe, 0, rightWidth, kPreviewHeight), right);
  }
  const QByteArray jpeg = FrameCapture::jpegData(joined, kPreviewQuality);
  if (jpeg.isEmpty()) return std::nullopt;
  return jpeg;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "preview_cut",
          R"(A look at a V1 cut before a transition is generated: returns the two real boundary frames side by side, the last frame before the cut and the first after it. ALWAYS call it before generate_transition and write the transition prompt from what these frames show: the footage at a cut is often b-roll, not what the speaker talks about. Name the cut by atCutSeconds or by afterClipId (the clip whose outgoing edge it is).)",
          {number("atCutSeconds",
                  R"(The V1 cut to inspect (a clip's end that butts the next clip's start))"),
           string("afterClipId", R"(Or: the V1 clip whose outgoing edge to inspect)")}),
      {.body = previewCut, .readOnly = true});
  table.add(
      tool(
          "generate_video",
          R"(Generates standalone footage that does not exist, as 1080p generated video: a scene from pure description, or a library image brought to life (animateAssetId, image to video). The clip lands in the LIBRARY ONLY; placing it is a separate decision (survey_footage, then add_media_to_timeline). Rendering takes about 1-2 minutes. Write the prompt like a director of photography: subject, setting, light, camera move and mood, with concrete nouns and physical verbs. ONE generation per request. qor's own sound tools (generate_sfx, generate_music) usually beat native audio for control. durationSeconds is 4 (default), 6 or 8; withSound defaults to false.)",
          {string("prompt", R"(The shot, described like a DP would)"),
           number("durationSeconds", R"(4 (default) | 6 | 8)"),
           boolean("withSound", R"(Native audio baked into the render (default false))"),
           string("animateAssetId",
                  R"(Library IMAGE id to animate (i2v) instead of pure text-to-video)")},
          {"prompt"}),
      {.body = generateVideo, .timeLimit = 780, .paid = true});
  table.add(
      tool(
          "generate_transition",
          R"(Generates a stylised bridge shot between two butted clips on V1: the last frame of the first clip morphs into the first frame of the second (for instance 'through glass' or 'turns to water'). The bridge is INSERTED at the cut, so everything downstream shifts right by its length (about 5 s) and every timestamp past the cut goes stale. ALWAYS run preview_cut first and write the prompt from the real boundary frames. The default tier (Veo 3.1 Fast, 720p) renders in about 1-2 minutes; quality 'cinematic' (Veo 3.1, 1080p) takes longer: offer it when the user wants the deluxe version of a transition they already like. Bridges render at 4, 6 or 8 seconds: a request for 5 s lands at 6 s and one for 10 s at 8 s; the result names the model and the length. ONE call per request: the user gets an audition card, and retries belong to the card. Name the cut by atCutSeconds or afterClipId. durationSeconds is 5 (default) or 10.)",
          {string(
               "prompt",
               R"(The transition, described visually ('the camera passes through a pane of glass into the next scene'))"),
           number("atCutSeconds",
                  R"(The V1 cut to bridge (a clip's end that butts the next clip's start))"),
           string("afterClipId", R"(Or: the V1 clip the bridge follows)"),
           number("durationSeconds", R"(5 (default) or 10)"),
           string(
               "quality",
               R"(Omit for the default tier (fast, strong). 'cinematic' = the 1080p premium-motion tier, slower.)")},
          {"prompt"}),
      {.body = generateTransition, .timeLimit = 780, .paid = true});
  table.add(
      tool(
          "refine_transition",
          R"(Regenerates the live transition audition from a completely new idea, in the user's own words: replaces the prompt and re-renders from the same boundary frames onto the same card. Use it when the user re-imagines a transition still being auditioned; never a second generate_transition.)",
          {string("prompt", R"(The new vision, verbatim from the user's imagination)")},
          {"prompt"}),
      {.body = refineTransition, .timeLimit = 600, .paid = true});
}

}  // namespace VideoTools
