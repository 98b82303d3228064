#pragma once
// The tempo and four-beat bar grid of the music in a file, from its decoded
// sound alone, and a per-file cache of the answers.
//
// The clock: the first audio stream as mono float at 8,000 Hz, cut into
// frames of 80 samples (10 ms, 100 frames a second; a trailing remainder is
// dropped). The envelope is each frame's RMS; the onset strength its rise
// from the frame before. A coarse period comes from the onsets' raw
// autocorrelation over lags of 33 to 100 frames; the fine search tries
// tempos from coarse − 3 to coarse + 3 BPM in steps of 0.01, each at beat
// phases in half-frame steps, scoring the mean onset (largest of the
// nearest frame and its two neighbours) on the beat positions. Among the
// tempos that share the best score the middle of the first tied run wins
// (a run of ties is the ±1-frame tolerance, so its middle is the tempo the
// beats really have); within a tempo the earliest best phase wins. The bar
// phase is the beat offset 0...3 whose bar positions score best, and the
// first strong downbeat is the first bar position from there whose
// envelope (the largest of the nearest frame and its two neighbours, the
// grid's own tolerance) passes 0.35 of the file's loudest frame: a quiet
// intro is skipped by whole bars.
//
// Errors carry the domain "BeatGrid", a code and a text for the user:
//   1 fewer than 32,080 samples  "Audio too short to find a beat grid (need a few seconds)."
//   2 no audio stream            "No audio track in file."
//   3 nothing decoded            "Could not decode audio: <description>."
//   4 no onset (silence, a drone: the largest rise of the envelope is at
//     most a thousandth of the loudest frame) "No steady beat found in this audio."
//
// Cache: `<data>/beats/<key>.json`, key the SHA-256 of "path|size|mtime"
// (whole seconds), one compact JSON object of the five Analysis fields,
// all required. Written atomically; an unreadable or incomplete file is a
// miss and is replaced. Entries are never removed: a changed file gets a
// new key. Errors are never cached.
//
// Blocking and CPU-heavy; call on a worker, never on the main thread. No
// shared state besides the cache folder: two analyses of one file may run
// at once and both write the same answer.

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

class JsonReader;

namespace BeatGrid {

inline constexpr int kSampleRate = 8000;
inline constexpr int kFrameSamples = 80;
inline constexpr qint64 kMinSamples = 32080;

struct Analysis {
  double bpm = 0;               // 3 decimals
  double beatSec = 0;           // 60 / tempo, 5 decimals
  double barSec = 0;            // 240 / tempo, 5 decimals
  double firstDownbeatSec = 0;  // 4 decimals
  double durationSec = 0;       // analysed length, 1 decimal

  bool operator==(const Analysis&) const = default;
  QJsonObject toJson() const;
  // All five keys required.
  static Analysis fromJson(const JsonReader& reader);
};

struct Error {
  int code = 0;
  QString text;
  static inline const QString domain = QStringLiteral("BeatGrid");
  bool operator==(const Error&) const = default;
};

// An analysis or an error.
struct Result {
  std::optional<Analysis> analysis;
  Error error;  // meaningful when analysis is empty
  bool ok() const { return analysis.has_value(); }
};

// The cached answer for `url`'s file, else a fresh analysis written to the
// cache. `folder` overrides the cache folder (tests); empty uses
// `<data>/beats`.
Result analyzeCached(const QUrl& url, const QString& folder = {});
// Always analyses; touches no cache.
Result analyze(const QUrl& url);
// The grid of 8 kHz mono samples (the analysis without decoding).
Result analyzeSamples(const std::vector<float>& samples);

// The file's first audio stream as mono float at `sampleRate`; codes 2 and
// 3 as above. A read that fails part-way gives what it has.
struct Samples {
  std::vector<float> samples;
  Error error;  // code 0 when samples were read
};
Samples monoSamples(const QUrl& url, double sampleRate);

// The cache key of `path` as it stands now, and the cache folder.
QString cacheKey(const QString& path);
QString beatsDirectory();

}  // namespace BeatGrid
