#pragma once
// The ".cube" text reader of CubeLUT, fed as the bytes arrive: it holds only
// the line still arriving (at most kMaxLineBytes) and the table, so memory
// follows the table's size, not the file's. A size line whose rows could not
// fit in the announced byte count is refused before the table is allocated.
// Format and refusals: CubeLUT::readCube. One reader per text; not
// thread-safe.

#include "Engine/Effects/CubeLUT.h"

#include <QByteArray>
#include <QByteArrayView>

class CubeLUTReader {
 public:
  // The shortest row a table can have: "0 0 0" and its line break.
  static constexpr qint64 kShortestRowBytes = 6;
  // A line longer than this is not part of any table we read.
  static constexpr qsizetype kMaxLineBytes = 64 * 1024;

  // `name` names the table; `totalBytes` is the length of the whole text.
  CubeLUTReader(QString name, qint64 totalBytes);

  // The next piece of the text, in order. Throws CubeLUT::ReadError.
  void feed(QByteArrayView piece);
  // The table, once every piece was fed. Throws CubeLUT::ReadError.
  CubeLUT::LUT finish();

 private:
  void line(QByteArrayView raw);

  CubeLUT::LUT lut_;
  qint64 totalBytes_ = 0;
  qint64 expected_ = -1;  // rows the size line asks for; -1 before it
  QByteArray pending_;    // the line still arriving
};
