#include "Engine/Takes/EnhanceTakes.h"

#include "Engine/Generation/AudioExcerpt.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/FailureText.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Project/DiskGuard.h"
#include "Platform/NotificationHub.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

constexpr double kCleanFrom = 0.999;  // strengths at or above play the clean voice
constexpr double kStudioFrom = 2.0;

const QString kAudition = QStringLiteral("qor.enhanceAudition");

// The text of a failure, as a card shows it.
QString describe(const QorError& error) { return error.errorDescription(); }

// The disk guard, or the test's stand-in for it.
void guardRoom(const QString& folder, qint64 bytes) {
  if (AudioExcerpt::seams().ensureWritable)
    AudioExcerpt::seams().ensureWritable(folder, bytes);
  else
    DiskGuard::ensureWritable(folder, bytes);
}

// The first audio clip with the id plays `path` from `start`; no other
// field changes.
void setSource(ProjectState& s, const QUuid& clipID, const QString& path, double start) {
  for (qsizetype i = 0; i < s.audio.size(); ++i)
    if (s.audio.at(i).id == clipID) {
      AudioClip& a = s.audio[i];
      a.sourceURL = QUrl::fromLocalFile(path);
      a.sourceStart = start;
      return;
    }
}

bool onDisk(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.size() > 0;
}

}  // namespace

// One enhance in flight, shared by every caller for its clip.
struct EnhanceTakes::Job {
  bool done = false;
  Outcome outcome;
};

EnhanceTakes::Services EnhanceTakes::defaultServices() {
  Services s;
  s.excerpt = [](QUrl source, double start, double duration, CancelFlag cancel) {
    return AudioExcerpt::exportAudioRange(source, start, duration, cancel);
  };
  s.isolate = [](QString path, CancelFlag cancel) { return AudioGen::isolate(path, cancel); };
  s.restudio = [](QString path, QString voiceId, CancelFlag cancel) {
    return AudioGen::restudio(path, voiceId, cancel);
  };
  s.blend = [](const AudioRangeWriter::Blend& blend, const QString& output,
               const CancelFlag& cancel) { return AudioRangeWriter::blend(blend, output, cancel); };
  s.withdrawn = [](const QString& voiceId) { return VoiceRegistry::shared().isWithdrawn(voiceId); };
  return s;
}

EnhanceTakes::EnhanceTakes() : services_(defaultServices()) {}

std::optional<QUuid> EnhanceTakes::groupID(const QUuid& clipID) const {
  for (const Group& g : groups)
    if (g.clipID == clipID) return QUuid::fromString(g.id);
  return std::nullopt;
}

bool EnhanceTakes::clearGroups() {
  if (groups.isEmpty()) return false;
  groups.clear();
  choices_.clear();
  keepWaiting_.clear();
  return true;
}

void EnhanceTakes::put(const Group& group) {
  groups.insert(group.id, group);
  announceChanged(group.id);
}

int EnhanceTakes::moved(const QString& id) { return ++choices_[id]; }

QString EnhanceTakes::mixPath(const QString& isolatedPath, double strength) const {
  const long p = std::lround(strength * 100);  // halves away from zero
  const QString folder =
      services_.soundsFolder.isEmpty() ? AudioGen::soundsDirectory() : services_.soundsFolder;
  return QDir(folder).filePath(QFileInfo(isolatedPath).completeBaseName() + QStringLiteral("-mix") +
                               QString::number(p) + QStringLiteral(".m4a"));
}

// ---- enhance

QCoro::Task<std::optional<QString>> EnhanceTakes::enhance(QUuid clipID) {
  QCoro::Task<Outcome> job = enhanceGroup(clipID, Request{});
  const Outcome outcome = co_await std::move(job);
  co_return outcome.failure;
}

