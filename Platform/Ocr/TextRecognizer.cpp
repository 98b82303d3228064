#include "Platform/Ocr/TextRecognizer.h"

#include "Platform/Log.h"
#include "Platform/Ocr/OcrModule.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <vector>

namespace TextRecognizer {

namespace {

constexpr int kMaxPoolThreads = 4;
constexpr int kIdleThreadMs = 60000;  // an idle thread and its engine go after a minute
// A line of the inverted pass is the same line as one of the first when
// their intersection covers this share of the smaller box.
constexpr double kSameLineOverlap = 0.5;

std::atomic<int> alive{0};
std::atomic<int> made{0};
std::atomic<qint64> readingNanoseconds{0};
std::atomic<qint64> picturesRead{0};

struct ApiDeleter {
  void operator()(OcrModule::Engine* api) const {
    OcrModule::runtime()->end(api);
    alive.fetch_sub(1);
  }
};
using Api = std::unique_ptr<OcrModule::Engine, ApiDeleter>;

// An engine on the English LSTM model; nothing when the model or the
// module is missing (both logged).
Api startEngine() {
  const OcrModule::Runtime* runtime = OcrModule::runtime();
  if (!runtime) return nullptr;
  OcrModule::Engine* raw = runtime->start();
  made.fetch_add(1);
  if (!raw) return nullptr;
  alive.fetch_add(1);
  return Api(raw);
}

// The engine of the calling pool thread, made on its first reading; freed
// when the thread ends.
thread_local Api threadApi;
thread_local bool threadTried = false;

OcrModule::Engine* threadEngine() {
  if (!threadTried) {
    threadTried = true;
    threadApi = startEngine();
  }
  return threadApi.get();
}

// The reading pool ("qor.ocr"); null once it stopped with the application
// object. Its stop lets the queued readings run (their callers wait on
// latches) and ends its threads, which free their engines while the
// module's statics still exist.
WorkerPool* pool() {
  static WorkerPool& readers = []() -> WorkerPool& {
    WorkerPool& made = Workers::named(QStringLiteral("qor.ocr"),
                                      std::clamp(QThread::idealThreadCount(), 1, kMaxPoolThreads),
                                      QThread::InheritPriority, WorkerPool::Queued::run);
    made.setIdleExpiry(kIdleThreadMs);
    return made;
  }();
  return readers.stopped() ? nullptr : &readers;
}

// Set on a pool thread by its first reading: a reading asked there (from
// inside a reading) runs in place instead of waiting for its own pool.
thread_local bool poolThread = false;

bool onPoolThread() { return poolThread; }

// Transparent pixels read as white paper, as a viewer shows them.
QImage flattened(const QImage& image, bool inverted) {
  QImage flat(image.size(), QImage::Format_RGB888);
  const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < source.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    uchar* out = flat.scanLine(y);
    for (int x = 0; x < source.width(); ++x) {
      const QRgb p = in[x];
      const int a = qAlpha(p);
      uchar r = uchar(qRed(p) + (255 - a));
      uchar g = uchar(qGreen(p) + (255 - a));
      uchar b = uchar(qBlue(p) + (255 - a));
      if (inverted) {
        r = uchar(255 - r);
        g = uchar(255 - g);
        b = uchar(255 - b);
      }
      out[3 * x + 0] = r;
      out[3 * x + 1] = g;
      out[3 * x + 2] = b;
    }
  }
  return flat;
}

// One pass of the engine over a flattened picture.
QList<Line> pass(OcrModule::Engine* api, const QImage& flat) {
  QList<Line> lines;
  for (const OcrModule::Line& l : OcrModule::runtime()->pass(api, flat))
    lines.append(Line{l.box, l.text, l.confidence, l.wordConfidence});
  return lines;
}

double sharedShare(const QRectF& a, const QRectF& b) {
  const QRectF both = a.intersected(b);
  const double smaller = std::min(a.width() * a.height(), b.width() * b.height());
  if (both.isEmpty() || smaller <= 0) return 0;
  return both.width() * both.height() / smaller;
}

// The second pass's lines merged into the first's: a line of the same place
// replaces the first's only with a higher confidence; a new line joins, and
// the lines are then put in order from the top.
QList<Line> merged(QList<Line> first, const QList<Line>& second) {
  bool added = false;
  for (const Line& line : second) {
    const auto same = std::find_if(first.begin(), first.end(), [&](const Line& l) {
      return sharedShare(l.box, line.box) >= kSameLineOverlap;
    });
    if (same == first.end()) {
      first.append(line);
      added = true;
    } else if (line.confidence > same->confidence) {
      *same = line;
    }
  }
  if (added)
    std::stable_sort(first.begin(), first.end(), [](const Line& a, const Line& b) {
      return a.box.top() + a.box.height() > b.box.top() + b.box.height();
    });
  return first;
}

// The reading itself, on a pool thread.
Reading readHere(const QImage& image, const Options& options);

// readHere, its time added to readingNanoseconds.
Reading timedRead(const QImage& image, const Options& options) {
  QElapsedTimer clock;
  clock.start();
  Reading reading = readHere(image, options);
  readingNanoseconds.fetch_add(clock.nsecsElapsed());
  return reading;
}

Reading readHere(const QImage& image, const Options& options) {
  poolThread = true;
  Reading reading;
  if (image.isNull()) return reading;
  picturesRead.fetch_add(1);
  reading.picture = options.upscale.applied(image);
  if (reading.picture.width() < 2 || reading.picture.height() < 2) return reading;
  OcrModule::Engine* api = threadEngine();
  if (!api) return reading;
  // Tesseract's "thresholding_method": 0 one Otsu threshold, 2 Sauvola.
  OcrModule::runtime()->setLocalThreshold(api, options.localThreshold);
  reading.lines = pass(api, flattened(reading.picture, false));
  if (options.invertedPass)
    reading.lines = merged(reading.lines, pass(api, flattened(reading.picture, true)));
  return reading;
}

}  // namespace

