#pragma once
// The ".cube" text reader of CubeLUT, fed as the bytes arrive: it holds only
// the line still arriving (at most kMaxLineBytes) and the samples, so memory
// follows the table the text carries, not the text's length. Format and
// refusals: CubeLUT::parse. One reader per text; not thread-safe.

#include "Engine/Effects/CubeLUT.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringDecoder>

class CubeLUTReader {
 public:
  // The shortest row a table can have: "0 0 0" and its line break.
  static constexpr qint64 kShortestRowBytes = 6;
  // A line longer than this is not part of any table we read.
  static constexpr qsizetype kMaxLineBytes = 64 * 1024;

  // `name` names the table (the title, then "Imported LUT", when empty);
  // `totalBytes` is the length of the whole text.
  CubeLUTReader(QString name, qint64 totalBytes);

  // The next piece of the text, in order. Throws QorError.
  void feed(QByteArrayView piece);
  // The table, once every piece was fed. Throws QorError: invalidLUT, or
  // readFailed when the text is not UTF-8.
  CubeLUT::LUT finish();

 private:
  void line(QByteArrayView raw);
  void statement(QByteArrayView text);

  QString name_;
  std::optional<QString> title_;
  qint64 size_ = 0;
  QList<float> domainMin_{0, 0, 0};
  QList<float> domainMax_{1, 1, 1};
  QList<float> samples_;  // complete triples, at most kMaxCubeSize^3 kept
  qint64 triples_ = 0;    // every complete triple read
  QByteArray pending_;    // the line still arriving
  QStringDecoder utf8_{QStringDecoder::Utf8};
};
