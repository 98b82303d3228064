#pragma once
// The picture index of one video and its sidecar file (".kvix"), all
// numbers little-endian, no padding:
//
//   offset      bytes        field
//   0           4            magic 0x5849564B (the letters "KVIX")
//   4           4            version 1
//   8           4            dimension 768
//   12          4            count N of frames (unsigned)
//   16          4            interval, seconds (float)
//   20          4            duration, seconds (float)
//   24          4 × N        frame times, seconds (float)
//   24 + 4N     2 × 768 × N  N rows of 768 half-precision floats
//
// A complete file is 24 + 1540 × N bytes; bytes beyond that are ignored.
// A file of count 0 is the sidecar of a video that has nothing to index
// (too short, no picture, no frame decodes): it marks the file as done and
// holds no index. Any other file that does not read (wrong magic, version
// or dimension, shorter than its count says, a number in it that is not
// finite) is damaged.
//
// Thread contract: pure functions, except write() (one file, atomically).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

struct VisualFileIndex {
  static constexpr int kDimension = 768;

  std::vector<float> times;    // seconds from the file's start, ascending
  float interval = 0;          // the sampling interval, seconds
  float duration = 0;          // the file's duration when indexed, seconds
  std::vector<float> vectors;  // times.size() rows of kDimension unit-length values

  qsizetype count() const { return qsizetype(times.size()); }
  bool operator==(const VisualFileIndex&) const = default;
};

namespace VisualIndexFile {

inline constexpr quint32 kMagic = 0x5849564B;
inline constexpr quint32 kVersion = 1;
inline constexpr qint64 kHeaderBytes = 24;
inline constexpr qint64 kRowBytes = 4 + 2 * VisualFileIndex::kDimension;  // 1540

// The file's bytes; vectors narrowed to half precision (round to nearest).
// `index.vectors` holds count × 768 values.
QByteArray encode(const VisualFileIndex& index);

struct Decoded {
  enum class Kind { index, empty, damaged };
  Kind kind = Kind::damaged;
  VisualFileIndex index;  // kind index only; vectors widened to float
};
// Reads a sidecar's bytes. The count is not trusted: lengths are reckoned
// in 64 bits before anything is read.
Decoded decode(QByteArrayView bytes);

// Writes the sidecar through AtomicFile (a reader sees the old file or the
// new one); the error text when it failed.
std::optional<QString> write(const VisualFileIndex& index, const QString& path);

}  // namespace VisualIndexFile
