// The text recognizer's module: Tesseract's engine behind the entry point
// Platform/Ocr/OcrModule.h describes. The program opens this library on the
// first reading.

#include "Platform/Log.h"
#include "Platform/Ocr/OcrModule.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using OcrModule::Line;

// Tesseract's recogniser runs OpenMP teams of a fixed size whose workers
// spin while they wait. On a busy machine (an export, a build beside qor)
// those spinning workers fight for the cores and one line takes a minute
// instead of a second. Dynamic teams let the OpenMP runtime size each team
// by the cores that are free. The setting belongs to the calling thread, so
// it is made on every thread that starts an engine; the runtime is reached by name
// because Tesseract may be built without it.
void letOpenMpSizeTeamsByLoad() {
  using SetDynamic = void (*)(int);
  static const auto setDynamic =
      reinterpret_cast<SetDynamic>(::dlsym(RTLD_DEFAULT, "omp_set_dynamic"));
  if (setDynamic) setDynamic(1);
}

struct EngineImpl {
  tesseract::TessBaseAPI api;
};

OcrModule::Engine* start() {
  letOpenMpSizeTeamsByLoad();
  auto engine = std::make_unique<EngineImpl>();
  // The compiled-in data folder (Debian's tessdata); no user config files.
  if (engine->api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
    Log::line(QStringLiteral("TextRecognizer"),
              QStringLiteral("the English text model would not load"));
    return nullptr;
  }
  engine->api.SetPageSegMode(tesseract::PSM_AUTO);
  // Keeps Tesseract's own diagnostics (resolution guesses) off stderr.
  engine->api.SetVariable("debug_file", "/dev/null");
  return reinterpret_cast<OcrModule::Engine*>(engine.release());
}

void end(OcrModule::Engine* engine) {
  auto* e = reinterpret_cast<EngineImpl*>(engine);
  if (!e) return;
  e->api.End();
  delete e;
}

void setLocalThreshold(OcrModule::Engine* engine, bool local) {
  reinterpret_cast<EngineImpl*>(engine)->api.SetVariable("thresholding_method", local ? "2" : "0");
}

QList<Line> pass(OcrModule::Engine* engine, const QImage& flat) {
  tesseract::TessBaseAPI& api = reinterpret_cast<EngineImpl*>(engine)->api;
  QList<Line> lines;
  api.SetImage(flat.constBits(), flat.width(), flat.height(), 3, int(flat.bytesPerLine()));
  if (api.Recognize(nullptr) != 0) return lines;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return lines;
  const double w = flat.width();
  const double h = flat.height();
  constexpr tesseract::PageIteratorLevel kLine = tesseract::RIL_TEXTLINE;
  constexpr tesseract::PageIteratorLevel kWord = tesseract::RIL_WORD;
  // Walked word by word; a line is opened at its first word and closed at
  // its last, its word confidences summed in between.
  std::optional<Line> open;
  double wordSum = 0;
  int words = 0;
  const auto close = [&] {
    if (open && !open->text.isEmpty()) {
      open->wordConfidence = words > 0 ? std::clamp(wordSum / words / 100.0, 0.0, 1.0) : 0.0;
      lines.append(*open);
    }
    open.reset();
    wordSum = 0;
    words = 0;
  };
  do {
    if (it->Empty(kWord)) continue;
    if (it->IsAtBeginningOf(kLine)) {
      close();
      const std::unique_ptr<char[]> utf8(it->GetUTF8Text(kLine));
      int left = 0, top = 0, right = 0, bottom = 0;
      if (utf8 && it->BoundingBox(kLine, &left, &top, &right, &bottom)) {
        Line line;
        line.text = QString::fromUtf8(utf8.get()).trimmed();
        line.confidence = std::clamp(double(it->Confidence(kLine)) / 100.0, 0.0, 1.0);
        line.box = QRectF(left / w, 1.0 - bottom / h, (right - left) / w, (bottom - top) / h);
        open = line;
      }
    }
    if (open) {
      wordSum += double(it->Confidence(kWord));
      ++words;
    }
  } while (it->Next(kWord));
  close();
  return lines;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const OcrModule::Runtime* qorOcrRuntime() {
  static const OcrModule::Runtime runtime{OcrModule::kVersion, &start, &end, &setLocalThreshold,
                                          &pass};
  return &runtime;
}
