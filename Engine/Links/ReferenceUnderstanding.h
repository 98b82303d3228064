#pragma once
// Understanding a video by the hosted understanding service: a short
// excerpt of a local file, one question asked about a source (a web video
// or a file), and the shot map of a source (what each shot shows, with the
// model's own times).
//
// Transport: the route is HostedRoutes::Service::understanding (the port
// the application installs: URL, "Authorization: Bearer …", "apikey"); each
// call is one Platform/HostedCall POST of a JSON body within the JSON cap:
//
//   {"mode": "shotmap", "source": S, "shots": [{"index","start","end"}…],
//    "durationSeconds": d}                      → {"shotMap": {…}, "cached"}
//   {"mode": "watch", "source": S, "question": q}
//                                               → {"status", "assessment", "cached"}
//
// S is {"youtube": link} or, for a file, {"file": name, "bytes": size}.
// A file goes up only when the service asks for it: a reply {"status":
// "upload", "uploadUrl", "file"} is answered by a PUT of the file to that
// address (https to a public host only, unless Options::allowPrivate accepts
// it) and the same request again with S = {"uploaded": file}. Before
// anything is sent about a file: an empty file or one over kMostUploadBytes
// is refused, and the folder the answer is kept in must have room for it
// (HostedCall's JSON cap plus the disk guard's margin), else the guard's
// sentence.
//
// A reply (of any status) whose "status" or "error" is "not_configured" sets
// unconfiguredThisSession(); from then on nothing is sent this run. Signed
// out (no port, or nobody signed in), nothing is sent either.
//
// The service's answers are untrusted: a shot map must be an object whose
// "shots" is a list of at most kMostShotEntries objects read by the strict
// record rules (ShotMap.h), with every time a finite number in
// 0…kLongestSeconds; anything else is kUnreadableMap. Entries are sorted by
// index (then start) and, when measured shots were sent, only those with an
// index in 0…shots−1 are kept. Every text of an answer (each field of a shot,
// the structure, hook and signature words, the status and the assessment) is
// cleaned by HostedCall::cleanText (no markup, no control or bidirectional
// characters, white space folded; line breaks kept in the longer texts) and
// cut to its own bound below, with "…"; at most kMostSignatureWords words.
// A text is cleaned before it is used or kept: the tool result, the
// measurement and the kept answer only ever hold the cleaned form.
//
// Answers are kept in the data folder's "reference-understanding" (0700,
// files 0600), one file per source (a file by path, size and modification
// time), mode and question or shot count; a kept answer is read by the same
// rules and reported as cached. The folder is bounded: an answer kept longer
// than kMostCacheAge is neither used nor kept, and after each answer is kept
// the oldest go first until the folder's answers fit in kMostCacheBytes.
//
// Failures come back in the Result as Failure, whose message is the
// sentence for the user; nothing is thrown out of this module.
//
// Thread contract: main thread; the excerpt is encoded on the thread pool.
// The flag is readable and settable from any thread.

#include "Engine/MeasureRecords/Shot.h"
#include "Engine/MeasureRecords/ShotMap.h"
#include "Engine/Project/DiskGuard.h"
#include "Platform/Result.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace ReferenceUnderstanding {

inline const QString kNoExcerpt = QStringLiteral("Couldn't prepare that window of the clip.");
inline const QString kNotConfigured =
    QStringLiteral("The video understanding service is not configured.");
inline const QString kNoAssessment = QStringLiteral("The watch pass returned no assessment.");
inline const QString kUnreadableMap =
    QStringLiteral("The understanding pass returned an unreadable shot map.");
inline const QString kSignedOut = QStringLiteral("Sign in to use qor (Settings, account section).");
// The note a reference analysis carries while understanding is unavailable.
inline const QString kUnavailableNote = QStringLiteral(
    "Content understanding needs a signed-in qor account; only measurements are available.");

inline constexpr qint64 kMostUploadBytes = 1LL << 30;  // 1 GiB
inline constexpr qsizetype kMostShotEntries = 2000;
inline constexpr double kLongestSeconds = 24 * 3600;
inline constexpr qsizetype kMostAssessmentCharacters = 20000;
// The bounds of a shot map's texts, in characters.
inline constexpr qsizetype kMostLabelCharacters = 200;   // camera, motion, role, a signature word
inline constexpr qsizetype kMostShowsCharacters = 1000;  // shows, on-screen text, hook
inline constexpr qsizetype kMostSpokenCharacters = 4000;
inline constexpr qsizetype kMostStructureCharacters = 2000;
inline constexpr qsizetype kMostSignatureWords = 50;
// The bounds of the kept answers.
inline constexpr qint64 kMostCacheBytes = 256LL << 20;  // 256 MiB
inline constexpr std::chrono::hours kMostCacheAge{24 * 30};
inline constexpr int kExcerptHeight = 540;

