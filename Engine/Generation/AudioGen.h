#pragma once
// The client of the hosted sound service ("the sound studio"): every music
// bed, sound effect, spoken line, isolation, re-voicing and voice clone is
// one POST to the audio route, and every sound that comes back is kept in
// the sounds folder under a key of its request, so an identical request is
// answered from disk without asking again.
//
// Transport, shared by every operation:
// - the route comes from the hosted-routes port (Service::audio); nobody
//   signed in gives QorError::notSignedIn (notConfiguredText()) before
//   anything is sent;
// - JSON bodies carry the action in "action"; multipart bodies are built by
//   hand: the action part, the text parts in the given order, the file part
//   ("audio/mp4"), the closing line, around a "qor-" + UUID boundary;
// - one Platform/HostedCall: 300 s without a byte or 10 minutes in all end
//   the request, a reply past HostedCall's sound cap or cut short is
//   refused, a refusal's body is read to HostedCall's small cap only; the
//   caller's CancelFlag is watched while the reply is open and aborts it
//   when raised (QorError::cancelled); a reply may be handed to the port's absorb
//   (the run token it carries) when the operation asks for it;
// - a 200 answer counts as audio only when it is longer than 1000 bytes and
//   its first samples decode (as at import), so neither a page of HTML nor
//   random bytes typed audio/* is kept as a sound;
// - the service's error text is cleaned (HostedCall::cleanText: no markup,
//   at most 200 characters) before it becomes a failure's sentence.
//
// Failures: the operations (music, effects, speech, isolation, re-voicing,
// cloning) answer a Result whose QorError carries the user's sentence:
// generationFailed for the studio's failures and refusals, notSignedIn,
// cancelled, diskFull or diskNotWritable. The pieces below them (request,
// share, writeSound, …) throw those QorErrors (a DiskGuard::Failure for
// the disk) and CancelledError, for the operations to answer.
//
// Files: "qor-video/sounds" in the data folder; a file's name is its kind's
// prefix, the 32-hex-digit request key and ".mp3". Generated kinds get a
// compact JSON sidecar beside them, keys in a fixed order. Bytes are written
// atomically off the main thread; identical requests in flight share one
// request.
//
// Main thread: every operation runs on it and resumes there; file reads,
// hashing and writes go to the thread pool.

#include "Engine/Generation/CompositionPlan.h"
#include "Engine/Project/DiskGuard.h"
#include "Engine/Sound/BeatGrid.h"
#include "Platform/Cancel.h"
#include "Platform/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace AudioGen {

// ---- Failures' sentences -----------------------------------------------------

// The sentence of a call made while nobody is signed in.
QString notConfiguredText();

// ---- Transport --------------------------------------------------------------

struct Reply {
  int status = 0;
  QByteArray contentType;  // the "Content-Type" header, empty when missing
  QByteArray body;
};

// Whether the reply goes to the hosted-routes port's absorb (the run token).
enum class Absorb { no, yes };

using Fields = QList<std::pair<QString, QString>>;  // sent in this order

// The one place bytes leave the machine: POST `body` to `url` with `headers`
// (a later value of a name replaces an earlier one), then `contentType` when
// given. No HTTP reply at all, a limit passed or a cut body: throws
// QorError::generationFailed with HostedCall's sentence. A raised `cancel`
// aborts the request: CancelledError.
QCoro::Task<Reply> request(QUrl url, QMap<QString, QString> headers, QString contentType,
                           QByteArray body, CancelFlag cancel, Absorb absorb = Absorb::no);

// `body` with "action" set to `action`, compact JSON, to the audio route.
QCoro::Task<Reply> jsonCall(QString action, QJsonObject body, CancelFlag cancel,
                            Absorb absorb = Absorb::no);

// The multipart form of `action`, `fields` and the file, to the audio route.
QCoro::Task<Reply> multipartCall(QString action, Fields fields, QString fileName, QByteArray file,
                                 CancelFlag cancel, Absorb absorb = Absorb::no);

// multipartCall with the file at `path` read on the thread pool straight into
// the form; a file that cannot be read throws generationFailed "The audio
// could not be read: <why>".
QCoro::Task<Reply> multipartFileCall(QString action, Fields fields, QString path, CancelFlag cancel,
                                     Absorb absorb = Absorb::no);

