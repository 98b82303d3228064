#include "Engine/Footage/VisualEmbedder.h"

#include "Engine/Footage/GemmaTokenizer.h"
#include "Engine/Footage/VisualModels.h"
#include "Platform/UserDefaults.h"
#include "Platform/Vision/VisualEncoder.h"
#include "Platform/Vision/VisualSearchError.h"
#include "Platform/Workers.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace VisualModels {
namespace {

// The warm-up's one thread: loading the encoders takes seconds, too long
// for Qt's global pool. Stopped with the application, after the load under
// way ends.
WorkerPool& warmUps() {
  static WorkerPool& pool = Workers::named(QStringLiteral("qor.visualWarmUp"), 1);
  return pool;
}

// State below is guarded by lock, but warming, which warm() reads and sets
// without it.
struct LoadState {
  std::mutex lock;
  std::optional<Loaded> loaded;
  std::atomic<bool> warming{false};
};

LoadState& loadState() {
  static LoadState s;
  return s;
}

}  // namespace

int visualThreads() {
  const int cores = std::max(QThread::idealThreadCount(), 1);
  const qint64 chosen = UserDefaults::standard().integer(QStringLiteral("qor.visualThreads"), 0);
  if (chosen >= 1) return int(std::min<qint64>(chosen, cores));
  return std::clamp(cores / 2, 1, 4);
}

Loaded models() {
  LoadState& s = loadState();
  std::lock_guard guard(s.lock);
  if (s.loaded) return *s.loaded;
  if (!isInstalled()) throw VisualSearchError(VisualSearchError::Kind::notInstalled);
  const QString dir = directory() + QLatin1Char('/');
  VisualEncoders::setThreads(visualThreads());
  Loaded l;
  l.image = VisualEncoders::load(dir + QStringLiteral("ImageEncoder.pt"));
  l.text = VisualEncoders::load(dir + QStringLiteral("TextEncoder.pt"));
  l.tokenizer =
      std::make_shared<const GemmaTokenizer>(dir + QStringLiteral("tokenizer/tokenizer.json"));
  s.loaded = l;
  return l;
}

void warm() {
  LoadState& s = loadState();
  if (!isInstalled() || s.warming.load()) return;
  {
    std::unique_lock guard(s.lock, std::try_to_lock);
    if (guard.owns_lock() && s.loaded) return;
  }
  // One warm-up per process, even when two callers race here.
  if (s.warming.exchange(true)) return;
  warmUps().start([] {
    try {
      models();
    } catch (...) {
      // The next models() call loads again and reports what failed.
    }
  });
}

void waitForWarmUp() { warmUps().waitForDone(); }

void forgetForTesting() {
  waitForWarmUp();
  LoadState& s = loadState();
  std::lock_guard guard(s.lock);
  s.loaded.reset();
  s.warming = false;
}

}  // namespace VisualModels

namespace VisualEmbedder {
namespace {

// Appends `image` stretched to side×side as three planes of floats 0…1
// (red, then green, then blue).
void appendPlanes(const QImage& image, int side, std::vector<float>& out) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32)
                         .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const size_t plane = size_t(side) * side;
  const size_t base = out.size();
  out.resize(base + 3 * plane);
  float* r = out.data() + base;
  float* g = r + plane;
  float* b = g + plane;
  constexpr float scale = 1.0f / 255.0f;
  for (int y = 0; y < side; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < side; ++x) {
      const size_t i = size_t(y) * side + x;
      r[i] = float(qRed(line[x])) * scale;
      g[i] = float(qGreen(line[x])) * scale;
      b[i] = float(qBlue(line[x])) * scale;
    }
  }
}

}  // namespace

std::vector<float> embedText(const QString& text) {
  const VisualModels::Loaded m = VisualModels::models();
  const VisualEncoderInfo& info = m.text->info();
  if (info.input != QLatin1String("tokens") || info.size != kTokens)
    throw VisualSearchError::model(QStringLiteral("no text embedding"));
  std::vector<float> out = m.text->encodeTokens(m.tokenizer->encode(text, kTokens), 1);
  if (out.size() != size_t(kDimension))
    throw VisualSearchError::model(QStringLiteral("no text embedding"));
  return normalized(std::move(out));
}

std::vector<std::vector<float>> embedImages(const QList<QImage>& images) {
  if (images.isEmpty()) return {};
  const VisualModels::Loaded m = VisualModels::models();
  const VisualEncoderInfo& info = m.image->info();
  if (info.input != QLatin1String("image") || info.size < 1)
    throw VisualSearchError::model(QStringLiteral("image input missing"));
  for (const QImage& image : images)
    if (image.isNull()) throw VisualSearchError::model(QStringLiteral("empty picture"));
  std::vector<std::vector<float>> result;
  result.reserve(size_t(images.size()));
  std::vector<float> pixels;
  for (qsizetype first = 0; first < images.size(); first += kBatch) {
    const int count = int(std::min<qsizetype>(kBatch, images.size() - first));
    pixels.clear();
    pixels.reserve(size_t(count) * 3 * info.size * info.size);
    for (int i = 0; i < count; ++i) appendPlanes(images[first + i], info.size, pixels);
    const std::vector<float> out = m.image->encodeImages(pixels, count);
    if (out.size() != size_t(count) * kDimension)
      throw VisualSearchError::model(QStringLiteral("no image embedding"));
    for (int i = 0; i < count; ++i)
      result.push_back(
          normalized({out.begin() + i * kDimension, out.begin() + (i + 1) * kDimension}));
  }
  return result;
}

std::vector<float> normalized(std::vector<float> values) {
  double sum = 0;
  for (float v : values) sum += double(v) * v;
  const float norm = float(std::sqrt(sum));
  if (norm > 1e-6f) {
    const float scale = 1.0f / norm;
    for (float& v : values) v *= scale;
  }
  return values;
}

}  // namespace VisualEmbedder