QCoro::Task<EnhanceTakes::Outcome> EnhanceTakes::enhanceGroup(QUuid clipID, Request request) {
  QPointer<EnhanceTakes> self(this);
  if (const std::optional<QUuid> existing = groupID(clipID)) {
    const QString id = existing->toString(QUuid::WithoutBraces);
    NotificationHub::shared().post(kAudition, id);
    co_return Outcome{id, std::nullopt, std::nullopt};
  }
  const std::shared_ptr<Job> joined = jobs_.value(clipID);
  if (joined) {
    // Joins the job under way: its excerpt, request and group.
    while (!joined->done) {
      co_await qCoro(this, &EnhanceTakes::jobsChanged);
      if (!self) co_return Outcome{std::nullopt, kStopped, std::nullopt};
    }
    const Outcome shared = joined->outcome;  // copied: see the end
    co_return shared;
  }
  auto job = std::make_shared<Job>();
  jobs_.insert(clipID, job);
  emit jobsChanged();
  pending_ = std::move(request);
  starting_ = job;
  QCoro::Task<std::optional<QString>> running = runEnhance(clipID);
  const std::optional<QString> failure = co_await std::move(running);
  if (!self) co_return Outcome{std::nullopt, kStopped, std::nullopt};
  pending_.reset();
  starting_.reset();
  job->outcome.failure = failure;
  if (!failure && !job->outcome.groupID) {
    if (const std::optional<QUuid> made = groupID(clipID))
      job->outcome.groupID = made->toString(QUuid::WithoutBraces);
  }
  job->done = true;
  jobs_.remove(clipID);
  emit jobsChanged();
  // A copy: the task's promise moves what it is given, and the callers
  // that joined read the job's own outcome.
  const Outcome mine = job->outcome;
  co_return mine;
}

QCoro::Task<std::optional<QString>> EnhanceTakes::runEnhance(QUuid clipID) {
  // Taken before the first wait: the next enhance may set its own.
  const Request request = pending_.value_or(Request{});
  const std::shared_ptr<Job> job = std::exchange(starting_, nullptr);
  pending_.reset();
  QPointer<EnhanceTakes> self(this);
  QPointer<ProjectStore> document = request.store ? request.store : store;
  const auto fail = [&](const QorError& error) -> std::optional<QString> {
    if (job) job->outcome.error = error;
    return error.isCancelled() ? kStopped : describe(error);
  };
  if (!document) co_return kNoAudioItem;
  std::optional<AudioClip> clip;
  for (const AudioClip& a : document->state().audio)
    if (a.id == clipID) {
      clip = a;
      break;
    }
  if (!clip) co_return kNoAudioItem;

  QString isolated;
  try {
    QCoro::Task<QString> cutting =
        services_.excerpt(clip->sourceURL, clip->sourceStart, clip->sourceDuration, request.cancel);
    const QString excerpt = co_await std::move(cutting);
    request.cancel.throwIfCancelled();
    if (!self) co_return kStopped;
    QCoro::Task<Result<QString>> isolating = services_.isolate(excerpt, request.cancel);
    Result<QString> clean = co_await std::move(isolating);
    if (!clean) co_return fail(clean.error());
    isolated = clean.take();
    request.cancel.throwIfCancelled();
  } catch (...) {
    co_return fail(
        FailureText::error(std::current_exception(), QStringLiteral("Something went wrong")));
  }
  if (!self || !document) co_return kStopped;

  // The swap first: a call stopped before it lands opens no group.
  bool found = false;
  for (const AudioClip& a : document->state().audio) found = found || a.id == clipID;
  if (!found) co_return kNoAudioItem;
  const ProjectStore::Change swap = [clipID, isolated](ProjectState& s) {
    setSource(s, clipID, isolated, 0);
  };
  if (request.commit) {
    if (!request.commit(*document, swap)) co_return kStopped;
  } else {
    document->mutate(swap);
  }

  Group g;
  g.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  g.clipID = clipID;
  g.clipName = clip->name;
  g.originalPath = clip->sourceURL.toLocalFile();
  g.originalStart = clip->sourceStart;
  g.originalDuration = clip->sourceDuration;
  g.isolatedPath = isolated;
  put(g);
  if (job) job->outcome.groupID = g.id;
  NotificationHub::shared().post(kAudition, g.id);
  QorAnalytics::capture(QStringLiteral("voice_enhanced"));
  co_return std::nullopt;
}

// ---- the sound on the clip

void EnhanceTakes::apply(const QUuid& clipID, const QString& path, double start) {
  if (!store) return;
  store->auditionUpdate([&](ProjectState& s) { setSource(s, clipID, path, start); });
}

void EnhanceTakes::applyChoice(const Group& g) {
  if (g.showingOriginal) {
    apply(g.clipID, g.originalPath, g.originalStart);
  } else if (g.strength >= kStudioFrom && g.studioPath) {
    apply(g.clipID, *g.studioPath, 0);
  } else if (g.strength >= kCleanFrom) {
    apply(g.clipID, g.isolatedPath, 0);
  } else {
    // A blend already on disk plays at once; the render runs otherwise.
    const QString mix = mixPath(g.isolatedPath, g.strength);
    if (onDisk(mix)) apply(g.clipID, mix, 0);
  }
}

