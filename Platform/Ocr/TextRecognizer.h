#pragma once
// Reads lines of printed lettering out of a picture with Tesseract 5: its
// LSTM engine and the English model that Debian installs (no download),
// automatic page layout, lines taken at the text-line level.
//
// Coordinates: a line's box is normalised to the picture (0…1) with its
// origin at the bottom left, y pointing up, as the font matcher expects.
// Confidence is Tesseract's line confidence divided by 100 (0…1);
// wordConfidence the mean of the line's word confidences divided by 100.
//
// Small pictures read badly (the model wants letters some 20 px high or
// more), so a caller names an upscale rule and the picture is enlarged by
// it before reading; the boxes stay normalised, so they need no converting
// back. With the inverted pass the picture is read a second time with its
// colours inverted, which catches light lettering on dark ground that the
// first pass misses; a line of the second pass that overlaps one of the
// first replaces it only when it reads with more confidence.
//
// Thread contract: the reading runs on the pool "qor.ocr" (one thread per
// core, at most 4), each thread holding one engine made on its first
// reading and kept while the thread lives, so a batch of frames pays the
// engine's start-up once per thread. recognizeNow() and recognizeAll()
// block their caller (any thread but a pool thread waits for the pool);
// recognize() resumes the awaiting thread. The pool is stopped when the
// application object goes.

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>

namespace TextRecognizer {

struct Line {
  QRectF box;  // normalised, origin bottom left
  QString text;
  double confidence = 0;      // 0…1, the line's
  double wordConfidence = 0;  // 0…1, the mean of its words'
  bool operator==(const Line&) const = default;
};

// How a picture is enlarged before it is read; the default enlarges nothing.
struct Upscale {
  int belowHeight = 0;  // pictures lower than this are read `factor` times the size
  double factor = 1;
  int belowWidth = 0;  // pictures narrower than this are read `toWidth` wide, aspect kept
  int toWidth = 0;

  static Upscale heightBelow(int pixels, double factor);
  static Upscale widthBelow(int pixels, int toWidth);
  // The picture as it is read: enlarged (smoothly) by the rule, or as given
  // when the rule does not apply or the enlarged picture cannot be made.
  QImage applied(const QImage& picture) const;
};

// Video frames: those under 540 px high are read at twice their size.
inline Upscale frameUpscale() { return Upscale::heightBelow(540, 2); }

struct Options {
  Upscale upscale;
  bool invertedPass = false;
  // Binarise by each neighbourhood's contrast (Sauvola) instead of one
  // threshold for the whole picture: lettering on a panel that is darker
  // than the rest of the picture (a caption bar) is then kept.
  bool localThreshold = false;
};

struct Reading {
  QImage picture;     // what was read: the picture after the upscale
  QList<Line> lines;  // in reading order
};

// The picture's text lines in reading order; none for a null picture, a
// picture without readable lines or an engine that would not start (logged).
Reading read(const QImage& image, const Options& options = {});
QList<Line> recognizeNow(const QImage& image, const Options& options = {});

// The lines of each picture, in the pictures' order, read on the pool's
// threads at once.
QList<QList<Line>> recognizeAll(const QList<QImage>& images, const Options& options = {});

QCoro::Task<QList<Line>> recognize(QImage image, Options options = {});

// A reading of several pictures started on the pool's threads and not
// waited for, so that the caller goes on with other work meanwhile. take()
// waits for the reading to end and gives each picture's lines in the
// pictures' order (an empty list per picture once taken, or when the pool
// is gone). Asked on a pool thread, the pictures are read in place at once.
class Later {
 public:
  Later();
  ~Later();
  Later(Later&&) noexcept;
  Later& operator=(Later&&) noexcept;
  QList<QList<Line>> take();

 private:
  friend Later recognizeLater(const QList<QImage>& images, const Options& options);
  struct State;
  std::shared_ptr<State> state_;
  qsizetype count_ = 0;
};
Later recognizeLater(const QList<QImage>& images, const Options& options = {});

// The pool's thread limit, and the engines alive now and made so far.
int poolThreads();
int enginesAlive();
int enginesMade();
// Whether the calling thread holds an engine (only the pool's threads do).
bool engineOnThisThread();
// Seconds the pool's threads have spent reading, summed over the threads,
// since the process started (benchmarks report OCR's share from it).
double readingSeconds();
// Pictures read (null ones not counted), on the pool or in place, since the
// process started.
qint64 readings();

}  // namespace TextRecognizer