// Why a call failed: the sentence for the user.
struct Failure {
  QString message;
  static Failure noResult() { return {QStringLiteral("No answer yet.")}; }
  bool operator==(const Failure&) const = default;
};

template <typename T>
using Outcome = Result<T, Failure>;

// What to understand.
struct Source {
  enum class Kind { youtube, file };
  Kind kind = Kind::file;
  QUrl url;
  static Source youtube(QUrl url) { return {Kind::youtube, std::move(url)}; }
  static Source file(QUrl url) { return {Kind::file, std::move(url)}; }
  bool operator==(const Source&) const = default;
};

// One answer of the service.
struct WatchAnswer {
  QString status;
  QString assessment;   // trimmed, never empty
  bool cached = false;  // the service (or the kept answer) answered from a cache
  bool operator==(const WatchAnswer&) const = default;
};

// The shot map of a source and whether it came from a cache.
struct Understood {
  StyleReference::ShotMap map;
  bool cached = false;
  bool operator==(const Understood&) const = default;
};

// The operations a caller uses: the hosted client below
// (hostedServices). The agent's tools read their call's record
// (ToolServices::reference), where a test puts its fakes.
struct Services {
  std::function<QCoro::Task<Outcome<QUrl>>(QUrl url, double from, double to)> excerpt;
  std::function<QCoro::Task<Outcome<WatchAnswer>>(Source source, QString question)> watch;
  std::function<QCoro::Task<Outcome<Understood>>(Source source, QList<StyleReference::Shot> shots,
                                                 std::optional<double> duration)>
      understand;
};
Services hostedServices();

// Writes the from…to seconds of a local file as an MP4 of at most
// kExcerptHeight lines (960 × 540 from 1080p; upright, never enlarged, 30
// pictures a second, each at its own time) with the window's sound when the
// file has sound (AAC), in the private temporary folder and returns its URL. The name comes from
// the file's path, size and modification time and both bounds, so the same window of an unchanged
// file is reused. kNoExcerpt when nothing can be set up (not a readable local video, bounds not
// finite or empty, a window that starts at or past the end); the disk guard's sentence when the
// folder lacks room for the window (its rates × 1.3, plus the guard's margin); the encoder's own
// error, with no partial file left, when encoding fails.
//
// The private temporary folder is small (a tmpfs): the first excerpt of a
// process removes the partial files ("excerpt-<key>.partial.mp4") that
// killed encodes left, and after each excerpt only the most recently used
// ones are kept, at most kMostKeptExcerpts of them and kMostKeptExcerptBytes
// together (a reuse counts as a use; the one returned is always kept).
QCoro::Task<Outcome<QUrl>> excerpt(QUrl url, double from, double to);
inline constexpr int kMostKeptExcerpts = 6;
inline constexpr qint64 kMostKeptExcerptBytes = 160LL << 20;
// One question about `source`; kNoAssessment for a reply without a
// non-empty "assessment".
QCoro::Task<Outcome<WatchAnswer>> watch(Source source, QString question);
// The shot map of `source`, given the measured shots (may be empty) and the
// duration when known.
QCoro::Task<Outcome<Understood>> understand(Source source, QList<StyleReference::Shot> shots,
                                            std::optional<double> duration);

// Set once the service has said it is not configured; false at launch.
bool unconfiguredThisSession();
void setUnconfiguredThisSession(bool unconfigured);

// Whether hosted understanding can be used now: not found unconfigured this
// run, and the port gives a route (somebody is signed in). Sends nothing.
QCoro::Task<bool> isAvailable();

// ---- for tests

struct Options {
  // Accepts an upload address that is not https to a public host (the
  // loopback stand-in).
  std::function<bool(const QUrl&)> allowPrivate;
  // Where answers are kept; empty: the data folder's "reference-understanding".
  QString cacheFolder;
  // What the disk guard asks of the system; default: the system itself.
  DiskGuard::Probe diskProbe{};
  // The bounds of the kept answers, and the clock their age is read by
  // (empty: the system's).
  qint64 cacheMostBytes = kMostCacheBytes;
  std::chrono::seconds cacheMostAge = kMostCacheAge;
  std::function<QDateTime()> now;
};
void setOptions(Options options);

// Reads a service's shot map by the rules above; kUnreadableMap otherwise.
// `measuredShots` 0: no index filter.
Outcome<StyleReference::ShotMap> readShotMap(const QJsonValue& value, qsizetype measuredShots);

}  // namespace ReferenceUnderstanding
