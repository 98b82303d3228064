#pragma once
// The client of the hosted sound service ("the sound studio"): every music
// bed, sound effect, spoken line, isolation, re-voicing and voice clone is
// one POST to the audio route, and every sound that comes back is kept in
// the sounds folder under a key of its request, so an identical request is
// answered from disk without asking again.
//
// Transport, shared by every operation:
// - the route comes from the hosted-routes port (Service::audio); nobody
//   signed in gives AudioError::notConfigured before anything is sent;
// - JSON bodies carry the action in "action"; multipart bodies are built by
//   hand: the action part, the text parts in the given order, the file part
//   ("audio/mp4"), the closing line, around a "qor-" + UUID boundary;
// - the main thread's network access manager, 300 s time-out; the caller's
//   CancelFlag is watched while the reply is open and aborts it when raised
//   (CancelledError); a reply may be handed to the port's absorb (the run
//   token it carries) when the operation asks for it;
// - a 200 answer counts as audio only when it is longer than 1000 bytes and
//   its type is audio/* or its bytes probe as a sound file, so a page of HTML
//   is never kept as a sound.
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

// ---- Errors -----------------------------------------------------------------

class AudioError : public std::exception {
 public:
  enum class Kind { failed, notConfigured };

  static AudioError failed(QString message);
  static AudioError notConfigured();

  Kind kind() const { return kind_; }
  const QString& description() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  AudioError(Kind kind, QString message);
  Kind kind_;
  QString message_;
  QByteArray utf8_;
};

// The text of AudioError::notConfigured.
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
// given. No HTTP reply at all: AudioError "No response from the sound
// studio". A raised `cancel` aborts the request: CancelledError.
QCoro::Task<Reply> request(QUrl url, QMap<QString, QString> headers, QString contentType,
                           QByteArray body, CancelFlag cancel, Absorb absorb = Absorb::no);

// `body` with "action" set to `action`, compact JSON, to the audio route.
QCoro::Task<Reply> jsonCall(QString action, QJsonObject body, CancelFlag cancel,
                            Absorb absorb = Absorb::no);

// The multipart form of `action`, `fields` and the file, to the audio route.
QCoro::Task<Reply> multipartCall(QString action, Fields fields, QString fileName, QByteArray file,
                                 CancelFlag cancel, Absorb absorb = Absorb::no);

// "qor-" and a fresh upper-case UUID: 40 characters.
QString newBoundary();

// The multipart body as it goes on the wire. Names and the file name are
// quoted: CR and LF dropped, a double quote written "%22".
QByteArray multipartBody(const QString& boundary, const QString& action, const Fields& fields,
                         const QString& fileName, const QByteArray& file);

// Returns when `reply` is a sound; throws AudioError otherwise: a short body
// "Audio generation returned an empty file", the service's "error" text, or
// "Audio generation failed (<status>)".
void validateAudio(const Reply& reply);

// The bytes preflight asks room for: whole seconds of max(seconds, 1) at
// 16,000 bytes a second.
qint64 preflightBytes(double seconds);

// Throws DiskGuard::Failure when the sounds folder cannot take `seconds` of
// audio (plus the guard's margin).
void preflight(double seconds, const DiskGuard::Probe& probe = {});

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

// Makes sure `path` holds a sound: when it exists, answers true (cached) at
// once; otherwise runs `make` (which asks the service and returns the judged
// audio bytes), writes them atomically and answers false. Requests for the
// same path in flight at once share one `make`; a caller's cancel ends only
// its own wait, and a caller whose shared request was cancelled by its
// owner asks again. A failure of `make` reaches every caller waiting on it.
QCoro::Task<bool> fill(QString path, std::function<QCoro::Task<QByteArray>()> make,
                       CancelFlag cancel);

}  // namespace AudioGen
