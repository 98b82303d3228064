#include "Agent/Executor/Tools/Support/SubjectMasking.h"

#include "Agent/Account/QorAccount.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Engine/Subject/SubjectFootage.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "Engine/Subject/SubjectTracker.h"
#include "Platform/Media/FrameGrabber.h"
#include "Platform/NotificationHub.h"

#include <QStringList>

#include <atomic>
#include <cmath>
#include <memory>

namespace SubjectMasking {

namespace {

const QString kWhisper = QStringLiteral("qor.agentWhisper");

// The whole source range of a clip, whatever its speed.
double rangeEnd(const VideoClip& clip) { return clip.sourceStart + clip.sourceDuration; }

QString quoted(const QString& text) { return u'"' + text + u'"'; }

// The tracker's answer, its errors as text.
QCoro::Task<TrackOutcome> hostedTrack(QUrl url, double from, double to, QString prompt,
                                      double threshold, CancelFlag cancel) {
  SubjectTracker::Request request;
  request.url = url;
  request.from = from;
  request.to = to;
  request.prompt = prompt;
  request.threshold = threshold;
  request.cancel = cancel;
  const Result<SubjectTracker::Summary> tracked =
      co_await SubjectTracker::track(std::move(request));
  if (!tracked) {
    if (tracked.error().isCancelled())
      co_return TrackOutcome{std::nullopt, QStringLiteral("Tracking was stopped.")};
    co_return TrackOutcome{std::nullopt, tracked.error().errorDescription()};
  }
  const SubjectTracker::Summary& s = *tracked;
  co_return TrackOutcome{TrackSummary{s.prompt, s.frames, s.framesWithSubject, s.seconds}, {}};
}

std::optional<QImage> grabFrame(const QUrl& url, double seconds) {
  FrameGrabber::Options options;
  options.maxSide = 1280;
  MediaResult<FrameGrabber> opened =
      FrameGrabber::open(url.isLocalFile() ? url.toLocalFile() : url.toString(), options);
  if (!opened) return std::nullopt;
  MediaResult<FrameGrabber::Grab> grab = opened->frame(seconds);
  if (!grab || grab->image.isNull()) return std::nullopt;
  return grab->image;
}

// The tracked prebake of one clip: outlives the tool call; its only report
// is the whisper.
QCoro::Task<> trackInBackground(Services with, VideoClip clip, QString prompt) {
  const TrackOutcome outcome = co_await with.track(clip.sourceURL, clip.sourceStart, rangeEnd(clip),
                                                   prompt, 0.5, CancelFlag());
  NotificationHub& hub = NotificationHub::shared();
  if (outcome.summary) {
    if (outcome.summary->frames < 1) co_return;
    hub.post(kWhisper, quoted(prompt) + QStringLiteral(" tracked through ") + clip.name +
                           QStringLiteral(" \u2014 ") +
                           QString::number(outcome.summary->framesWithSubject) + u'/' +
                           QString::number(outcome.summary->frames) +
                           QStringLiteral(" frames have it; playback and export are "
                                          "frame-accurate now"));
    co_return;
  }
  hub.post(kWhisper, QStringLiteral("couldn't track ") + quoted(prompt) + QStringLiteral(" in ") +
                         clip.name + QStringLiteral(": ") + outcome.error);
}

}  // namespace

Services defaultServices() {
  Services s;
  s.track = &hostedTrack;
  s.signedIn = [] { return QorAccount::signedInFlag(); };
  s.hostedTracking = &SubjectTracker::hostedTrackingEnabled;
  s.frame = &grabFrame;
  s.detect = &SubjectMaskCache::detect;
  s.coverage = [](const QUrl& url, double from, double to, const SubjectMaskMode& mode,
                  std::optional<int> index) {
    return SubjectMaskCache::shared().coverage(url, from, to, mode, index);
  };
  s.prebake = [](const QUrl& url, double from, double to, const SubjectMaskMode& mode,
                 std::optional<int> index, std::function<void(double)> progress) {
    SubjectMaskCache::shared().prebake(url, from, to, mode, index,
                                       SubjectMaskCache::Priority::utility, std::move(progress));
  };
  s.writeFailure = [](const QUrl& url) { return SubjectMaskCache::shared().writeFailure(url); };
  return s;
}

bool hostedTrackingAvailable(const Services& with) {
  return with.signedIn() && with.hostedTracking();
}

SubjectMaskMode subjectMode(const Services& with, const QJsonValue& value) {
  QString s = value.isString() ? value.toString() : QStringLiteral("person");
  if (s.startsWith(QLatin1String("track:"))) s = s.mid(6);
  const QString n = SubjectMaskMode::normalize(s);
  static const QStringList foregroundWords{"foreground", "object", "objects", "thing"};
  if (foregroundWords.contains(n)) return SubjectMaskMode::foreground();
  const bool hosted = hostedTrackingAvailable(with);
  if (n.isEmpty())
    return hosted ? SubjectMaskMode::tracked(QStringLiteral("person")) : SubjectMaskMode::person();
  if (hosted) return SubjectMaskMode::tracked(n);
  return SubjectMaskCache::isPersonPrompt(n) ? SubjectMaskMode::person()
                                             : SubjectMaskMode::foreground();
}

std::optional<std::optional<SubjectMaskMode>> behindSubjectMode(const Services& with,
                                                                const QJsonValue& value) {
  const std::optional<std::optional<SubjectMaskMode>> off{std::optional<SubjectMaskMode>{}};
  const auto person = [&with] {
    return std::optional<std::optional<SubjectMaskMode>>{
        std::optional<SubjectMaskMode>{subjectMode(with, QJsonValue(QStringLiteral("person")))}};
  };
  if (value.isBool()) return value.toBool() ? person() : off;
  if (!value.isString()) return std::nullopt;
  QString t = value.toString().toLower();
  // Spaces and tabs only, as typed: other white space is the prompt's.
  qsizetype a = 0;
  qsizetype b = t.size();
  while (a < b && (t[a] == u' ' || t[a] == u'\t')) ++a;
  while (b > a && (t[b - 1] == u' ' || t[b - 1] == u'\t')) --b;
  t = t.mid(a, b - a);
  if (t.isEmpty() || t == u"none" || t == u"off" || t == u"false" || t == u"no") return off;
  if (t == u"true" || t == u"yes") return person();
  return std::optional<std::optional<SubjectMaskMode>>{
      std::optional<SubjectMaskMode>{subjectMode(with, value)}};
}

void prebakeMattes(const Services& with, const VideoClip& clip, const SubjectMaskMode& mode,
                   std::optional<int> subjectIndex, const ProjectState& project) {
  const Services& s = with;
  if (s.coverage(clip.sourceURL, clip.sourceStart, rangeEnd(clip), mode, subjectIndex) > 0.98)
    return;
  if (mode.kind == SubjectMaskMode::Kind::tracked) {
    // Footage leaves the device only while the user allows it.
    if (!hostedTrackingAvailable(s) || FileTools::uploadRefusal(clip.sourceURL, project)) return;
    (void)trackInBackground(s, clip, mode.prompt);
    return;
  }
  s.prebake(clip.sourceURL, clip.sourceStart, rangeEnd(clip), mode, subjectIndex,
            bakedReport(s, clip));
}

std::function<void(double)> bakedReport(const Services& with, const VideoClip& clip) {
  auto told = std::make_shared<std::atomic<bool>>(false);
  const QString note = QStringLiteral("subject matte for ") + clip.name +
                       QStringLiteral(" is baked \u2014 frame-accurate on playback and export");
  const QString unsaved =
      QStringLiteral("couldn't save the subject matte for ") + clip.name + QStringLiteral(": ");
  return [told, note, unsaved, url = clip.sourceURL,
          writeFailure = with.writeFailure](double fraction) {
    if (fraction < 1 || told->exchange(true)) return;
    const std::optional<QString> failure = writeFailure ? writeFailure(url) : std::nullopt;
    NotificationHub::shared().post(kWhisper, failure ? unsaved + *failure : note);
  };
}

QString matteStatus(const Services& with, const VideoClip& clip, const SubjectMaskMode& mode,
                    std::optional<int> subjectIndex) {
  const double cov =
      with.coverage(clip.sourceURL, clip.sourceStart, rangeEnd(clip), mode, subjectIndex);
  const bool tracked = mode.kind == SubjectMaskMode::Kind::tracked;
  if (cov > 0.98)
    return tracked ? QStringLiteral("subject tracked through the whole clip")
                   : QStringLiteral("matte baked for the whole clip");
  if (tracked)
    return QStringLiteral("tracking ") + quoted(mode.prompt) +
           QStringLiteral(
               " through the clip on qor's servers (about real time; the on-device "
               "person matte shows meanwhile if the subject is a person)");
  // A whole number of seconds up; the small allowance keeps 9.000000001 at 9.
  const double estimate = clip.sourceDuration * (1 - cov) * 1.5;
  const qint64 seconds = std::max<qint64>(1, qint64(std::ceil(estimate - 1e-9)));
  return QStringLiteral("matte baking in the background (~") + QString::number(seconds) +
         QStringLiteral("s; the preview tracks with the nearest frame meanwhile, export is exact)");
}

QString prepareBehind(const Services& with, const ProjectState& state, const MotionClip& motion) {
  if (!motion.behindSubject) return {};
  const QList<VideoClip> under = SubjectFootage::footageUnder(state, motion);
  if (under.isEmpty())
    return QStringLiteral(
        "no footage under this text yet \u2014 it will render in front until there is");
  for (const VideoClip& v : under)
    prebakeMattes(with, v, *motion.behindSubject, std::nullopt, state);
  return matteStatus(with, under.first(), *motion.behindSubject, std::nullopt);
}

QString prepareEffect(const Services& with, const VideoClip& clip, const EffectMask& mask,
                      const ProjectState& project) {
  const SubjectMaskMode mode = mask.resolvedSubjectMode();
  const std::optional<int> index =
      mask.subjectIndex ? std::optional<int>(int(*mask.subjectIndex)) : std::nullopt;
  prebakeMattes(with, clip, mode, index, project);
  return matteStatus(with, clip, mode, index);
}

void announceUpload(const Services& with, const QList<VideoClip>& clips, const QString& prompt) {
  // The tracker answers a range it holds mattes for without sending it.
  QStringList names;
  for (const VideoClip& c : clips)
    if (with.coverage(c.sourceURL, c.sourceStart, rangeEnd(c), SubjectMaskMode::tracked(prompt),
                      std::nullopt) <= 0.9)
      names.append(c.name);
  if (names.isEmpty()) return;
  const QString list = names.join(QStringLiteral(", "));
  NotificationHub& hub = NotificationHub::shared();
  hub.post(QStringLiteral("qor.agentProgress"), QStringLiteral("Uploading footage of ") + list +
                                                    QStringLiteral(" to track ") + quoted(prompt));
  hub.post(kWhisper, QStringLiteral("a small proxy of ") + list +
                         QStringLiteral(" (at most 540 px high) goes to qor's servers to track ") +
                         quoted(prompt) +
                         QStringLiteral("; the setting qor.subjects.hostedTracking keeps every "
                                        "matte on this device when off"));
}

QString failureText(const QString& error) {
  return error.trimmed().isEmpty() ? QStringLiteral("the tracker gave no reason") : error;
}

}  // namespace SubjectMasking
