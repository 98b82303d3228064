#pragma once
// The notes of one media file: what it is, the agent's timed shot and quote
// notes, and the structured record the indexer writes ("intelligence").
// The system's memory of a file's content: the agent's footage tools read
// and write it, the indexer attaches its result, the library page shows
// whether a file is indexed.
//
// Storage: one compact JSON file per media file version,
//   <data>/footage-notes/<key>.json, key = CacheKey::forFile(path) (SHA-256
//   of "path|size|mtime", whole seconds),
// so a changed or moved file has no notes until it is indexed or annotated
// again. Dates are ISO-8601 UTC with whole seconds ("2025-03-14T09:26:53Z");
// one read with an offset is taken to UTC, which must fall in the years 1
// to 9999.
//
// Reading: a missing or null key takes its default; a present key of the
// wrong type makes the whole record unreadable, except "intelligence": an
// unreadable intelligence object leaves it absent and the rest stands.
// Inside it, fields summary ... indexedAt (the first twenty) are strict in
// the same way, and the later ones (standouts ... technical) fall back to
// their defaults on any bad value. Keys not named here are ignored.
//
// Writing: every field; optional ones only when present, never as null.
// Writes go through AtomicFile; a notes file that exists but cannot be
// decoded is first renamed "<name>.unreadable", so what it held is never
// silently replaced. A failed write leaves the file as it was and says why
// in words (Saved), for the caller to pass on to the user.
//
// An empty notes file (what a full disk left before writes were checked)
// counts as no notes: a read finds none and a write replaces it without
// setting it aside.
//
// Threads: any. `write` and `attach` of one media file run under one
// in-process lock per notes file (attach's read and write together), so
// two writers of one file in this process never lose each other's change.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace FootageNotes {

// A timed note about a shot.
struct Shot {
  double startSec = 0;
  double endSec = 0;
  QString note;
  std::optional<QStringList> tags;
  bool operator==(const Shot&) const = default;
};

// A timed spoken line.
struct Quote {
  double startSec = 0;
  double endSec = 0;
  QString text;
  bool operator==(const Quote&) const = default;
};

struct Moment {
  double start = 0;
  double end = 0;
  QString caption;
  QString importance = QStringLiteral("medium");  // critical, high, medium, low
  QString type = QStringLiteral("explanation");   // hook, reveal, ..., broll
  bool operator==(const Moment&) const = default;
};

struct Standout {
  double time = 0;
  QString note;
  bool operator==(const Standout&) const = default;
};

struct AudioEvent {
  QString label;
  double start = 0;
  double end = 0;
  std::optional<double> confidence;
  bool operator==(const AudioEvent&) const = default;
};

struct Technical {
  QString videoQuality;
  QString audioQuality;
  QString stability;
  QString focus;
  bool operator==(const Technical&) const = default;
};

// Measured sound and picture values: dB levels, IRE and saturation.
struct Measured {
  std::optional<double> speechDb;
  std::optional<double> floorDb;
  std::optional<double> snrDb;
  std::optional<double> ire;
  std::optional<double> saturation;
  bool operator==(const Measured&) const = default;
};

// The current time in whole seconds (the stored dates' precision).
QDateTime nowWhole();

// The indexer's record of a file. The JSON key of each field is its name.
struct Intelligence {
  QString summary;
  QStringList keywords;
  QList<Moment> moments;
  QString energy;
  QString emotion;
  QString pacing;
  QStringList shotTypes;
  QString cameraMovement;
  QString lighting;
  QStringList dominantColors;
  bool suitableForOpening = false;
  bool suitableForClosing = false;
  qint64 editingPriority = 3;  // 1 (skip) to 5 (must use)
  QStringList quotes;
  QList<AudioEvent> audioEvents;
  std::optional<qint64> speakers;
  std::optional<Measured> measured;
  QString model;
  qint64 version = 1;  // the indexer writes 2; a record without it is older
  QDateTime indexedAt = nowWhole();
  // Below: a bad value never makes the record unreadable.
  QList<Standout> standouts;
  QString primarySubject;
  QStringList keyObjects;
  QStringList actions;
  QStringList people;
  QStringList spokenTopics;
  QString narrativeFunction;
  QString visualStyle;
  bool suitableForTransition = false;
  bool containsProductReveal = false;
  bool containsDemonstration = false;
  std::optional<Technical> technical;

  bool operator==(const Intelligence&) const = default;
  QJsonObject toJson() const;
  // nullopt when a strict field is unreadable.
  static std::optional<Intelligence> fromJson(const QJsonObject& object);
};

struct Notes {
  QString path;
  QString summary;
  QList<Shot> shots;
  QList<Quote> quotes;
  QDateTime updatedAt = nowWhole();
  std::optional<Intelligence> intelligence;

  bool operator==(const Notes&) const = default;
  QJsonObject toJson() const;
  // nullopt when the record cannot be read in full.
  static std::optional<Notes> fromJson(const QJsonObject& object);
  static std::optional<Notes> decoded(const QByteArray& bytes);
};

// "<data>/footage-notes", made when missing (a failure shows as failed
// reads and writes).
QString directory();
// The notes file of the media file as it is now.
QString cacheFile(const QUrl& media);
// The place an undecodable notes file is moved to before it is replaced.
QString unreadableFile(const QString& notesFile);

// What a write did: no error when the notes were saved, else why not, for
// the user ("Couldn't save \"<key>.json\": the disk is full.").
struct Saved {
  QString error;
  explicit operator bool() const { return error.isEmpty(); }
};

std::optional<Notes> read(const QUrl& media);
Saved write(const Notes& notes, const QUrl& media);
// Stores an indexing result: a new record (path, the result's summary) when
// there is none; a record with an empty summary takes the result's; the
// result replaces any earlier one and the record's update time is now.
Saved attach(const Intelligence& intelligence, const QUrl& media);
// Reads the stored record (nullopt when there is none or it cannot be
// read), and writes what `change` makes of it, both under the file's lock.
Saved update(const QUrl& media, const std::function<Notes(std::optional<Notes>)>& change);

}  // namespace FootageNotes
