#pragma once
// What can be heard in a media file besides words: classifier windows of
// its sound track, cached per file version, merged into labelled events and
// ranked by how long each label lasts. Everything runs on the machine.
// Times are seconds of the source file.
//
// Analysis: the first audio stream decoded as 16 kHz mono float and fed to
// a SoundClassifier buffer by buffer while it is read (no whole-file
// buffer); windows of 1.5 s with a hop of 0.75 s. A window keeps the labels
// with confidence 0.25 or more, rounded to two decimals; a window without
// one is not recorded. Labels: "speech", "music", "noise", "silence" (see
// SoundClassifier.h; no other label exists).
//
// Cache: `<data>/sound-events/<key>.json`, the JSON array of the windows in
// analysis order; key = SHA-256 of "path|size|mtime|sn_lin1" (whole
// seconds; the suffix keeps these windows apart from any other
// classifier's). Written atomically after a successful analysis; a file
// that cannot be read or decoded (every key required) is a miss and is
// replaced. Failures are never cached.
//
// Sharing: concurrent asks for one file version share one analysis and get
// the same windows or the same failure. State below (the in-flight table)
// is guarded by one mutex, held only around lookups, insertions and
// removals. Analyses run on their own low-priority pool.

#include "Engine/Sound/SoundClassifier.h"

#include <QCoroTask>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

class JsonReader;

namespace SoundEvents {

inline const QString kCacheSuffix = QStringLiteral("sn_lin1");

struct Window {
  double start = 0;  // two decimals
  double end = 0;
  QMap<QString, double> labels;  // label → confidence (two decimals, ≥ 0.25)

  bool operator==(const Window&) const = default;
  QJsonObject toJson() const;
  // "start", "end" and "labels" required.
  static Window fromJson(const JsonReader& reader);
};

struct Event {
  QString label;
  double confidence = 0;  // the highest over the event, two decimals
  double start = 0;
  double end = 0;

  bool operator==(const Event&) const = default;
  QJsonObject toJson() const;
  static Event fromJson(const JsonReader& reader);
};

struct Failure {
  enum class Kind { unreadable, noAudio };
  Kind kind = Kind::unreadable;
  QString message;  // for unreadable: what could not be read

  // "Could not read the audio: <message>" or
  // "This media has no audio to listen to."
  QString text() const;
  bool operator==(const Failure&) const = default;
};

struct Result {
  std::optional<QList<Window>> windows;
  Failure failure;  // meaningful when windows is empty
  bool ok() const { return windows.has_value(); }
};

struct Ranking {
  QString label;
  double seconds = 0;  // total length of the label's events
  double peak = 0;     // its highest event confidence
};

// Turns classifications into windows (the 0.25 floor and the rounding).
class Collector {
 public:
  void produced(const SoundClassification& c);
  QList<Window> windows;
};

// Events of the windows whose labels reach `minConfidence`; a label that
// drops out continues its event when it returns before a window without it
// starts more than 1.5 s after the event's end. Sorted by start, equal
// starts by label.
QList<Event> merge(const QList<Window>& windows, double minConfidence);

// The `top` labels with the most event time, longest first.
QList<Ranking> dominantLabels(const QList<Event>& events, int top);

struct Options {
  QString folder;                     // cache folder; empty: `<data>/sound-events`
  SoundClassifierFactory classifier;  // empty: SoundClassifiers::makeDsp
};

// The windows of `url`'s file: from the cache, else from a fresh analysis
// shared with every concurrent ask for the same file version.
QFuture<Result> analyzedWindowsFuture(const QUrl& url, const Options& options = {});
QCoro::Task<Result> analyzedWindows(QUrl url, Options options = {});

// The analysis itself (blocking; no cache).
Result analyze(const QUrl& url, const SoundClassifierFactory& classifier = {});

QString cacheKey(const QString& path);
QString directory();

}  // namespace SoundEvents
