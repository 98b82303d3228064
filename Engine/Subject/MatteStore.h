#pragma once
// Subject mattes on disk: one grey PNG per frame of a footage file, under
// `<data>/mattes/<source key>/<series folder>/<tick>.png`.
//
// A series is one sequence of mattes: a source file (by its source key), a
// matte mode and a subject index (none: all subjects). Its folder is the
// mode's directory name, "-", the index or "all", and "-v2"; folders
// without that suffix are never read.
//
// The source key is 24 lowercase hex digits: the first 12 bytes of the
// SHA-256 of "<path>|<size in bytes>|<modification time, whole seconds since
// 1970>". Size and time are part of it so a file replaced in place gets new
// mattes; an unreadable file keys with size 0 and time 0.
//
// Time is counted in ticks of 1/30 s of source time: seconds × 30 rounded
// to the nearest integer, halves away from zero.
//
// Files are written whole through AtomicFile (a reader never sees half a
// PNG) and read back as Format_Grayscale8 (255 subject, 0 background).
//
// A frame the segmenter found no subject in has no matte; it is marked by an
// empty file `<tick>.none` instead, so it counts as done after a restart
// without being segmented again. A tick with both files has its PNG. An
// empty PNG (what a full disk left before writes were checked) is no matte:
// its tick is not listed, so the next bake makes it again.
//
// Thread contract: stateless apart from its root; every call may run on any
// thread, concurrently for different ticks.

#include "Engine/Model/SubjectMaskMode.h"

#include <QImage>
#include <QSet>
#include <QString>

#include <optional>

namespace MatteStore {

struct Series {
  QString sourceKey;
  SubjectMaskMode mode;
  std::optional<int> subject;

  // "<source key>|<mode raw value>|<index or all>".
  QString id() const;
  bool operator==(const Series&) const = default;
};

// The tick of a source time (halves away from zero, a time within a
// millionth of a tick of a half counting as the half); 0 for a time that is
// not finite or beyond any footage.
qint64 tick(double sourceSeconds);

// Every letter or number of `prompt` kept, anything else "_", cut to 24
// characters.
QString slug(const QString& prompt);
// "person", "foreground", or "track-<slug>-<8 hex of the prompt's SHA-256>".
QString directoryName(const SubjectMaskMode& mode);
// The series folder's name: directory name, "-", index or "all", "-v2".
QString folderName(const Series& series);

// The key of `path` with the given size and modification time.
QString sourceKey(const QString& path, qint64 size, qint64 modifiedSeconds);
// The key of the file at `path` as it is now (size and time read afresh).
QString sourceKey(const QString& path);

// The names in a series folder that are ticks: "<decimal integer>.png",
// an optional sign allowed; with `suffix` ".none", the ticks marked empty.
QSet<qint64> ticksOf(const QStringList& names, QStringView suffix = u".png");

// What a write did: no error when the file was written, else why not, for
// the user (it names the file and the cause: "the disk is full").
struct Written {
  QString error;
  explicit operator bool() const { return error.isEmpty(); }
};

class Store {
 public:
  // `root` holds one folder per source key; empty: `<data>/mattes`.
  explicit Store(QString root = {});

  const QString& root() const { return root_; }
  QString directory(const Series& series) const;
  QString path(const Series& series, qint64 tick) const;

  // Writes `matte` (converted to 8-bit grey) as the tick's PNG, replacing
  // any; makes the folder. A failed write leaves what was there.
  Written write(const QImage& matte, const Series& series, qint64 tick) const;
  // The tick's matte as Format_Grayscale8; null when missing or unreadable.
  QImage read(const Series& series, qint64 tick) const;
  // The ticks that have a PNG of at least one byte in the series folder
  // (none when it cannot be listed).
  QSet<qint64> list(const Series& series) const;

  // Marks the tick as a frame without a subject (an empty `<tick>.none`);
  // makes the folder.
  Written markEmpty(const Series& series, qint64 tick) const;
  // The ticks marked empty (none when the folder cannot be listed).
  QSet<qint64> listEmpty(const Series& series) const;

 private:
  QString root_;
};

}  // namespace MatteStore