Upscale Upscale::heightBelow(int pixels, double factor) {
  Upscale rule;
  rule.belowHeight = pixels;
  rule.factor = factor;
  return rule;
}

Upscale Upscale::widthBelow(int pixels, int toWidth) {
  Upscale rule;
  rule.belowWidth = pixels;
  rule.toWidth = toWidth;
  return rule;
}

QImage Upscale::applied(const QImage& picture) const {
  if (picture.isNull()) return picture;
  QSize size;
  if (belowHeight > 0 && factor > 1 && picture.height() < belowHeight) {
    size = QSize(int(picture.width() * factor), int(picture.height() * factor));
  } else if (belowWidth > 0 && toWidth > 0 && picture.width() < belowWidth) {
    const int height = int(qint64(picture.height()) * toWidth / std::max(1, picture.width()));
    size = QSize(toWidth, std::max(1, height));
  } else {
    return picture;
  }
  const QImage larger = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return larger.isNull() ? picture : larger;
}

// Reads every image on the pool's threads and waits for all of them. The
// wait is a latch, not QFuture::result(): a future's waiter may take a
// reading that has not started yet and run it itself, which would put an
// engine on the waiting thread and read the rest of a batch there, one
// picture after another.
QList<Reading> readOnPool(const QList<QImage>& images, const Options& options) {
  QList<Reading> out(images.size());
  if (images.isEmpty()) return out;
  if (onPoolThread()) {
    for (qsizetype i = 0; i < images.size(); ++i) out[i] = readHere(images[i], options);
    return out;
  }
  WorkerPool* readers = pool();
  if (!readers) return out;
  std::latch finished(images.size());
  for (qsizetype i = 0; i < images.size(); ++i) {
    readers->start([&, i] {
      out[i] = timedRead(images[i], options);
      finished.count_down();
    });
  }
  finished.wait();
  return out;
}

Reading read(const QImage& image, const Options& options) {
  return readOnPool({image}, options).first();
}

QList<Line> recognizeNow(const QImage& image, const Options& options) {
  return read(image, options).lines;
}

QList<QList<Line>> recognizeAll(const QList<QImage>& images, const Options& options) {
  QList<QList<Line>> out;
  out.reserve(images.size());
  for (const Reading& reading : readOnPool(images, options)) out.append(reading.lines);
  return out;
}

QCoro::Task<QList<Line>> recognize(QImage image, Options options) {
  WorkerPool* readers = pool();
  if (!readers) co_return QList<Line>{};
  // Named, not a temporary of the co_await (g++ 12 mishandles those).
  QFuture<Reading> reading = readers->run([image, options] { return timedRead(image, options); });
  const Reading done = co_await reading;
  co_return done.lines;
}

struct Later::State {
  explicit State(qsizetype count) : finished(count), readings(size_t(count)) {}
  std::latch finished;
  std::vector<Reading> readings;  // each written by its own job only
};

Later::Later() = default;
Later::~Later() = default;
Later::Later(Later&&) noexcept = default;
Later& Later::operator=(Later&&) noexcept = default;

QList<QList<Line>> Later::take() {
  QList<QList<Line>> out(count_);
  if (!state_) return out;
  state_->finished.wait();
  for (qsizetype i = 0; i < count_; ++i) out[i] = std::move(state_->readings[size_t(i)].lines);
  state_.reset();
  return out;
}

Later recognizeLater(const QList<QImage>& images, const Options& options) {
  Later later;
  later.count_ = images.size();
  if (images.isEmpty()) return later;
  WorkerPool* readers = onPoolThread() ? nullptr : pool();
  if (!onPoolThread() && !readers) return later;
  auto state = std::make_shared<Later::State>(images.size());
  for (qsizetype i = 0; i < images.size(); ++i) {
    if (!readers) {
      state->readings[size_t(i)] = readHere(images[i], options);
      state->finished.count_down();
      continue;
    }
    // The job holds the state: a reading dropped untaken still ends safely.
    readers->start([state, i, image = images[i], options] {
      state->readings[size_t(i)] = timedRead(image, options);
      state->finished.count_down();
    });
  }
  later.state_ = std::move(state);
  return later;
}

int poolThreads() {
  WorkerPool* readers = pool();
  return readers ? readers->maxThreads() : 0;
}

int enginesAlive() { return alive.load(); }
int enginesMade() { return made.load(); }
bool engineOnThisThread() { return threadApi != nullptr; }

double readingSeconds() { return double(readingNanoseconds.load()) / 1e9; }
qint64 readings() { return picturesRead.load(); }

}  // namespace TextRecognizer
