// The video take store: groups, the take requests, and the edits each verb
// makes to the document.

#include "Engine/Takes/TakeStores.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/Generation/FailureText.h"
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
QString failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CancelledError&) {
    return QStringLiteral("The video render was cancelled.");
  } catch (...) {
    return FailureText::of(std::current_exception(), QStringLiteral("The video render failed."));
  }
}

}  // namespace

VideoTakes& VideoTakes::shared() {
  static VideoTakes s;
  return s;
}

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

void VideoTakes::changed(const QString& id) { announceChanged(id); }

bool VideoTakes::clearGroups() {
  if (groups.isEmpty()) return false;
  groups.clear();
  return true;
}

void VideoTakes::put(const Group& group) {
  groups.insert(group.id, group);
  changed(group.id);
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
  const auto it = groups.find(id);
  if (it == groups.end()) return QStringLiteral("No audition group ") + id;
  if (it->isGenerating) return kGenerating;
  if (!store) return kNoProject;
  edit(*it);
  int highest = 0;
  for (const Take& t : it->takes) highest = std::max(highest, t.variant);
  it->isGenerating = true;
  it->error.reset();

  VideoGen::TransitionRequest request;
  request.startJPEG = it->startJPEG;
  request.endJPEG = it->endJPEG;
  request.prompt = it->prompt;
  request.durationSec = it->durationSec;
  request.variant = highest + 1;
  request.model = it->model.isEmpty() ? QStringLiteral("default") : it->model;
  request.aspect = VideoGen::aspectOf(store->state().ratio);
  changed(id);
  makeTake(QPointer<VideoTakes>(this), id, std::move(request));
  return std::nullopt;
}

QCoro::Task<> VideoTakes::makeTake(QPointer<VideoTakes> self, QString id,
                                   VideoGen::TransitionRequest request) {
  std::optional<VideoGen::GeneratedVideo> made;
  std::optional<double> seconds;
  std::exception_ptr failure;
  try {
    QCoro::Task<VideoGen::GeneratedVideo> asking =
        self->generate_ ? self->generate_(request) : VideoGen::generateTransition(request);
    made = co_await std::move(asking);
    const MediaResult<MediaInfo> probed = co_await MediaProbe::probeAsync(made->path);
    if (probed.ok() && probed.value().durationValid) seconds = probed.value().duration;
  } catch (...) {
    failure = std::current_exception();
  }
  // Looked up again: the store may be gone, the group discarded.
  if (!self) co_return;
  const auto it = self->groups.find(id);
  if (it == self->groups.end()) co_return;
  it->isGenerating = false;
  if (failure) {
    it->error = failureText(failure);
    self->changed(id);
    co_return;
  }
  it->takes.append(Take{request.variant, QUrl::fromLocalFile(made->path), request.prompt, seconds});
  if (it->isKept) {
    // The kept clip stays as it is; the take is one more to choose from.
    self->changed(id);
    co_return;
  }
  it->index = int(it->takes.size()) - 1;
  self->changed(id);
  self->applyCurrentTake(id);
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

void VideoTakes::select(const QString& id, int index) {
  const auto it = groups.find(id);
  if (it == groups.end() || index < 0 || index >= it->takes.size() || index == it->index) return;
  it->index = index;
  changed(id);
  applyCurrentTake(id);
}

void VideoTakes::keep(const QString& id) {
  const auto it = groups.find(id);
  if (it == groups.end() || !it->clipID || !store) return;
  const QUuid clipID = *it->clipID;
  store->mutate([&](ProjectState& s) {
    if (VideoClip* c = clipIn(s, clipID)) c->isProvisional = false;
  });
  const auto again = groups.find(id);  // the edit's signals may have changed the groups
  if (again == groups.end()) return;
  again->isKept = true;
  const qsizetype takes = again->takes.size();
  changed(id);
  QorAnalytics::capture(QStringLiteral("video_take_kept"), {{QStringLiteral("takes"), takes}});
}

void VideoTakes::reopen(const QString& id) {
  const auto it = groups.find(id);
  if (it == groups.end() || !it->isKept || !store) return;
  it->isKept = false;
  const std::optional<QUuid> clipID = it->clipID;
  changed(id);
  if (clipID)
    store->mutate([&](ProjectState& s) {
      if (VideoClip* c = clipIn(s, *clipID)) c->isProvisional = true;
    });
}

void VideoTakes::discard(const QString& id) {
  const auto it = groups.find(id);
  if (it == groups.end() || !store) return;
  const Group group = *it;
  groups.erase(it);
  if (group.clipID) {
    const QUuid clipID = *group.clipID;
    store->mutate([&](ProjectState& s) {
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
      const double length = c->speed > 0 ? c->sourceDuration / c->speed : c->sourceDuration;
      s.clips.removeIf([&](const VideoClip& v) { return v.id == clipID; });
      EditorOps::ripple(start, -length, {}, s);
    });
  }
  announceRemoved(id);
  QorAnalytics::capture(QStringLiteral("video_take_discarded"),
                        {{QStringLiteral("takes"), group.takes.size()}});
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
