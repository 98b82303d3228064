// "detect_subjects" and "track_subject": read-only subject tools.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Picture/SubjectTools.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Executor/Tools/Support/SubjectMasking.h"
#include "Agent/Executor/ToolServices.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/NotificationHub.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace SubjectMasking {

namespace {

ToolResult failed(const QString& text) { return ToolResult::fromJson(ToolOutput::error(text)); }

const QString kNoClip = QStringLiteral("No footage clip with that id");

// The footage clip `input["clipId"]` names, read as a UUID in either case.
std::optional<VideoClip> footageClip(const ToolContext& context, const QJsonObject& input) {
  if (input.isEmpty()) return std::nullopt;
  const std::optional<QUuid> id = ToolInput::id(input, QStringLiteral("clipId"));
  if (!id) return std::nullopt;
  for (const VideoClip& c : context.store->state().clips)
    if (c.id == *id) return c;
  return std::nullopt;
}

QJsonObject row(const SubjectSegmenter::Subject& s) {
  QJsonObject o{{"x", ToolOutput::r3(s.x)},
                {"y", ToolOutput::r3(s.y)},
                {"width", ToolOutput::r3(s.width)},
                {"height", ToolOutput::r3(s.height)},
                {"areaPct", qint64(std::round(s.area * 100))}};
  if (s.index) o.insert("index", *s.index);
  if (s.kind == u"face") {
    o.insert("top", ToolOutput::r3(s.y - s.height / 2));
    o.insert("bottom", ToolOutput::r3(s.y + s.height / 2));
  }
  return o;
}

QJsonArray rows(const QList<SubjectSegmenter::Subject>& list) {
  QJsonArray a;
  for (const SubjectSegmenter::Subject& s : list) a.append(row(s));
  return a;
}

QString f2(double v) { return QString::number(v, 'f', 2); }

QString advice(const SubjectSegmenter::Detection& d) {
  if (!d.people.isEmpty()) {
    const qsizetype n = d.people.size();
    QStringList sentences{QString::number(n) + (n == 1 ? QStringLiteral(" person") : " people") +
                          QStringLiteral(" in frame \u2014 subject mode 'person' will matte ") +
                          (n == 1 ? QStringLiteral("them") : QStringLiteral("all of them")) +
                          QStringLiteral(" with clean hair and shoulder edges and follow them "
                                         "frame by frame.")};
    if (!d.faces.isEmpty()) {
      const SubjectSegmenter::Subject& f = d.faces.first();
      sentences.append(QStringLiteral("Face centred at x ") + f2(f.x) + QStringLiteral(", y ") +
                       f2(f.y) + QStringLiteral(" (top ") + f2(f.y - f.height / 2) +
                       QStringLiteral("). Text behind the head reads best level with the face "
                                      "(y \u2248 ") +
                       f2(f.y) +
                       QStringLiteral(") and large enough to show past the head on the ") +
                       (f.x < 0.5 ? QStringLiteral("right") : QStringLiteral("left")) +
                       QStringLiteral(" \u2014 or centred and bigger than the head so it peeks "
                                      "out both sides."));
    }
    return sentences.join(u' ');
  }
  if (!d.objects.isEmpty())
    return QStringLiteral("No people; ") + QString::number(d.objects.size()) +
           QStringLiteral(
               " foreground object(s). Use subject mode 'foreground' (subjectIndex "
               "picks one).");
  return QStringLiteral(
      "Nothing segmentable in this frame \u2014 a subject mask here would apply to the whole "
      "frame.");
}

}  // namespace

