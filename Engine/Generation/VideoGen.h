#pragma once
// The client of the hosted video service: a scene from words, a still
// brought to life, or a bridge between the two sides of a cut. Each render
// is a job on the service: submitted, polled every 10 s for at most 720 s,
// then downloaded whole into the videos folder ("qor-video/video" in the
// data folder).
//
// The folder is the cache: a result's name is its request key, so the same
// request answers from disk at once, with no route and no sign-in. While a
// job runs, a ".request" file beside the future result holds its request
// id; a call that failed, timed out, was cancelled, or died with its
// process is resumed by the next identical call instead of paying twice.
// A resumed id the service no longer knows is submitted anew once per call,
// against the same deadline. Identical calls running at once share one job.
//
// Transport: the route comes from the hosted-routes port (Service::video),
// built anew before every request; nobody signed in is
// QorError::notSignedIn (notConfiguredText()), the ".request" file stays. Submission replies
// go to the port's absorb; status and download replies do not. Every
// operation takes a CancelFlag and stops at the next wait or request (an
// open request is aborted): QorError::cancelled, the ".request" file kept.
// Every other failure is a QorError::hostedFailed carrying its sentence.
//
// The aspect is an argument of every call, never process-wide state, and a
// key part: takes of a vertical project come out vertical.
//
// Every request is one Platform/HostedCall: JSON answers within its JSON
// cap, the download within its video cap, each with an overall deadline
// (the download's 30 minutes), a body cut short refused, a refusal's body
// read to a small cap; service texts are cleaned (no markup, at most 200
// characters) before they become a failure's sentence.
//
// A downloaded body is streamed to "<result>.part" beside the result as it
// arrives, probed as a movie once whole and only then renamed to the
// result: a page of HTML is never kept under the key, and a failed or cut
// download leaves no ".part".
//
// Main thread: every operation runs and resumes on it; file work goes to the
// thread pool.

#include "Engine/Model/CanvasRatio.h"
#include "Platform/Cancel.h"
#include "Platform/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace VideoGen {

// ---- Failures' sentences -----------------------------------------------------

QString notConfiguredText();   // "Video generation isn't set up yet. Sign in."
QString timedOutText();        // "The video render took too long — try again."
QString downloadFailedText();  // "Downloading the generated video failed."
QString notAVideoText();       // a downloaded body that does not probe as a movie

// ---- Requests ---------------------------------------------------------------

// The frame shape sent for a canvas: "16:9" for wide and classic, "9:16"
// vertical, "1:1" square.
QString aspectOf(CanvasRatio ratio);

// A scene from words ("scene") or a still brought to life ("animate").
struct SceneRequest {
  QString mode = QStringLiteral("scene");
  QString prompt;
  int durationSec = 5;                  // sent unchanged
  bool audio = false;                   // native sound wanted
  std::optional<QByteArray> imageJPEG;  // the still of "animate"
  int variant = 0;                      // another take of the same request: a key part, never sent
  QString aspect = QStringLiteral("16:9");
};

// A bridge from the last frame before a cut to the first frame after it.
struct TransitionRequest {
  QByteArray startJPEG;
  QByteArray endJPEG;
  QString prompt;
  int durationSec = 5;  // 10 gives 10 s, anything else 5 s
  int variant = 0;
  QString model = QStringLiteral("default");  // the quality tier: "default" or "cinematic"
  QString aspect = QStringLiteral("16:9");
};

// 10 for 10, else 5.
int transitionSeconds(int asked);

// The key parts, in order: "genv", mode, prompt, duration, "true"/"false",
// variant, the still's fingerprint or "none", aspect; for a transition
// "vid", model, prompt, 5 or 10, variant, the two frames' fingerprints,
// aspect.
QStringList keyParts(const SceneRequest& request);
QStringList keyParts(const TransitionRequest& request);

// The request key: the first 16 lowercase hex digits of the SHA-256 of the
// parts joined by "|" (UTF-8).
QString hash(const QStringList& parts);
// The first 12 lowercase hex digits of the SHA-256 of the JPEG's bytes.
QString fingerprint(const QByteArray& jpeg);
// "data:image/jpeg;base64," and the bytes in standard base64.
QString frameDataURL(const QByteArray& jpeg);

// ---- Files ------------------------------------------------------------------

// The videos folder, created (with its parents) when missing. Its first use
// in a process removes the "<result>.part" files that downloads of stopped
// processes left there (FileSystem::removeLeftoversOnce; those changed
// since this process started are kept).
QString videosDirectory();
// "gen-scene-" / "gen-vid-" + key + ".mp4", and the ".request" beside it.
QString resultPath(const SceneRequest& request);
QString resultPath(const TransitionRequest& request);
QString pendingPath(const QString& resultPath);

// ---- Answers ----------------------------------------------------------------

// The readers of the service's JSON answers, pure (any bytes; the fuzz
// target's entries). A submission's answer: the request id ("requestId",
// else "id") of a 2xx answer, else the failure's sentence (the service's
// "error", "detail.message" or "detail[0].msg", cleaned; else "Video submit
// failed (<status>)"). Exactly one of the two is set.
struct SubmitAnswer {
  QString requestId;
  QString failure;
};
SubmitAnswer readSubmitAnswer(int status, const QByteArray& body);

// A status answer: failed (its "error", cleaned, in `failure`), completed,
// pending (IN_QUEUE, IN_PROGRESS, or no object), or unknown.
enum class PollState { completed, pending, unknown, failed };
struct PollAnswer {
  PollState state = PollState::pending;
  QString failure;
};
PollAnswer readPollAnswer(const QByteArray& body);

// ---- Generation -------------------------------------------------------------

struct GeneratedVideo {
  QString path;         // the MP4 in the videos folder
  int durationSec = 0;  // as submitted (5 or 10 for a transition)
  bool cached = false;  // answered from the folder, no request made
};

inline constexpr std::chrono::seconds kPollEvery{10};
inline constexpr std::chrono::seconds kGiveUpAfter{720};

QCoro::Task<Result<GeneratedVideo>> generateVideo(SceneRequest request, CancelFlag cancel = {});
QCoro::Task<Result<GeneratedVideo>> generateTransition(TransitionRequest request,
                                                       CancelFlag cancel = {});

// ---- Time -------------------------------------------------------------------

// The clock the deadline reads and the wait between polls. Tests install
// their own so 720 s pass at once; an empty member is the real one.
struct Timing {
  std::function<std::chrono::milliseconds()> now;  // any fixed origin
  // Ends after `ms`, or with CancelledError as soon as `cancel` is raised.
  std::function<QCoro::Task<>(std::chrono::milliseconds ms, CancelFlag cancel)> sleep;
};
void setTiming(Timing timing);

}  // namespace VideoGen
