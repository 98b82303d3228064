#pragma once
// Follows a subject named in words ("the red car") through a range of one
// source video on the hosted mask service and stores one grey matte per
// frame tick of the range in the matte store, under the tracked matte mode
// of the normalised prompt. From then on effects, subject grades and
// behind-subject titles of that mode find a matte at those ticks exactly as
// they do for on-device mattes.
//
// One call:
//   1. the prompt is normalised (SubjectMaskMode::normalize); empty → "Say
//      what to track.";
//   2. when more than 90 % of the range's ticks that have a frame already
//      hold a matte of the mode, the call answers at once and sends nothing;
//   3. with the setting "qor.subjects.hostedTracking" off, it refuses
//      (hostedOffText()): every matte stays on this computer;
//   4. calls with the same file, tick range and normalised prompt share one
//      run ("Red Car" and "red  car" make one upload); others run side by
//      side.
// A run writes a small proxy of the range (ProxyTranscode: upright, at most
// 540 px high, H.264 2.5 Mbit/s, a key picture every 30, one picture per
// tick at 30 a second, a 0600 file in the private temporary folder), asks
// the route "upload" for an upload address, PUTs the proxy there
// ("Content-Type: video/mp4"), "submit"s the job, polls "status" after
// pauses of 2, 2.5, … 5 s until "COMPLETED" (at most 540 s), fetches the
// "result" run-length texts and stores them as mattes. The proxy file is
// removed on every way out.
//
// Danger: the upload address comes from the server. It must be https (never
// file: or another scheme), and its host must be public, unless
// Options::allowPrivate accepts it (tests, for the loopback stand-in). The
// route's "error" texts are cut to 200 characters and stripped of markup
// before anyone reads them.
//
// Stopping: raising the request's cancel flag, or destroying every task that
// awaits a run, ends the run at its next step: no further request, nothing
// stored, the proxy removed, nothing left running. A run that found no
// subject stores nothing and fails with noSubjectText(), so the next call tracks
// again.
//
// The route is HostedRoutes::Service::mask (the port the application
// installs: URL, "Authorization: Bearer …", "apikey"); every reply of the
// route goes through HostedRoutes::absorb before its status is looked at.
// Every call is one Platform/HostedCall: the "result" answer within the
// picture cap, the others within the JSON cap, each call within its overall
// deadline, a body cut short refused, a refusal's body read to a small cap
// and its "error" text cleaned.
//
// Thread contract: track() runs on the main thread (its network replies and
// timers live there); the proxy is encoded on the tracker's own worker
// thread and the mattes are decoded on it too.

#include "Engine/Model/SubjectMaskMode.h"
#include "Platform/Cancel.h"
#include "Platform/Result.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class SubjectMaskCache;