void EnhanceTakes::setStrength(const QString& id, double value) {
  auto it = groups.find(id);
  if (it == groups.end() || it->isWorking || it->strength == value) return;
  Group g = *it;
  g.strength = value;
  g.showingOriginal = false;
  const int choice = moved(id);
  if (value >= kCleanFrom || onDisk(mixPath(g.isolatedPath, value))) {
    put(g);
    applyChoice(g);
    QorAnalytics::capture(QStringLiteral("enhance_strength"), {{"strength", value}});
    return;
  }
  g.isWorking = true;
  g.error.reset();
  put(g);
  blendFor(id, value, choice, false);
}

QCoro::Task<std::optional<QString>> EnhanceTakes::renderBlend(Group g, double strength) {
  const QString target = mixPath(g.isolatedPath, strength);
  if (onDisk(target)) co_return std::nullopt;
  const QString folder = QFileInfo(target).absolutePath();
  try {
    guardRoom(folder, AudioExcerpt::guardBytes(g.originalDuration));
  } catch (const DiskGuard::Failure& f) {
    co_return f.message();
  }
  AudioRangeWriter::Blend blend{g.originalPath, g.originalStart, g.originalDuration, g.isolatedPath,
                                strength};
  const auto write = services_.blend;
  CancelFlag cancel;
  QFuture<AudioRangeWriter::Result> rendering = AudioExcerpt::onWorker(
      cancel, [write, blend, target, cancel] { return write(blend, target, cancel); });
  const AudioRangeWriter::Result result = co_await rendering;
  using Status = AudioRangeWriter::Result::Status;
  if (result.status == Status::written && onDisk(target)) co_return std::nullopt;
  if (result.status == Status::failed && result.unwritable) {
    try {
      guardRoom(folder, AudioExcerpt::guardBytes(g.originalDuration));
    } catch (const DiskGuard::Failure& f) {
      co_return f.message();
    }
    co_return kMixFailed;
  }
  co_return kMixUnreadable;
}

QCoro::Task<> EnhanceTakes::blendFor(QString id, double strength, int choice, bool keeping) {
  QPointer<EnhanceTakes> self(this);
  const Group snapshot = groups.value(id);
  QCoro::Task<std::optional<QString>> rendering = renderBlend(snapshot, strength);
  const std::optional<QString> failure = co_await std::move(rendering);
  if (!self) co_return;
  auto it = groups.find(id);
  if (it == groups.end()) co_return;  // discarded meanwhile: the file stays
  Group g = *it;
  g.isWorking = false;
  if (failure) g.error = failure;
  put(g);
  if (failure) {
    keepWaiting_.remove(id);
    co_return;
  }
  // Kept while this blend rendered, and nothing chosen since: commit it now
  // that it is on disk.
  if (const auto waiting = keepWaiting_.find(id); waiting != keepWaiting_.end()) {
    const bool still =
        *waiting == choices_.value(id) && g.strength == strength && !g.showingOriginal;
    keepWaiting_.erase(waiting);
    if (still) {
      commitKeep(id, mixPath(g.isolatedPath, strength));
      QorAnalytics::capture(QStringLiteral("enhance_strength"), {{"strength", strength}});
      co_return;
    }
  }
  // The user moved on (studio, A/B, keep or discard) since: the file
  // stays on disk for later, the clip keeps what it has.
  if (choices_.value(id) != choice || g.strength != strength || g.showingOriginal) {
    if (!keeping)
      QorAnalytics::capture(QStringLiteral("enhance_strength"), {{"strength", strength}});
    co_return;
  }
  if (keeping) {
    commitKeep(id, mixPath(g.isolatedPath, strength));
    co_return;
  }
  apply(g.clipID, mixPath(g.isolatedPath, strength), 0);
  QorAnalytics::capture(QStringLiteral("enhance_strength"), {{"strength", strength}});
}

void EnhanceTakes::renderStudio(const QString& id, const QString& voiceId) {
  auto it = groups.find(id);
  if (it == groups.end() || it->isRendering) return;
  if (services_.withdrawn && services_.withdrawn(voiceId)) {
    // Neither a new render nor one made before the consent went.
    Group g = *it;
    g.error = VoiceRegistry::withdrawnText();
    put(g);
    return;
  }
  if (it->studioPath) {
    setStrength(id, kStudioFrom);
    return;
  }
  Group g = *it;
  g.isRendering = true;
  g.error.reset();
  put(g);
  studioFor(id, voiceId, choices_.value(id));
}

