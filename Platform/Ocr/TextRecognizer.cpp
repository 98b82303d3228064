#include "Platform/Ocr/TextRecognizer.h"

#include "Platform/Log.h"

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>

#include <dlfcn.h>

namespace TextRecognizer {

namespace {

struct ApiDeleter {
  void operator()(tesseract::TessBaseAPI* api) const {
    api->End();
    delete api;
  }
};
using Api = std::unique_ptr<tesseract::TessBaseAPI, ApiDeleter>;

// Tesseract's recogniser runs OpenMP teams of a fixed size whose workers
// spin while they wait. On a busy machine (an export, a build beside qor)
// those spinning workers fight for the cores and one line takes a minute
// instead of a second. Dynamic teams let the OpenMP runtime size each team
// by the cores that are free. The setting belongs to the calling thread, so
// it is made on every thread that recognises; the runtime is reached by name
// because Tesseract may be built without it.
void letOpenMpSizeTeamsByLoad() {
  using SetDynamic = void (*)(int);
  static const auto setDynamic =
      reinterpret_cast<SetDynamic>(::dlsym(RTLD_DEFAULT, "omp_set_dynamic"));
  if (setDynamic) setDynamic(1);
}

// An engine on the English LSTM model; nothing when the model is missing.
Api startEngine() {
  Api api(new tesseract::TessBaseAPI);
  // The compiled-in data folder (Debian's tessdata); no user config files.
  if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
    Log::line(QStringLiteral("TextRecognizer"),
              QStringLiteral("the English text model would not load"));
    return nullptr;
  }
  api->SetPageSegMode(tesseract::PSM_AUTO);
  // Keeps Tesseract's own diagnostics (resolution guesses) off stderr.
  api->SetVariable("debug_file", "/dev/null");
  return api;
}

}  // namespace

QList<Line> recognizeNow(const QImage& image) {
  QList<Line> lines;
  if (image.isNull() || image.width() < 2 || image.height() < 2) return lines;
  letOpenMpSizeTeamsByLoad();
  Api api = startEngine();
  if (!api) return lines;
  // Transparent pixels read as white paper, as a viewer shows them.
  QImage flat(image.size(), QImage::Format_RGB888);
  flat.fill(Qt::white);
  {
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
      const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
      uchar* out = flat.scanLine(y);
      for (int x = 0; x < source.width(); ++x) {
        const QRgb p = in[x];
        const int a = qAlpha(p);
        out[3 * x + 0] = uchar(qRed(p) + (255 - a));
        out[3 * x + 1] = uchar(qGreen(p) + (255 - a));
        out[3 * x + 2] = uchar(qBlue(p) + (255 - a));
      }
    }
  }
  api->SetImage(flat.constBits(), flat.width(), flat.height(), 3, int(flat.bytesPerLine()));
  if (api->Recognize(nullptr) != 0) return lines;
  std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
  if (!it) return lines;
  const double w = flat.width();
  const double h = flat.height();
  constexpr tesseract::PageIteratorLevel kLine = tesseract::RIL_TEXTLINE;
  do {
    if (it->Empty(kLine)) continue;
    const std::unique_ptr<char[]> utf8(it->GetUTF8Text(kLine));
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!utf8 || !it->BoundingBox(kLine, &left, &top, &right, &bottom)) continue;
    Line line;
    line.text = QString::fromUtf8(utf8.get()).trimmed();
    if (line.text.isEmpty()) continue;
    line.confidence = std::clamp(double(it->Confidence(kLine)) / 100.0, 0.0, 1.0);
    line.box = QRectF(left / w, 1.0 - bottom / h, (right - left) / w, (bottom - top) / h);
    lines.append(line);
  } while (it->Next(kLine));
  return lines;
}

QCoro::Task<QList<Line>> recognize(QImage image) {
  // Named, not a temporary of the co_await (g++ 12 mishandles those).
  QFuture<QList<Line>> reading = QtConcurrent::run(&recognizeNow, image);
  co_return co_await reading;
}

}  // namespace TextRecognizer
