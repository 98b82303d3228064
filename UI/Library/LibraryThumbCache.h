#pragma once
// The library's thumbnails, shared by every tile, result row and preview of
// the process: pictures by file and tenth of a second ("<path>|<tenths>",
// the time times ten truncated toward zero, so 1.21 s and 1.29 s share an
// entry and 1.31 s does not; a time that is not finite counts as 0).
//
// The cache is bounded: it keeps at most kBudget bytes of pictures and
// forgets the least recently used ones beyond that (this desktop tells a
// process nothing about memory pressure). Only pictures are stored; a file
// that gave none is tried again next time.
//
// Thread contract: main thread.

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class LibraryThumbCache {
 public:
  static constexpr qint64 kBudget = 64ll * 1024 * 1024;  // bytes

  static LibraryThumbCache& shared();
  explicit LibraryThumbCache(qint64 budget = kBudget) : budget_(budget) {}

  static QString key(const QString& path, double seconds);

  // The picture under `key`, which becomes the most recently used.
  std::optional<QImage> find(const QString& key);
  // Stores (or replaces) a picture; a null image is not stored.
  void store(const QString& key, const QImage& image);
  qint64 bytes() const { return bytes_; }
  int count() const { return int(images_.size()); }
  void clear();

 private:
  qint64 budget_;
  qint64 bytes_ = 0;
  QHash<QString, QImage> images_;
  QList<QString> order_;  // least recently used first
};
