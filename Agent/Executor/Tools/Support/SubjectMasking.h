#pragma once
// The matte preparation the text, effect and subject tools share, and the
// record of what they use of the tracker, the account and the matte cache.
// The subject tools themselves ("detect_subjects", "track_subject",
// "grade_subject") are the picture family's (Picture/SubjectTools.h).
//
// Matte preparation: `subjectMode` and `behindSubjectMode` read tool
// arguments into matte modes; `prebakeMattes` starts the work that makes a
// clip's mattes and returns at once; `matteStatus` says in one line how far
// that work is. Background work reports through "qor.agentWhisper".
//
// Footage leaves the device only for a named subject while the user is
// signed in and the setting "qor.subjects.hostedTracking" (default on) is
// on; with it off every subject word maps to an on-device matte and
// "track_subject" refuses. Each upload is announced in the chat.
//
// Clip ids are read as UUIDs in either letter case ("all" where a tool
// takes it). Every write goes through EditTools::Edit: nothing is written
// once the call was abandoned, and a stopped call stops its tracking runs.
//
// Main thread only (the bake's progress arrives on a worker and posts its
// note from there, which the notification hub delivers on the main thread).

#include "Engine/Model/EffectMask.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Model/SubjectMaskMode.h"
#include "Platform/Cancel.h"
#include "Platform/Vision/SubjectSegmenter.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace SubjectMasking {

// What one tracking run reports: the normalised prompt, the frames tracked
// and those with subject pixels, the run's wall-clock seconds.
struct TrackSummary {
  QString prompt;
  int frames = 0;
  int framesWithSubject = 0;
  double seconds = 0;
  bool operator==(const TrackSummary&) const = default;
};
// A summary, or the error text written for the model.
struct TrackOutcome {
  std::optional<TrackSummary> summary;
  QString error;
};

// What the tools use of the tracker, the account, the settings, the media
// layer and the matte cache. A call's record travels in its ToolServices
// (ToolServices::subjects); the functions below read the one they are
// handed, and a test replaces single members of its own.
struct Services {
  // Tracks `prompt` through the source range [from, to] of `url` and stores
  // its mattes; a raised `cancel` ends the run with nothing stored.
  std::function<QCoro::Task<TrackOutcome>(QUrl url, double from, double to, QString prompt,
                                          double threshold, CancelFlag cancel)>
      track;
  std::function<bool()> signedIn;        // QorAccount::signedInFlag
  std::function<bool()> hostedTracking;  // the setting, default on
  // The upright picture at source second `seconds`, at most 1280 pixels on
  // its longer side; none when nothing decodes there. Blocking; called on
  // a worker thread.
  std::function<std::optional<QImage>(const QUrl& url, double seconds)> frame;
  // The people, faces and objects of an upright picture; worker thread.
  std::function<SubjectSegmenter::Detection(const QImage& upright)> detect;
  // SubjectMaskCache::shared(): the fraction of a source range's ticks with
  // a matte, and a background bake at utility priority.
  std::function<double(const QUrl& url, double from, double to, const SubjectMaskMode& mode,
                       std::optional<int> subjectIndex)>
      coverage;
  std::function<void(const QUrl& url, double from, double to, const SubjectMaskMode& mode,
                     std::optional<int> subjectIndex, std::function<void(double)> progress)>
      prebake;
  // SubjectMaskCache::shared().writeFailure: why the file's last matte
  // could not be saved, in words; nullopt when it was.
  std::function<std::optional<QString>(const QUrl& url)> writeFailure;
};
Services defaultServices();

// ---- matte preparation ----

// A subject argument read as a matte mode: text (a leading "track:" is
// dropped) normalised; the foreground words ("foreground", "object",
// "objects", "thing") give foreground; with hosted tracking available
// (signed in, setting on) any other words, or none, are tracked ("person"
// for none); without it a person prompt gives person, other words
// foreground. A value that is not text counts as "person".
SubjectMaskMode subjectMode(const Services& with, const QJsonValue& value);
// Whether hosted tracking may run: signed in and the setting on.
bool hostedTrackingAvailable(const Services& with);
// A behind-subject argument: nullopt when not given (absent, or neither
// true/false nor text), an empty mode for off (false; blank, "none",
// "off", "false", "no" in any case, trimmed), else the mode (true, "true",
// "yes": the mode of "person"; other text: `subjectMode` of it untrimmed).
std::optional<std::optional<SubjectMaskMode>> behindSubjectMode(const Services& with,
                                                                const QJsonValue& value);
// Starts the work that makes `clip`'s mattes over its source range and
// returns at once: nothing above 98 % coverage; a tracked mode tracks in
// the background (when hosted tracking is available and the clip's file
// passes the upload rule of FileTools under `project`) and whispers the
// outcome; an on-device mode bakes at utility priority and whispers when
// baked.
void prebakeMattes(const Services& with, const VideoClip& clip, const SubjectMaskMode& mode,
                   std::optional<int> subjectIndex, const ProjectState& project);
// The progress handler of an on-device bake of `clip`'s mattes: whispers
// "subject matte for <clip name> is baked — …" once, when it reaches 1, or
// "couldn't save the subject matte for <clip name>: <why>" when its mattes
// could not be written (a full disk).
std::function<void(double)> bakedReport(const Services& with, const VideoClip& clip);
// One line on how far `clip`'s mattes are: baked or tracked through the
// whole clip above 98 %; a tracked mode "tracking … on qor's servers"; an
// on-device mode an estimate of the seconds left (1.5 s per source second
// missing, rounded up, at least 1).
QString matteStatus(const Services& with, const VideoClip& clip, const SubjectMaskMode& mode,
                    std::optional<int> subjectIndex);

// The text tools' step for a motion clip behind a subject: prebakes the
// footage under it (SubjectFootage::footageUnder) with its mode and
// returns the first clip's `matteStatus`, or the note that no footage is
// under the text yet.
QString prepareBehind(const Services& with, const ProjectState& state, const MotionClip& motion);
// "add_clip_effect"'s step for a stage with a subject mask on `clip`:
// prebakes its matte and returns its status.
QString prepareEffect(const Services& with, const VideoClip& clip, const EffectMask& mask,
                      const ProjectState& project);

// ---- shared by the tool bodies ----
// The chat line and the whisper that say footage of `clips` goes to qor's
// servers to track `prompt` (a small proxy of each); clips whose range
// already holds that matte (above 90 %) are not sent and not named.
void announceUpload(const Services& with, const QList<VideoClip>& clips, const QString& prompt);
// A tracking error as the model reads it: never empty.
QString failureText(const QString& error);

}  // namespace SubjectMasking
