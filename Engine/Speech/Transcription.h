#pragma once
// Turns a media file into its `Transcript` and keeps it on disk, one JSON
// file per version of the file and route:
//
//   <data>/transcripts/<key>.json, key = SHA-256 of
//   "path|size|mtime" + suffix (mtime with its fraction), suffix "|<v>_v2"
//   for the value v of the user default "qor.transcriber" (absent: "scribe"),
//   none when v is "whisper".
//
// The same default picks the route at request time: "scribe" (or absent)
// the diarising one, anything else the second one. `transcript` answers from
// the cache, or runs one job per key however many callers ask at once (they
// share its one extraction, one request and one result). A job pulls every
// audio track out as 16 kHz mono AAC into a private temporary file
// (AppPaths::privateTemporaryFolder, mode 0600, removed whatever
// happens), sends it, writes the cache and posts "qor.transcriptReady" with
// the media URL. Audio of 25,000,000 bytes or more goes up in 1200 s chunks
// instead, at most three at once, stitched with offset times and "w<i>_"
// speaker labels for chunks after the first.
//
// Notifications on NotificationHub::shared(), from the main thread:
// "qor.agentProgress" ("Pulling the audio from <name>", "Listening to
// <name>") and "qor.transcriptReady" (the media URL, also when answered from
// the cache).
//
// Main thread: `transcript` and the in-flight table live on the main
// thread; extraction and probing run on the service's own pool.

#include "Engine/Speech/SpeechRequests.h"
#include "Engine/Speech/Transcript.h"
#include "Platform/Cancel.h"
#include "Platform/Result.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>

#include <memory>
#include <optional>

namespace Transcription {

// "<data>/transcripts", made when missing.
QString cacheDirectory();
// "|scribe_v2", "" for "whisper", "|v_v2" for any other value v.
QString routeSuffix();
// The route "qor.transcriber" selects now.
SpeechRequests::Service currentService();
// 64 lowercase hex digits.
QString cacheKey(const QUrl& media);
QString cacheFile(const QUrl& media);

// The cached transcript, without any network call; nullopt when missing or
// unreadable.
std::optional<Transcript> cached(const QUrl& media);

// Throws TranscriptionError, or the route source's error.
QCoro::Task<Transcript> transcript(QUrl media);
// transcript() for callers in other modules: its failure as the QorError
// QorError::of makes of it (a TranscriptionError's or the route's sentence,
// kind hostedFailed; cancelled for a CancelledError), except that no
// service (signed out, no route at the backend) is kind notSignedIn.
QCoro::Task<Result<Transcript>> transcribed(QUrl media);

// A time range of the source, seconds on the 1/600 grid.
struct Range {
  double start = 0;
  double duration = 0;
  bool operator==(const Range&) const = default;
};

// The extracted audio; the file is removed when the last owner lets go.
using AudioFile = std::shared_ptr<QTemporaryFile>;
// Throws TranscriptionError (noAudioTrack, audioTooLarge, extractionFailed);
// the description of the first and the last names the file and the cause.
QCoro::Task<AudioFile> extractCompressedAudio(QUrl media, std::optional<Range> range = {},
                                              CancelFlag cancel = {});
// Removes the copies of footage sound ("qor-transcribe-XXXXXX.m4a") that
// ended processes left in `folder` (the private temporary folder); a copy a
// live process holds, or one changed since this process started, stays.
// The paths removed. The application's start calls it.
QStringList sweepLeftovers(const QString& folder);

// The chunks of a file of `duration` seconds: starts 0, c, 2c, ... below
// the duration, each c long or up to the end.
QList<Range> chunkPlan(double duration, double chunkSeconds = 1200);

// The chunk transcripts (a missing one is skipped) joined in chunk order;
// `offsets` are the chunks' starts. Throws TranscriptionError
// (extractionFailed) when no chunk gave words or text.
Transcript stitch(const QList<std::optional<Transcript>>& chunks, const QList<double>& offsets);

QCoro::Task<Transcript> chunkedTranscript(QUrl media);

namespace testing {
struct Limits {
  qint64 maxBytes = 25000000;  // this size or more is too large for one request
  double chunkSeconds = 1200;
};
// Changes the limits until the next call (tests of the chunked path).
void setLimits(Limits limits);
}  // namespace testing

}  // namespace Transcription
