// The video take store: groups, the take requests, and the edits each verb
// makes to the document.

#include "Engine/Takes/TakeStores.h"

#include "Engine/Edit/EditorOps.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/NotificationHub.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <algorithm>

namespace {

VideoClip* clipIn(ProjectState& state, const QUuid& id) {
  const qsizetype at = state.clips.indexOfId(id);
  return at < 0 ? nullptr : &state.clips[at];
}

// The text of a failed take.
QString failureText(const QorError& error) {
  if (error.isCancelled()) return QStringLiteral("The video render was cancelled.");
  return error.errorDescription();
}

}  // namespace

const QList<VideoTakes::Refinement>& VideoTakes::refinements() {
  static const QList<Refinement> kSteers{
      {QStringLiteral("More dramatic"), QStringLiteral("more dramatic and intense")},
      {QStringLiteral("Subtler"), QStringLiteral("subtler and more gentle")},
      {QStringLiteral("Slower morph"), QStringLiteral("a slow, smooth, gradual morph")},
  };
  return kSteers;
}

VideoTakes::VideoTakes() : now([] { return QDateTime::currentDateTimeUtc(); }) {}

void VideoTakes::setGenerator(Generate generate) { generate_ = std::move(generate); }

void VideoTakes::put(const Group& group) {
  groups.insert(group.id, group);
  announceChanged(group.id);
}

void VideoTakes::setGroups(QMap<QString, Group> all) {
  if (all == groups) return;
  groups = std::move(all);
  emit groupsChanged();
}

std::optional<QString> VideoTakes::newestLiveGroupID() const {
  std::optional<QString> newest;
  QDateTime at;
  for (const Group& g : groups) {
    if (g.isKept) continue;
    if (!newest || g.createdAt > at) {
      newest = g.id;
      at = g.createdAt;
    }
  }
  return newest;
}

std::optional<QString> VideoTakes::generateAnother(const QString& id) {
  return regenerate(id, [](Group&) {});
}

std::optional<QString> VideoTakes::refine(const QString& id, const QString& phrase) {
  return regenerate(id, [phrase](Group& g) { g.prompt += QStringLiteral(", ") + phrase; });
}

std::optional<QString> VideoTakes::reimagine(const QString& id, const QString& prompt) {
  return regenerate(id, [prompt](Group& g) { g.prompt = prompt; });
}

std::optional<QString> VideoTakes::regenerate(const QString& id,
                                              const std::function<void(Group&)>& edit) {
  const auto prepare = [this, &edit](Group& g) -> std::optional<QString> {
    if (!store) return kNoProject;
    edit(g);
    return std::nullopt;
  };
  // The request is made from the group as prepared and the canvas shape of
  // the moment.
  return further(id, prepare, [this](Group g, int variant) {
    VideoGen::TransitionRequest request;
    request.startJPEG = g.startJPEG;
    request.endJPEG = g.endJPEG;
    request.prompt = g.prompt;
    request.durationSec = g.durationSec;
    request.variant = variant;
    request.model = g.model.isEmpty() ? QStringLiteral("default") : g.model;
    request.aspect = VideoGen::aspectOf(store->state().ratio);
    return makeTake(generate_, std::move(request));
  });
}

QCoro::Task<VideoTakes::Made> VideoTakes::makeTake(Generate generate,
                                                   VideoGen::TransitionRequest request) {
  Made out;
  QCoro::Task<Result<VideoGen::GeneratedVideo>> asking =
      generate ? generate(request) : VideoGen::generateTransition(request);
  const Result<VideoGen::GeneratedVideo> made = co_await std::move(asking);
  if (!made) {
    out.failure = failureText(made.error());
    co_return out;
  }
  std::optional<double> seconds;
  const MediaResult<MediaInfo> probed = co_await MediaProbe::probeAsync(made->path);
  if (probed.ok() && probed.value().durationValid) seconds = probed.value().duration;
  out.take = Take{request.variant, QUrl::fromLocalFile(made->path), request.prompt, seconds};
  co_return out;
}

