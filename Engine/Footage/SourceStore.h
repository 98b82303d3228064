#pragma once
// The frame vectors of one attached source (a folder or drive searched by
// picture without being imported), kept in the source's own cache folder
//
//     <data>/source-index/<24 hex>/manifest.json
//     <data>/source-index/<24 hex>/vectors.f16
//
// where the 24 hex digits are the first 12 bytes of the SHA-256 of the
// source root path's UTF-8 (the path exactly as given: a trailing slash
// makes another folder).
//
// manifest.json is a JSON array of records, one per indexed media file:
//     {"path", "size", "mtime", "duration", "interval", "times", "offset"}
// (size in bytes and mtime in whole seconds since 1970 when indexed; times
// in seconds, one per vector row; offset the file's first row).
// vectors.f16 has no header: rows of 768 half-precision floats,
// little-endian, 1536 bytes a row. It only grows at its end; a file
// indexed again gets new rows and its old ones are never read again.
//
// The two files are kept in step: on load a vector file longer than the
// rows the manifest names is cut back to them, and a shorter one (rows the
// manifest names are gone) empties the folder, so the source is indexed
// afresh. An append whose vectors could not be written adds no record and
// cuts off whatever part of them reached the file. The vector file is only
// ever appended to or cut back, never written anew over an existing one.
//
// Searching maps vectors.f16 (never reads it whole) and scores all its rows
// against a query in blocks of 4096 rows, each block widened to single
// precision in one reused buffer and scored with one matrix-vector product.
//
// Thread contract: every member on any thread. One lock guards a store's
// state and files; a search scores outside it, on the mapping it took (an
// append after that is not seen by that search). store() keeps one store
// per root path for the life of the process.

#include "Engine/Footage/VisualSearch.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class SourceStore {
 public:
  static constexpr int kDimension = 768;
  static constexpr qint64 kRowBytes = 2 * kDimension;  // 1536
  static constexpr qsizetype kBlockRows = 4096;
  // Files that agree in name and size are copies only when their first and
  // last kEndBytes agree too.
  static constexpr qint64 kEndBytes = 1 << 20;

  struct Record {
    QString path;
    qint64 size = 0;
    qint64 mtime = 0;  // whole seconds since 1970
    double duration = 0;
    double interval = 0;
    std::vector<float> times;
    qint64 offset = 0;
    bool operator==(const Record&) const = default;
  };

  struct Stamp {
    qint64 size = 0;
    qint64 mtime = 0;
    bool operator==(const Stamp&) const = default;
  };

  // The shared store of a source root path, loaded on first request.
  static SourceStore& store(const QString& rootPath);
  // <data>/source-index, created when missing.
  static QString root();
  // The 24 hex digits of a source root path's folder.
  static QString folderKey(const QString& rootPath);
  // Size and modification time (whole seconds, truncated toward zero) of a
  // file; zeros when they can't be read.
  static Stamp stamp(const QString& path);

  // A store over `directory` (created when missing), loaded and repaired
  // now. store() is the way in; tests open a folder directly.
  explicit SourceStore(const QString& directory);
  ~SourceStore();
  SourceStore(const SourceStore&) = delete;
  SourceStore& operator=(const SourceStore&) = delete;

  QString directory() const { return directory_; }
  QString manifestPath() const;
  QString vectorsPath() const;

  // Adds or replaces the record of `path` (stamped now) with `times` and
  // their vectors (768 values a time, in time order), at the end of the
  // manifest. False when the vectors or the manifest could not be written
  // (`why`, when given, then says why in words: "Couldn't save the frames of
  // \"clip.mov\": the disk is full."); the store then holds the records it
  // held before.
  bool append(const QString& path, double duration, double interval,
              const std::vector<float>& times, const std::vector<float>& vectors,
              QString* why = nullptr);

  // The first record, in manifest order, of another file with the same
  // name and size and at least one time, which is a copy of `path`: its
  // file is unchanged since it was indexed and its first and last MiB hash
  // (SHA-256) as those of `path`. `frames` is the count the caller plans.
  std::optional<Record> twin(const QString& path, qint64 size, int frames) const;

  // Records `path` with the frames of `record` (a record of this store),
  // its vectors stored again as new rows; false when they can't be read.
  bool copy(const Record& record, const QString& path);

  // Every indexed file's best spans for a unit query vector of 768 values,
  // at most `perFile` a file, files in manifest order, each file's best
  // first. Nothing when the vector file is shorter than the records say.
  QList<VisualSearch::Hit> search(const std::vector<float>& query, int perFile) const;

  QList<Record> records() const;
  std::optional<Record> record(const QString& path) const;
  qsizetype count() const;
  qint64 rows() const;

 private:
  struct Mapping;
  void load();
  void emptyFolder();
  void setRecords(QList<Record> records);
  // The failure's text, or nothing when written.
  std::optional<QString> writeManifest(const QList<Record>& records) const;
  // Called with lock_ held.
  std::shared_ptr<const Mapping> vectorData() const;

  QString directory_;
  mutable std::mutex lock_;
  QList<Record> records_;
  QHash<QString, qsizetype> byPath_;  // index into records_
  qint64 rows_ = 0;
  mutable std::shared_ptr<const Mapping> mapped_;
};

namespace SourceStoreEnds {
// SHA-256 of a file's first and last `endBytes` (the whole file when it is
// shorter than twice that); empty when it can't be read.
QByteArray digest(const QString& path, qint64 endBytes = SourceStore::kEndBytes);
}  // namespace SourceStoreEnds