// "qor-" and a fresh upper-case UUID: 40 characters.
QString newBoundary();

// The multipart body as it goes on the wire. Names and the file name are
// quoted: CR and LF dropped, a double quote written "%22".
QByteArray multipartBody(const QString& boundary, const QString& action, const Fields& fields,
                         const QString& fileName, const QByteArray& file);

// Success when `reply` is a sound; otherwise generationFailed: a short body
// "Audio generation returned an empty file", bytes whose first samples do
// not decode "…something that is not audio", the service's "error" text
// (cleaned), or "Audio generation failed (<status>)". Pure reader of the
// reply (the fuzz target's entry); blocking for the decode.
Result<void> validateAudio(const Reply& reply);
// validateAudio on the thread pool, awaited; throws its failure.
QCoro::Task<> judgeAudio(Reply reply);

// The bytes preflight asks room for: whole seconds of max(seconds, 1) at
// 16,000 bytes a second.
qint64 preflightBytes(double seconds);

// Throws DiskGuard::Failure when the sounds folder cannot take `seconds` of
// audio (plus the guard's margin).
void preflight(double seconds, const DiskGuard::Probe& probe = {});
// The same check for a number of bytes. Checks run one at a time.
void preflightRoom(qint64 bytes, const DiskGuard::Probe& probe = {});

// ---- Files ------------------------------------------------------------------

enum class Kind { music, sfx, voiceover };

QString kindText(Kind kind);  // "music", "sfx", "voiceover"
std::optional<Kind> kindFrom(const QString& text);

// The sounds folder, created (with its parents) when missing; a failure to
// create it is left to the later write to report.
QString soundsDirectory();

// The request key: SHA-256 of the parts joined by "|", first 16 bytes as 32
// lowercase hex digits.
QString hash(const QStringList& parts);

// "<prefix>: " and the first four words of `text` split at spaces.
QString shortName(const QString& text, const QString& prefix);

// The sounds folder's file `prefix` + key + ".mp3".
QString soundPath(const QString& prefix, const QString& key);

struct Sidecar {
  QString prompt;
  Kind kind = Kind::music;
  std::optional<double> lengthSec;
  QDateTime createdAt;  // written in UTC with whole seconds and "Z"
  std::optional<BeatGrid::Analysis> beat;
  std::optional<CompositionPlan> plan;
};

// The sidecar of an audio file: its path with "mp3" replaced by "json".
QString sidecarPath(const QString& audioPath);
// Compact JSON, keys in the order prompt, kind, lengthSec, createdAt, beat,
// plan; absent values left out.
QByteArray encodeSidecar(const Sidecar& sidecar);
// Nothing when "prompt", "kind" or "createdAt" is missing or unreadable.
std::optional<Sidecar> decodeSidecar(const QByteArray& bytes);

// What a generation operation returns.
struct GeneratedAudio {
  QString path;
  QString name;
  Kind kind = Kind::music;
  std::optional<BeatGrid::Analysis> beat;
  bool cached = false;
  QString prompt;
  std::optional<double> lengthSec;
};

// Whether `path` is a file (looked at off the main thread).
QCoro::Task<bool> exists(QString path);

// Writes `bytes` to `path` atomically off the main thread. A failure is the
// disk guard's reading of it (DiskGuard::Failure) or generationFailed with
// the write's text.
QCoro::Task<> writeSound(QString path, QByteArray bytes);

// Runs `work` for `path` unless a caller is already running it for the same
// path: then waits for that one and answers its result (or its failure). A
// caller's cancel ends only its own wait; a caller whose shared work was
// cancelled by its owner runs the work again itself. `work` looks at the
// cache itself, so a caller that comes while the file is being looked for
// or made joins.
QCoro::Task<GeneratedAudio> share(QString path, std::function<QCoro::Task<GeneratedAudio>()> work,
                                  CancelFlag cancel);

// share() for a bare file: answers true when `path` was there already;
// otherwise runs `make` (which asks the service and returns the judged audio
// bytes), writes them with writeSound and answers false.
QCoro::Task<bool> fill(QString path, std::function<QCoro::Task<QByteArray>()> make,
                       CancelFlag cancel);

// ---- Music and sound effects ------------------------------------------------

