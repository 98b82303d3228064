#pragma once
// Measurements in numbers, for the agent and footage indexing: a picture's
// exposure (`frame`), a recording's levels (`audio`, `levels`) and what can
// be heard in a stretch of the timeline (`mix`), and the reference records
// as the agent is handed them (`asDictionary`).
//
// Every number in the records is rounded to 1 decimal (halves away from
// zero) and written as 0 when it is not finite. Levels are in dB relative
// to full scale and come from the waveform peaks (the largest absolute
// sample per 10 ms of 8 kHz mono): percentiles of peaks, not loudness and
// not LUFS.
//
// Nothing here throws: the picture measurement reports a failure in its
// note, the audio measurements answer nothing.
//
// Thread contract: `frame` and `levels` are pure and run on the caller's
// thread. `audio` and `mix` ask the waveform cache, so they are called and
// resume on the cache's thread (the main thread for WaveformCache::shared()).

#include "Engine/Model/ProjectState.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <optional>

class JsonReader;
class WaveformCache;

namespace StyleReference {
struct Measurements;
struct ShotMap;
}  // namespace StyleReference

namespace Measure {

// ---- Picture ------------------------------------------------------------

struct Histogram {
  // 16 bins of 16 levels each (values of 240 and above in bin 15), each the
  // percentage of the measured pixels in it; empty in a failure record.
  QList<double> luma, red, green, blue;

  bool operator==(const Histogram&) const = default;
  QJsonObject toJson() const;
  static Histogram fromJson(const JsonReader& reader);
};

struct FrameMeasurement {
  double timeSeconds = 0;  // the caller's time, only echoed
  double ire = 0;          // meanLuma / 255 × 100, full range
  double meanLuma = 0;     // 0.2126 R + 0.7152 G + 0.0722 B on 0...255
  double meanRed = 0, meanGreen = 0, meanBlue = 0;
  double saturation = 0;      // mean (max − min) / max, percent
  double clippedHighPct = 0;  // largest channel ≥ 253
  double clippedLowPct = 0;   // largest channel ≤ 2
  Histogram histogram;
  QString note;  // exposure advice, or the failure text

  bool operator==(const FrameMeasurement&) const = default;
  QJsonObject toJson() const;
  // Every key required.
  static FrameMeasurement fromJson(const JsonReader& reader);
};

// One picture, or the rectangle `region` of it in fractions of its width
// and height (x from the left, y from the top). Each region edge is cut to
// a whole pixel and clamped, so a region always covers at least one pixel.
// Failure records (zeros, empty histograms): "Could not read the frame."
// for a picture that cannot be read, "Empty region." for an area without
// pixels, and "The region must be given as finite numbers." for a region
// with a NaN or infinite number (refused before any pixel index exists).
FrameMeasurement frame(const QImage& picture, double atSeconds,
                       const std::optional<QRectF>& region = std::nullopt);

// ---- Sound --------------------------------------------------------------

struct AudioLevels {
  double speechDb = 0;  // 90th-percentile peak
  double floorDb = 0;   // 10th-percentile peak
  double peakDb = 0;    // largest peak
  double rmsDb = 0;     // root mean square of the peak values
  double snrDb = 0;     // speech − floor, from the unrounded levels
  double durationSec = 0;

  bool operator==(const AudioLevels&) const = default;
  QJsonObject toJson() const;
  static AudioLevels fromJson(const JsonReader& reader);
};

struct Voice {
  QString name;
  QString itemId;          // upper-case UUID text
  double startSec = 0;     // the clip's timeline start
  double durationSec = 0;  // the clip's whole timeline length
  double speechDb = 0;     // over the window, plus the clip's mix offset
  double floorDb = 0;
  bool isMuted = false;  // the clip's own switch
  bool isBed = false;    // longer than 60 s, or named "music…"

  bool operator==(const Voice&) const = default;
  QJsonObject toJson() const;
  static Voice fromJson(const JsonReader& reader);
};

struct MixReport {
  double fromSec = 0, toSec = 0;
  QList<Voice> voices;  // loudest speechDb first; equal levels in document order
  std::optional<double> foregroundDb, bedDb, separationDb;
  QString verdict;

  bool operator==(const MixReport&) const = default;
  QJsonObject toJson() const;  // optional keys written only when present
  static MixReport fromJson(const JsonReader& reader);
};

// The levels of peaks at `rate` per second; nothing for an empty list.
std::optional<AudioLevels> levels(const QList<float>& peaks, double rate = 100);

// The levels of the window [sourceStart, sourceStart + duration) of the
// file (to its end without a duration); nothing when the file has no peaks,
// the window holds none, or a time is not finite. `cache` defaults to
// WaveformCache::shared().
QCoro::Task<std::optional<AudioLevels>> audio(QUrl url, double sourceStart,
                                              std::optional<double> duration,
                                              WaveformCache* cache = nullptr);

// What is heard between timeline seconds `from` and `to`: every audio clip
// that plays there at the level it lands in the mix (volume, gain and its
// own mute folded in), the loudest foreground and bed, their separation
// and a verdict. Clips on a muted track, or on a track left out by another
// track's solo, are not heard and are skipped, as are clips with times that
// are not finite; a window that is not finite measures nothing.
QCoro::Task<MixReport> mix(ProjectState state, double from, double to,
                           WaveformCache* cache = nullptr);

// ---- Records for the agent -----------------------------------------------

// The record written as JSON (default settings) and parsed back as an
// object: what the agent is handed under "measured" and "shotMap". {} when
// the write fails (a NaN or an infinity in the record) or the text does not
// parse back as an object; nothing is reported.
QJsonObject asDictionary(const StyleReference::Measurements& record);
QJsonObject asDictionary(const StyleReference::ShotMap& record);

}  // namespace Measure
