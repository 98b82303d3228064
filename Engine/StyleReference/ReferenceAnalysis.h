#pragma once
// Measures one reference file, a video or a still, into one Measurements
// record: the entry point of reference measurement for the agent's
// reference tools and the fidelity score.
//
// A file whose lower-cased extension is a still's ("png", "jpg", "jpeg",
// "heic", "tiff", "webp", "gif", "bmp") and whose first image decodes is a
// still: measured once for colour and type, without progress lines.
// Anything else is a video: the coarse pass (2 frames a second, 4…900
// frames, ≤ 192 px) gives the shots, refined to the frame when asked and
// there are two or more; the detail frames (28, ≤ 1280 px) give framing,
// colour and the typography summary; the text systems read frames of their
// own (TextSystems.h). The coarse, detail and text frames come from one
// forward pass of one reader, each picture decoded once whichever of them
// asks for it. Then the soundtrack, the speech (when a transcriber is
// given and the transcript holds more than 4 words), the music and the
// motion. A frame that does not decode is skipped.
//
// Progress: stage() writes "qor StyleReference: [+<s>s] <message>" (the
// seconds since the previous stage line of any caller, 0.0 for the first)
// and posts the message on NotificationHub as "qor.agentProgress"; the
// chat's progress lines and the MCP heartbeat read it.
//
// Errors: ReferenceError (thrown; a QorError of kind readFailed) for a
// file that is neither a decodable still nor a video with a duration over
// 0.2 s and a decodable frame, and
// for a video when faces cannot be read (OpenCV's cascades missing: its
// reason names the opencv-data package); CancelledError when the
// application is shutting down or the caller's cancel
// (AnalysisServices::cancel) is raised.
//
// Thread contract: analyze() runs its stages one after another on the
// worker "qor.referenceAnalysis" (one thread, decoding and reading block
// there) and resumes the awaiting thread between them; font ranking runs
// on the awaiting thread, which must be the main thread. Calls keep no
// state between them. The worker is stopped when the application object
// goes: running stages end at their next check and throw CancelledError.

#include "Engine/MeasureRecords/Measurements.h"
#include "Engine/Sound/SoundClassifier.h"
#include "Engine/Speech/Transcript.h"
#include "Engine/StyleReference/TypeSpecimens.h"
#include "Platform/Cancel.h"
#include "Platform/Result.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace StyleReference {

inline constexpr double kShortestReference = 0.2;  // seconds; this or less is unreadable
inline constexpr int kCoarseRate = 2;              // frames a second
inline constexpr int kFewestCoarseFrames = 4;
inline constexpr int kMostCoarseFrames = 900;
inline constexpr int kCoarseSide = 192;
inline constexpr int kDetailFrames = 28;
inline constexpr int kDetailSide = 1280;
inline constexpr int kFewestSpeechWords = 5;

inline const QString kAgentProgress = QStringLiteral("qor.agentProgress");

// The transcript of a file, or nothing.
using Transcriber = std::function<QCoro::Task<std::optional<Transcript>>(QUrl media)>;

// What the analysis reaches outside the file (tests and benchmarks set them).
struct AnalysisServices {
  QString beatsFolder;                // BeatGrid's cache folder; empty: the default
  SoundClassifierFactory classifier;  // null: the build's classifier
  std::optional<FontRanker> ranker;   // absent: the font catalogue; a null one ranks nothing
  // The caller's stop: once raised, the frame passes end at their next
  // frame, the other stages at their end, and analyze() throws
  // CancelledError.
  CancelFlag cancel;
};

QCoro::Task<Measurements> analyze(QString path, Transcriber transcribe, bool refineCuts,
                                  AnalysisServices services = {});

// analyze() for callers in other modules: its failure as a value. The
// message is ReferenceError's, or another failure's own text; `cancelled`
// when the caller's cancel or the application's end stopped it.
struct MeasureFailure {
  QString message;
  bool cancelled = false;
  static MeasureFailure noResult() { return {QStringLiteral("Not measured yet.")}; }
};
using Measured = Result<Measurements, MeasureFailure>;
QCoro::Task<Measured> measured(QString path, Transcriber transcribe, bool refineCuts,
                               AnalysisServices services = {});

// Logs and posts one progress line; any thread.
void stage(const QString& message);

// ---- the pipeline's rules, for its tests ----

// The still's decoded first image, or a null image (not a still's
// extension, or it does not decode). HEIC through HeifStill.
QImage stillImage(const QString& path);

// The coarse frame count of a duration: 2 a second, held in 4…900.
int coarseFrameCount(double seconds);
// Frame i of n at (i + 0.5) × seconds ÷ n.
QList<double> sampleTimes(double seconds, int count);
// The note of a coarse pass the cap lowered ("Sampled 900 frames over …"),
// none below 901 wanted frames.
std::optional<QString> samplingNote(double seconds);

// The typography summary with the text systems folded in: their list and
// coverage (summed, at most 1, 3 dp) when there are any.
Typography withSystems(Typography typography, const QList<TextSystem>& systems);

}  // namespace StyleReference
