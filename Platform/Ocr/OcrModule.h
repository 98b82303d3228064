#pragma once
// Internal to Platform/Ocr. Tesseract lives in a module of its own
// ("libqor-ocr.so": Tesseract and its image, archive and network libraries,
// two dozen in all), opened by the first reading rather than linked, so a
// session that never reads lettering never maps them. The module is found
// beside the program (Platform/Modules).
//
// Thread contract: runtime() on any thread (opened once); an engine is used
// by one thread at a time.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

namespace OcrModule {

// One line as the engine reads it: box normalised, origin bottom left;
// confidences 0…1.
struct Line {
  QRectF box;
  QString text;
  double confidence = 0;
  double wordConfidence = 0;
};

struct Engine;  // the module's, opaque here

// What the module's C entry point ("qorOcrRuntime") gives.
struct Runtime {
  int version = 0;
  // An engine on the English LSTM model (automatic page layout, Tesseract's
  // own diagnostics off; OpenMP's teams sized by load on the calling
  // thread); null when the model would not load.
  Engine* (*start)() = nullptr;
  void (*end)(Engine* engine) = nullptr;
  // Binarise by each neighbourhood's contrast (Sauvola) or by one threshold.
  void (*setLocalThreshold)(Engine* engine, bool local) = nullptr;
  // One pass over an RGB888 picture: its lines in reading order.
  QList<Line> (*pass)(Engine* engine, const QImage& flat) = nullptr;
};
inline constexpr int kVersion = 1;
inline constexpr const char* kEntryPoint = "qorOcrRuntime";
inline constexpr const char* kFileName = "libqor-ocr.so";

// The module's runtime, opened on the first call; null when it is missing,
// does not open or is of another build (logged once).
const Runtime* runtime();

}  // namespace OcrModule
