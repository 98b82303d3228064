#pragma once
// Indexing media files into footage records: per file, five pieces of
// evidence gathered at once (a contact sheet or the still itself, the
// transcript, audio levels, sound classes, a picture reading), one request
// to the small hosted model through FootageCompletion, the reply read by
// IndexReply and attached to the file's notes (FootageNotes). Batches run
// four files at a time; a large library-only import indexes its new files
// in the background and tells the chat in one line ("qor.agentWhisper").
//
// Evidence sources: FrameCapture::contactSheet for videos (the file must be
// one of the given project's library files), StillFrame for stills (768 px,
// JPEG 0.7), Transcription::transcript, Measure::audio, SoundEvents
// (windows merged at 0.5), and three 256-px frames at 20, 50 and 80 % of
// the length from one ThumbnailReader, measured by Measure::frame. Missing
// evidence is left out of the request; with no picture, no transcript and
// no sound event the file fails with "Nothing to index: ..." and no request
// is made.
//
// Threads: every task is started and resumes on the main thread (the
// transcription service and the waveform cache live there). Decoding and
// encoding of stills and picture readings run on the indexer's own pool
// ("qor.footageIndex"), which stops when the application object goes.

#include "Engine/Footage/FootageNotes.h"
#include "Engine/Measure/Measure.h"
#include "Engine/Model/MediaAsset.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Sound/SoundEvents.h"
#include "Engine/Speech/Transcript.h"
#include "Platform/Cancel.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace FootageIndexer {

// The result of indexing one file.
struct Outcome {
  QString mediaId;  // the asset's id, upper-case UUID text
  QString name;
  QUrl url;  // the asset's file
  // The new record, or the stored one when skipped; absent on failure.
  std::optional<FootageNotes::Intelligence> intelligence;
  bool skipped = false;  // a stored record and no force: nothing was done
  std::optional<QString> error;
  double seconds = 0;  // wall time, one decimal; 0 when skipped
};

// What a request is made of.
struct Evidence {
  std::optional<QString> sheetJpegBase64;
  QList<double> sheetTimes;
  std::optional<Transcript> transcript;
  std::optional<Measure::AudioLevels> levels;
  QList<SoundEvents::Event> soundEvents;
  std::optional<std::pair<double, double>> picture;  // IRE, saturation
  bool indexable() const;
};

// 6 + whole quarters of a minute of `duration`, 6...24.
int tileCount(double duration);

// The 18-line system text of the request.
const QString& systemText();

// The transcript as "[start-end] sentence" lines, whole sentences until the
// emitted characters pass `cap`, then "… (transcript continues)".
QString sentenceLines(const QList<TranscriptWord>& words, int cap);

// The request's text block before its closing instruction.
QString evidenceText(const MediaAsset& asset, const Evidence& evidence);
// The user message's content blocks: the picture (when there is one), then
// the evidence text and "\n\nReturn the JSON sidecar now.".
QJsonArray contentBlocks(const MediaAsset& asset, const Evidence& evidence);

// The evidence of one file, gathered concurrently. Main thread.
QCoro::Task<Evidence> gather(ProjectState project, MediaAsset asset);

// One file. Without `force` a stored record is returned as skipped. A
// failure is carried in the outcome (never thrown) and stores nothing; a
// record whose notes could not be written (a full disk) is a failure too,
// its error saying why.
QCoro::Task<Outcome> index(ProjectState project, MediaAsset asset, bool force);

// Many files, at most four at a time, outcomes in finishing order. After
// each, `progress` (when given) gets "Indexed <n>/<total>: <name>", or
// "Failed <n>/<total>: <name>" for a file that failed. Once
// `cancel` is raised no further file starts; the result then holds the
// files that ran.
QCoro::Task<QList<Outcome>> indexMany(ProjectState project, QList<MediaAsset> assets, bool force,
                                      std::function<void(const QString&)> progress = {},
                                      CancelFlag cancel = {});

// The user default "qor.autoIndex"; absent means on.
bool autoIndexEnabled();

// Indexes, in the background, the files of `assets` that have no stored
// record, then posts the result line as "qor.agentWhisper". Returns at once.
// Main thread.
void autoIndex(QList<MediaAsset> assets);
// The background part of autoIndex (tests await it).
QCoro::Task<QString> autoIndexNow(QList<MediaAsset> assets);

// The chat line of a background batch; `signedOut` of the `failed` files
// failed only because nobody is signed in.
QString whisperLine(int indexed, int failed, int selected, int signedOut = 0);

// A record as the agent reads it: the compact row of a listing, or every
// non-empty field.
QJsonObject summaryRow(const FootageNotes::Intelligence& record, bool full);

// Stops the pool: queued work is dropped and work under way is waited for.
// Runs when the application object goes; later work does nothing.
void stopWork();
// Jobs queued or running on the pool.
int poolWork();

namespace testing {
// Lets the pool work again after stopWork().
void resumeWork();
}  // namespace testing

}  // namespace FootageIndexer
