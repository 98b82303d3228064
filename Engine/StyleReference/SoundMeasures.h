#pragma once
// The soundtrack measures of a reference: its tempo and how the cuts sit
// on the beat, the music's character, the sound classes heard, and the
// sound at the cuts. docs/reference-measures.md gives every rule and
// threshold; the headlines:
//
// - music(): no audio track → hasAudio false; a beat grid
//   (BeatGrid::analyzeCached) → bpm (3 dp) and beatSync; none → only
//   hasAudio.
// - beatSync(): the cuts are the starts of the shots after the first; none
//   under three cuts. A cut is on the beat within 1/8 of a beat.
// - soundDesign(): one pass over the file's sound as 16 kHz mono
//   (MonoDecoder) in 10 ms windows of 160 samples: band shares, onsets,
//   dynamic range, energy arc; the sound classes of the same samples; the
//   swells into and hits on the cuts when there are more than two shots.
//   Absent when no sound is read.
// - soundClasses(): the classifier's totals per label and its window count;
//   hasVoiceover is speech over music (hasSinging cannot be told apart and
//   stays absent).
//
// Thread contract: every function here blocks (decoding, the beat cache);
// call them on the analysis worker, never on the main thread.

#include "Engine/MeasureRecords/Music.h"
#include "Engine/MeasureRecords/Shot.h"
#include "Engine/Sound/BeatGrid.h"
#include "Engine/Sound/SoundClassifier.h"
#include "Platform/Cancel.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace StyleReference {

inline constexpr int kSoundRate = 16000;
inline constexpr int kSoundWindow = 160;  // 10 ms

// `beatsFolder` is BeatGrid's cache folder (empty: the default one).
Music music(const QString& path, const QList<Shot>& shots, const QString& beatsFolder = {});

std::optional<BeatSync> beatSync(const QList<Shot>& shots, const BeatGrid::Analysis& analysis);

// What the classifier said over a file.
struct SoundClasses {
  QHash<QString, double> totals;  // label → summed confidence
  int windows = 0;
  int musicWindows = 0;      // windows with music at 0.5 or more
  int voiceOverWindows = 0;  // of those, the ones with speech at 0.5 or more
  void add(const SoundClassification& window);
  // Speech over music: at least 3 music windows carry speech, and at least
  // a tenth of them.
  bool hasVoiceover() const;
};

// Null factory: the build's classifier (SoundClassifiers::makeDsp).
SoundClasses soundClasses(const QString& path, const SoundClassifierFactory& factory = {},
                          const CancelFlag& cancel = {});

// The arc in words, from eight eighths.
QString arcShape(const QList<double>& arc);

// Music character and cut sounds of 16 kHz mono samples (the decoding
// part of soundDesign, for samples already at hand).
struct SoundSummary {
  MusicCharacter music;
  std::optional<TransitionSound> transitions;
};
SoundSummary summariseSound(const std::vector<float>& samples, const QList<Shot>& shots,
                            const SoundClasses& classes);

std::optional<SoundDesign> soundDesign(const QString& path, const QList<Shot>& shots,
                                       const SoundClassifierFactory& factory = {},
                                       const CancelFlag& cancel = {});

}  // namespace StyleReference