namespace SubjectTracker {

inline constexpr int kProxyMaxHeight = 540;
inline constexpr qint64 kProxyBitRate = 2'500'000;
inline constexpr int kProxyKeyInterval = 30;
inline constexpr double kCoveredEnough = 0.9;
inline constexpr std::chrono::seconds kPollDeadline{540};
inline constexpr int kErrorTextLimit = 200;
// The setting that allows footage to go to the mask service (default on).
inline constexpr const char* kHostedSetting = "qor.subjects.hostedTracking";

struct Request {
  QUrl url;         // the source file
  double from = 0;  // source seconds
  double to = 0;
  QString prompt;          // as said; normalised here
  double threshold = 0.5;  // forwarded to the service unchanged
  // Raised by the caller (the tool's stop): the call ends with
  // QorError::cancelled; the run stops unless other callers still wait on it.
  CancelFlag cancel;
};

struct Summary {
  QString prompt;             // normalised
  int frames = 0;             // frames tracked (proxy pictures), or ticks when cached
  int framesWithSubject = 0;  // of those, frames whose matte holds a subject pixel
  double seconds = 0;         // wall-clock time of the run; 0 when cached
  bool cached = false;        // answered from stored mattes, nothing sent
  // Per tracked tick, in order: the tick and whether the subject shows in
  // it. Empty when cached.
  struct Tick {
    qint64 tick = 0;
    bool subject = false;
    bool operator==(const Tick&) const = default;
  };
  QList<Tick> ticks;
  // The share of the range's ticks that have a frame and a matte, 0 … 1,
  // after the call.
  double coverage = 0;
};

// The sentences of a call's failures, besides the tracker's own texts and a
// route's error text (already cleaned by cleanServiceText).
// "Nothing matching \"<prompt>\" was found in that footage."
QString noSubjectText(const QString& prompt);
// "Sign in to track subjects — tracking runs on qor's servers."
QString notSignedInText();
// The hosted-tracking setting is off.
QString hostedOffText();

// Tracks `request`. A failure is a QorError carrying the sentence for the
// user and the model: notSignedIn, cancelled when the request's cancel flag
// was raised, hostedFailed for every other (no subject, tracking off, the
// route's refusals). With a fake installed (installForTesting) the fake
// answers instead.
QCoro::Task<Result<Summary>> track(Request request);

// Whether footage may go to the mask service: the setting, default on.
bool hostedTrackingEnabled();

// ---- Pieces, for the callers and tests --------------------------------------

// The proxy size of an upright picture: at most 540 high, never enlarged,
// each side truncated and made even (1920×1080 → 960×540, 720×480 kept,
// 1080×1350 → 432×540).
QSize proxySize(QSize upright);

// The movie a run uploads: `file` (its caller removes it), its picture
// size, and the source tick each picture stands for, in picture order.
struct Proxy {
  QString file;
  QSize size;
  QList<qint64> ticks;
};
// Writes the proxy of the ticks [first, last] of `source` to `path`
// (blocking; run it on a worker). The proxy, or the failure text; an empty
// text when `cancel` stopped it.
std::variant<Proxy, QString> writeProxy(const QString& source, const QString& path, qint64 first,
                                        qint64 last, CancelFlag cancel = {});

// One frame's matte of `size` from a "result" entry: one run-length text or
// a list of them, united ("start length" pairs of pixel indices, row by row
// from the top-left corner; runs cut at the last pixel). 255 subject, 0
// elsewhere, Format_Grayscale8. Null for an entry of another JSON type.
// `subject` (when given) tells whether any pixel was set.
QImage matteFromRle(const QJsonValue& entry, QSize size, bool* subject = nullptr);

// The pause before each status call: 2 s, then 0.5 s longer each time, at
// most 5 s (index 0 is the first pause).
std::chrono::milliseconds pollPause(int index);

// A route's error text fit to show: markup removed, white space folded,
// at most 200 characters (HostedCall::cleanText).
QString cleanServiceText(const QString& text);

// The readers of the route's answers, pure (any bytes; the fuzz target's
// entries). A refused call's sentence: the answer's "error" text, cleaned,
// else "Tracking request failed (<status>)".
QString routeFailure(int status, const QByteArray& body);

// A "result" answer for a proxy of `frames` pictures of `size`: the frames
// (by index, in order) that have a matte entry and whether each shows the
// subject; or the error the run fails with (unreadable, the service's
// cleaned "error", no "rle" list). Makes no picture.
struct ResultReading {
  QString error;
  QJsonArray rle;
  QList<qsizetype> frames;
  QList<bool> subject;  // by position in `frames`
  int withSubject = 0;
};
ResultReading readResult(const QByteArray& body, qsizetype frames, QSize size);

// "qor-" + 8 upper-case hex digits + ".mp4".
QString uploadFileName();

// ---- Testing ------------------------------------------------------------------

struct Options {
  // Monotonic clock of the polling deadline; empty: the steady clock.
  std::function<std::chrono::milliseconds()> now;
  // The pause between status calls; ends after `ms`, or with CancelledError
  // as soon as `cancel` is raised. Empty: a timer of the main thread.
  std::function<QCoro::Task<>(std::chrono::milliseconds ms, CancelFlag cancel)> sleep;
  // Upload addresses that may be plain http or reach a loopback or private
  // host (tests: the stand-in). Empty: none.
  std::function<bool(const QUrl&)> allowPrivate;
  // The cache that receives the mattes; null: SubjectMaskCache::shared().
  SubjectMaskCache* cache = nullptr;
  // Where proxies are written; empty: AppPaths::privateTemporaryFolder().
  QString proxyFolder;
  // Progress lines; empty: posted as "qor.agentProgress".
  std::function<void(const QString&)> progress;
};
// Replaces the options (an empty Options restores the real ones).
void setOptions(Options options);

// A fake tracker that answers track() instead of the service (tools'
// tests); an empty function removes it.
using Fake = std::function<QCoro::Task<Result<Summary>>(Request)>;
void installForTesting(Fake fake);

// Runs in flight (all keys), for tests that check nothing goes on.
int runningCount();

}  // namespace SubjectTracker
