#pragma once
// Reads lines of printed lettering out of a picture with Tesseract 5: its
// LSTM engine and the English model that Debian installs (no download),
// automatic page layout, lines taken at the text-line level.
//
// Coordinates: a line's box is normalised to the picture (0…1) with its
// origin at the bottom left, y pointing up, as the font matcher expects.
// Confidence is Tesseract's line confidence divided by 100 (0…1).
//
// Thread contract: recognizeNow() blocks and may run on any thread; each
// call makes and frees its own engine, so calls share no state.
// recognize() runs it on the thread pool and resumes the awaiting thread.

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

namespace TextRecognizer {

struct Line {
  QRectF box;  // normalised, origin bottom left
  QString text;
  double confidence = 0;  // 0…1
  bool operator==(const Line&) const = default;
};

// The picture's text lines in reading order; none for a null picture, a
// picture without readable lines or an engine that would not start (logged
// once per call).
QList<Line> recognizeNow(const QImage& image);

QCoro::Task<QList<Line>> recognize(QImage image);

}  // namespace TextRecognizer
