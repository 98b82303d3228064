#pragma once
// Whole-file reads, the counterpart of AtomicFile's writes: only a regular
// file is read (a folder, a device, a pipe or a socket is refused without
// reading, so a named pipe in place of a file never blocks the reader), and
// never more than the caller's bound, so a huge or growing file can't
// exhaust memory. A symbolic link is followed. Thread-safe.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace FileRead {

struct Result {
  QByteArray bytes;     // the whole file when ok()
  int errorNumber = 0;  // errno of the failing step: ENOENT, EACCES, EISDIR,
                        // EFBIG (over the bound), …; 0 when none applies
  QString errorText;    // the reason, for the user; empty when ok()

  bool ok() const { return errorText.isEmpty(); }
};

// Reads the file at `path` whole. Fails, with nothing in `bytes`, when it
// can't be opened or read, is not a regular file, or holds more than
// `maxBytes` bytes.
Result readAll(const QString& path, qint64 maxBytes);

// The same checks and bound, for readers that parse as the bytes arrive and
// so hold only what they keep: hands the file to `sink` in order, in pieces
// of at most 64 KiB, with the file's size at open (an empty file gets no
// call). `sink` returns false to stop reading; the
// result is then ok. `bytes` stays empty.
using Sink = std::function<bool(QByteArrayView piece, qint64 fileSize)>;
Result readPieces(const QString& path, qint64 maxBytes, const Sink& sink);

}  // namespace FileRead