QCoro::Task<ToolResult> detectSubjects(ToolContext context, QJsonObject input) {
  const std::optional<VideoClip> found = footageClip(context, input);
  if (!found) co_return failed(kNoClip);
  const VideoClip clip = *found;
  const double start = clip.timelineStart;
  const double end = clip.timelineEnd();
  double t = 0;
  if (const auto at = ToolInput::number(input, QStringLiteral("atSeconds"))) {
    t = std::min(std::max(*at, start), end - 0.01);
  } else {
    const std::optional<double> p =
        context.playback ? std::optional(context.playback->playheadOnGrid()) : std::nullopt;
    t = p && start <= *p && *p < end ? *p : start + clip.effectiveDuration() * 0.5;
  }
  const double source = clip.sourceTime(t);

  const Services s = ToolServices::of(context).subjects;
  struct Read {
    bool decoded = false;
    SubjectSegmenter::Detection found;
  };
  const QUrl url = clip.sourceURL;
  const Read read = co_await Workers::movieReads().run([s, url, source] {
    Read r;
    const std::optional<QImage> frame = s.frame(url, source);
    if (!frame) return r;
    r.decoded = true;
    r.found = s.detect(*frame);
    return r;
  });
  if (!read.decoded) co_return failed(QStringLiteral("Could not read a frame from ") + clip.name);
  co_return ToolResult::fromJson(QJsonObject{
      {"atSeconds", ToolOutput::r3(t)},
      {"people", rows(read.found.people)},
      {"faces", rows(read.found.faces)},
      {"objects", rows(read.found.objects)},
      {"advice", advice(read.found)},
      {"coordinates", "Fractions of the frame, y down (0 = top), like text x/y."},
  });
}

QCoro::Task<ToolResult> trackSubject(ToolContext context, QJsonObject input) {
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const std::optional<VideoClip> found = footageClip(context, input);
  if (!found) co_return failed(kNoClip);
  const VideoClip clip = *found;
  const QString prompt = SubjectMaskMode::normalize(
      ToolInput::text(input, QStringLiteral("subject")).value_or(QString()));
  if (prompt.isEmpty())
    co_return failed(QStringLiteral("subject required \u2014 say what to track"));
  // The footage goes to the tracking service.
  if (context.store)
    if (const auto refused = FileTools::uploadRefusal(clip.sourceURL, context.store->state()))
      co_return ToolResult::fromJson(FileTools::refusalResult(*refused));
  const Services s = ToolServices::of(context).subjects;
  if (!s.signedIn())
    co_return failed(QStringLiteral(
        "Tracking runs on qor's servers \u2014 the user needs to be signed in. The on-device "
        "'person' matte still works via grade_subject."));
  if (!s.hostedTracking())
    co_return failed(QStringLiteral(
        "Hosted tracking is switched off in the settings (qor.subjects.hostedTracking), so "
        "mattes stay on this device and no footage is uploaded. Use grade_subject with subject "
        "'person' or 'foreground' for an on-device matte."));
  const double threshold =
      std::clamp(ToolInput::number(input, QStringLiteral("threshold")).value_or(0.5), 0.1, 0.9);

  announceUpload(s, {clip}, prompt);
  const TrackOutcome outcome =
      co_await s.track(clip.sourceURL, clip.sourceStart, clip.sourceStart + clip.sourceDuration,
                       prompt, threshold, cancel);
  if (!outcome.summary) co_return failed(failureText(outcome.error));
  const TrackSummary& sum = *outcome.summary;
  const qint64 pct = sum.frames < 1 ? 0 : qRound64(100.0 * sum.framesWithSubject / sum.frames);
  QJsonObject result{{"ok", true},           {"subject", QStringLiteral("track:") + prompt},
                     {"frames", sum.frames}, {"framesWithSubject", sum.framesWithSubject},
                     {"coveragePct", pct},   {"seconds", ToolOutput::r3(sum.seconds)}};
  if (sum.frames < 1 || double(sum.framesWithSubject) / sum.frames < 0.3)
    result.insert("note", QStringLiteral("The subject is only in ") + QString::number(pct) +
                              QStringLiteral("% of frames \u2014 fine if it enters/leaves; if it "
                                             "should be there throughout, retry with threshold "
                                             "0.3 or different words."));
  result.insert("next", QStringLiteral("Pass subject '") + prompt +
                            QStringLiteral("' to grade_subject / add_clip_effect (subjectMode) / "
                                           "add_text (behindSubject) \u2014 the matte is cached."));
  co_return ToolResult::fromJson(result);
}

}  // namespace SubjectMasking