void VideoTakes::applyCurrentTake(const QString& id) {
  const auto it = groups.find(id);
  if (it == groups.end() || !it->clipID || it->index < 0 || it->index >= it->takes.size() || !store)
    return;
  const ProjectState& now = store->state();
  const auto clip = std::find_if(now.clips.begin(), now.clips.end(),
                                 [&](const VideoClip& c) { return c.id == *it->clipID; });
  if (clip == now.clips.end()) return;
  if (!it->clipSeconds) it->clipSeconds = clip->sourceDuration;
  const Take take = it->takes.at(it->index);
  const bool original = it->original && it->index == 0;
  const std::optional<Original> before = it->original;
  const double longest = *it->clipSeconds;
  const QUuid clipID = *it->clipID;
  store->auditionUpdate([&](ProjectState& s) {
    VideoClip* c = clipIn(s, clipID);
    if (!c) return;
    c->sourceURL = take.url;
    if (original) {
      c->sourceStart = before->sourceStart;
      c->sourceDuration = before->sourceDuration;
    } else {
      c->sourceStart = 0;
      c->sourceDuration = take.seconds ? std::min(longest, *take.seconds) : longest;
    }
    if (c->genSpec) c->genSpec->prompt = take.prompt;
  });
}

void VideoTakes::markClip(ProjectState& state, const QUuid& clip, bool provisional) const {
  if (VideoClip* c = clipIn(state, clip)) c->isProvisional = provisional;
}

void VideoTakes::kept(const Group& group) {
  QorAnalytics::capture(QStringLiteral("video_take_kept"),
                        {{QStringLiteral("takes"), group.takes.size()}});
}

VideoTakes::Change VideoTakes::unplace(const Group& group) const {
  if (!group.clipID) return {};
  return [group](ProjectState& s) {
    const QUuid clipID = *group.clipID;
    VideoClip* c = clipIn(s, clipID);
    if (!c) return;
    if (group.original) {
      // A re-prompted shot: back to the shot it was.
      c->sourceURL = group.original->url;
      c->sourceStart = group.original->sourceStart;
      c->sourceDuration = group.original->sourceDuration;
      if (c->genSpec) c->genSpec->prompt = group.original->prompt;
      return;
    }
    const double start = c->timelineStart;
    const double length = c->effectiveDuration();
    s.clips.removeIf([&](const VideoClip& v) { return v.id == clipID; });
    EditorOps::ripple(start, -length, {}, s);
  };
}

void VideoTakes::discarded(const Group& group) {
  QorAnalytics::capture(QStringLiteral("video_take_discarded"),
                        {{QStringLiteral("takes"), group.takes.size()}});
}

QString VideoTakes::missingText(const QString& id) const {
  return QStringLiteral("No audition group ") + id;
}

std::optional<QString> VideoTakes::reprompt(const VideoClip& clip, const QString& newPrompt,
                                            const QByteArray& startJPEG,
                                            const QByteArray& endJPEG) {
  if (!clip.genSpec) return std::nullopt;
  if (!store) return kNoProject;
  Group g;
  g.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  g.createdAt = now();
  g.prompt = clip.genSpec->prompt;
  g.cutSeconds = clip.timelineStart;
  g.durationSec = int(clip.genSpec->durationSec);
  g.startJPEG = startJPEG;
  g.endJPEG = endJPEG;
  g.takes = {Take{0, clip.sourceURL, clip.genSpec->prompt, clip.sourceDuration}};
  g.index = 0;
  g.clipID = clip.id;
  if (!clip.genSpec->model.isEmpty()) g.model = clip.genSpec->model;
  g.original =
      Original{clip.sourceURL, clip.genSpec->prompt, clip.sourceStart, clip.sourceDuration};
  g.clipSeconds = clip.sourceDuration;
  put(g);
  const std::optional<QString> refused = reimagine(g.id, newPrompt);
  NotificationHub::shared().post(QStringLiteral("qor.videoAudition"), g.id);
  return refused;
}