struct MusicRequest {
  QString prompt;
  double lengthSec = 30;  // clamped to 10...300 s
  bool instrumental = true;
  QList<MusicSection> sections;  // empty: no structure
  int variant = 0;               // another take of the same request
  QString takeGroup;             // the take group the piece belongs to; may be empty
};

struct SfxRequest {
  QString text;
  std::optional<double> durationSec;  // clamped to 0.5...30 s; none: the service chooses
  bool loop = false;
  double influence = 0.3;  // clamped to 0...1
};

// printf's fixed-point text of `value` ("%.1f", "%.2f": the exact binary
// value rounded) with a full stop whatever the locale; the form of the
// numbers in request keys.
QString fixedPoint(double value, int decimals);

// The pieces of a music request, for callers and tests.
double musicLength(double lengthSec);
// The built plan (with the instrumental styles) when sections were given.
std::optional<CompositionPlan> musicPlan(const MusicRequest& request);
// The prompt as sent: with sections, ". Structure: " and one clause a section.
QString effectivePrompt(const QString& prompt, const QList<MusicSection>& sections);
QStringList musicKeyParts(const MusicRequest& request);
QJsonObject musicBody(const MusicRequest& request);
QStringList sfxKeyParts(const SfxRequest& request);
QJsonObject sfxBody(const SfxRequest& request);

// A music bed: from the sounds folder when made before (no request, no
// progress line, no analytics), else composed by the sound studio, its beat
// grid measured, its sidecar written. The reply's run token is absorbed. A
// failed write of a take group's piece is reported ("report_failed") before
// it is answered.
QCoro::Task<Result<GeneratedAudio>> generateMusic(MusicRequest request, CancelFlag cancel);

// A sound effect, cached the same way; its reply is not absorbed.
QCoro::Task<Result<GeneratedAudio>> generateSFX(SfxRequest request, CancelFlag cancel);

// Tells the sound studio that a take group's generation failed with `cause`
// ("disk_full", "disk_not_writable", "write_failed", "unreadable_file").
// Sends nothing for an empty group or signed out; never fails.
QCoro::Task<> reportFailedTake(QString group, QString cause);

// ---- Isolation, re-voicing, cloning -----------------------------------------

// Uploads stay under this many bytes.
inline constexpr qint64 kLargestUpload = 50'000'000;

// The recording at `path` with everything but the voice removed: "iso-" in
// the sounds folder, keyed by the input's path, size and modification time,
// so an unchanged recording is uploaded once (a cached result is answered
// even for an input now over the limit). A missing input fails with its read
// error; an empty one or one of 50 MB or more with the size message.
QCoro::Task<Result<QString>> isolate(QString path, CancelFlag cancel);

// The recording spoken again in the cloned voice `voiceId` ("studio-", keyed
// as isolate() and by the voice).
QCoro::Task<Result<QString>> restudio(QString path, QString voiceId, CancelFlag cancel);

// A cloned voice from the sample, or the sample added to `existingVoiceId`;
// answers the voice id. Writes nothing.
QCoro::Task<Result<QString>> cloneVoice(QString name, QString samplePath,
                                        std::optional<QString> existingVoiceId, CancelFlag cancel);

// ---- Speech -----------------------------------------------------------------

struct SpeechOptions {
  QString model = QStringLiteral("eleven_multilingual_v2");
  std::optional<double> speed;          // sent rounded to two decimals, as the key holds it
  std::optional<double> stability;      // the same
  std::optional<double> style;          // the same
  std::optional<QString> previousText;  // the words before the line, sent whole
  std::optional<QString> nextText;      // the words after it
  std::optional<qint64> seed;
  int variant = 0;  // another take: a key part only, never sent
};

// The key parts: "tts", text, voice, model, speed/stability/style as "%.2f"
// or "-", the SHA-256 digest of each context text ("0" when absent), the
// seed or "-", the variant. The same in every run.
QStringList speechKeyParts(const QString& text, const QString& voiceId, const SpeechOptions& o);
QJsonObject speechBody(const QString& text, const QString& voiceId, const SpeechOptions& o);

// A spoken line ("gen-vo-"), served from the sounds folder when made before
// (no disk check, request or analytics); its reply is not absorbed.
QCoro::Task<Result<GeneratedAudio>> speak(QString text, QString voiceId, SpeechOptions options,
                                          CancelFlag cancel);

}  // namespace AudioGen