QCoro::Task<> EnhanceTakes::studioFor(QString id, QString voiceId, int choice) {
  QPointer<EnhanceTakes> self(this);
  const QString isolated = groups.value(id).isolatedPath;
  QCoro::Task<Result<QString>> rendering = services_.restudio(isolated, voiceId, CancelFlag{});
  const Result<QString> rendered = co_await std::move(rendering);
  if (!self) co_return;
  auto it = groups.find(id);
  if (it == groups.end()) co_return;  // discarded meanwhile
  Group g = *it;
  g.isRendering = false;
  if (!rendered) {
    g.error = describe(rendered.error());
    put(g);
    co_return;
  }
  const QString studio = *rendered;
  g.studioPath = studio;
  // Applied only when the user has made no other choice since asking.
  const bool current = choices_.value(id) == choice && !g.isKept;
  if (current) {
    g.strength = kStudioFrom;
    g.showingOriginal = false;
    moved(id);
  }
  put(g);
  if (!current) co_return;
  apply(g.clipID, studio, 0);
  QorAnalytics::capture(QStringLiteral("voice_restudio_applied"));
}

void EnhanceTakes::toggleAB(const QString& id) {
  auto it = groups.find(id);
  if (it == groups.end() || it->isWorking) return;
  Group g = *it;
  g.showingOriginal = !g.showingOriginal;
  const int choice = moved(id);
  put(g);
  if (g.showingOriginal || g.strength >= kCleanFrom ||
      onDisk(mixPath(g.isolatedPath, g.strength))) {
    applyChoice(g);
    return;
  }
  // The blend of the present strength is gone from disk: render it again
  // and put it on once written, if the user is still on it.
  [](QPointer<EnhanceTakes> self, QString id, Group g, int choice) -> QCoro::Task<> {
    QCoro::Task<std::optional<QString>> rendering = self->renderBlend(g, g.strength);
    const std::optional<QString> failure = co_await std::move(rendering);
    if (!self || failure || self->choices_.value(id) != choice) co_return;
    self->apply(g.clipID, self->mixPath(g.isolatedPath, g.strength), 0);
  }(QPointer<EnhanceTakes>(this), id, g, choice);
}

// ---- keep, reopen, discard

void EnhanceTakes::keep(const QString& id) {
  auto it = groups.find(id);
  if (it == groups.end() || !store || it->showingOriginal) return;
  const Group g = *it;
  const int choice = moved(id);
  if (g.strength >= kStudioFrom && g.studioPath) {
    commitKeep(id, *g.studioPath);
  } else if (g.strength >= kCleanFrom) {
    commitKeep(id, g.isolatedPath);
  } else if (const QString mix = mixPath(g.isolatedPath, g.strength); onDisk(mix)) {
    commitKeep(id, mix);
  } else if (g.isWorking) {
    // Its blend is rendering: committed when written, unless the user
    // chooses otherwise before.
    keepWaiting_.insert(id, choice);
  } else {
    // Never commits a file that is not there: the blend is rendered first.
    Group w = g;
    w.isWorking = true;
    w.error.reset();
    put(w);
    blendFor(id, g.strength, choice, true);
  }
}

void EnhanceTakes::commitKeep(const QString& id, const QString& path) {
  auto it = groups.find(id);
  if (it == groups.end() || !store) return;
  const QUuid clipID = it->clipID;
  store->mutate([&](ProjectState& s) { setSource(s, clipID, path, 0); });
  Group g = groups.value(id);
  g.isKept = true;
  put(g);
  QorAnalytics::capture(QStringLiteral("enhance_kept"), {{"strength", g.strength}});
}

void EnhanceTakes::reopen(const QString& id) {
  auto it = groups.find(id);
  if (it == groups.end() || !it->isKept) return;
  Group g = *it;
  g.isKept = false;
  moved(id);
  put(g);
}

void EnhanceTakes::discard(const QString& id) {
  auto it = groups.find(id);
  if (it == groups.end() || !store) return;
  const Group g = *it;
  store->mutate([&](ProjectState& s) { setSource(s, g.clipID, g.originalPath, g.originalStart); });
  groups.remove(id);
  choices_.remove(id);
  keepWaiting_.remove(id);
  announceRemoved(id);
  QorAnalytics::capture(QStringLiteral("enhance_discarded"));
}
