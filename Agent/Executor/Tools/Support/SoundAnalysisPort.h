#pragma once
// What the trim, ducking and beat tools ask of speech and sound analysis:
// the speech guard's nearest safe cut, cached and fresh transcripts, and the
// beat grid of a music file. Times are seconds of the source file.
//
// The safe cut is the speech guard's; cached words come from the transcript
// cache and fresh ones from the transcription service (a failed
// transcription answers nothing); the beat grid is the beat-grid analysis
// with its cache (Engine/Sound/BeatGrid). The answers of a call are the
// ones its ToolServices carry (`soundAnalysis`), the least ones without:
// a test puts its scripted answers on the context it builds.
//
// Thread contract: the answers are read on the main thread by the tool
// bodies. `safeCut`, `cachedWords` and `transcribe` are called on the main
// thread; `beatGrid` is called on a pool thread, so it must not touch
// main-thread objects.

#include "Engine/Speech/SpeechSafeCut.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

struct ToolContext;

namespace SoundAnalysisPort {

using SafeCut = SpeechGuard::SafeCut;

struct Word {
  double start = 0;  // source seconds
  double end = 0;
};

struct BeatGrid {
  double bpm = 0;
  double firstDownbeatSec = 0;  // seconds into the file
  double beatSec = 0;           // seconds a beat
  double barSec = 0;            // seconds a four-beat bar
  double durationSec = 0;       // the analysed length
};

// A beat grid, or why the file gave none.
struct BeatReading {
  std::optional<BeatGrid> grid;
  QString error;  // the analysis's words when there is no grid; may be empty

  BeatReading(std::optional<BeatGrid> g = std::nullopt, QString why = {})
      : grid(std::move(g)), error(std::move(why)) {}
};

struct Answers {
  // The nearest cut outside spoken words within `maxShift` (see the speech
  // guard); nullopt when the file has no cached transcript.
  std::function<QCoro::Task<std::optional<SafeCut>>(double sourceTime, QUrl url, double maxShift)>
      safeCut;
  // The cached transcript's words, without any network call.
  std::function<std::optional<QList<Word>>(const QUrl& url)> cachedWords;
  // Transcribes the file; nullopt when transcription failed.
  std::function<QCoro::Task<std::optional<QList<Word>>>(QUrl url)> transcribe;
  // The file's beat grid from the beats cache or a fresh analysis; no grid,
  // with the analysis's words, when the file cannot be analysed.
  std::function<BeatReading(const QUrl& url)> beatGrid;
};

// The answers a call uses: its services' when they carry some, else the
// least ones.
const Answers& of(const ToolContext& context);
// The real answers: the speech guard, the transcript cache and service,
// the beat-grid analysis.
Answers leastAnswers();

}  // namespace SoundAnalysisPort
