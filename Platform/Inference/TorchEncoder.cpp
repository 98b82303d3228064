// libtorch first: its headers name members "slots", which Qt's keyword macro
// would rewrite.
#include <torch/script.h>
// (after the script header, which makes its types complete)
#include <ATen/Parallel.h>

#include "Platform/Inference/TorchEncoder.h"

#include "Platform/Log.h"
#include "Platform/Vision/VisualSearchError.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <dlfcn.h>

#include <algorithm>
#include <mutex>

namespace {

constexpr int kDimension = 768;
constexpr int kTokens = 64;
constexpr int kLargestImage = 4096;
const char* const kInfoFile = "qor-visual.json";

QString shortText(const c10::Error& e) {
  return QString::fromStdString(e.what_without_backtrace()).section(QLatin1Char('\n'), 0, 0);
}

// OpenBLAS's thread cap, looked up in whatever the process loaded as its BLAS
// (Debian's libblas.so.3 is OpenBLAS or the reference one, by alternatives).
using BlasSetter = void (*)(int);
using BlasGetter = int (*)();

BlasSetter blasSetter() {
  static const auto f =
      reinterpret_cast<BlasSetter>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  return f;
}

BlasGetter blasGetter() {
  static const auto f =
      reinterpret_cast<BlasGetter>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  return f;
}

// Copies a [count, dimension] float output out, or gives nothing when the
// output is anything else.
std::optional<std::vector<float>> embeddings(const c10::IValue& output, int count, int dimension) {
  if (!output.isTensor()) return std::nullopt;
  at::Tensor t = output.toTensor();
  if (!t.is_floating_point() || t.dim() != 2 || t.size(0) != count || t.size(1) != dimension)
    return std::nullopt;
  t = t.to(torch::kFloat).contiguous();
  const float* data = t.data_ptr<float>();
  return std::vector<float>(data, data + t.numel());
}

class TorchVisualEncoder final : public VisualEncoder {
 public:
  TorchVisualEncoder(torch::jit::Module module, VisualEncoderInfo info, QString name)
      : module_(std::move(module)), info_(std::move(info)), name_(std::move(name)) {}

  const VisualEncoderInfo& info() const override { return info_; }

  std::vector<float> encodeImages(const std::vector<float>& pixels, int count) override {
    const int64_t side = info_.size;
    if (info_.input != QLatin1String("image") || count < 1 ||
        pixels.size() != size_t(count) * 3 * side * side)
      throw VisualSearchError::model(QStringLiteral("image input missing"));
    // from_blob does not copy; the input is only read.
    at::Tensor input =
        torch::from_blob(const_cast<float*>(pixels.data()), {count, 3, side, side}, torch::kFloat);
    auto out = run(input, count);
    if (!out) throw VisualSearchError::model(QStringLiteral("no image embedding"));
    return std::move(*out);
  }

  std::vector<float> encodeTokens(const std::vector<int32_t>& tokens, int count) override {
    if (info_.input != QLatin1String("tokens") || count < 1 ||
        tokens.size() != size_t(count) * info_.size)
      throw VisualSearchError::model(QStringLiteral("no text embedding"));
    at::Tensor input = torch::from_blob(const_cast<int32_t*>(tokens.data()),
                                        {count, int64_t(info_.size)}, torch::kInt);
    auto out = run(input, count);
    if (!out) throw VisualSearchError::model(QStringLiteral("no text embedding"));
    return std::move(*out);
  }

  // One forward in inference mode; nothing when the output is not
  // [count, dimension] floats. Torch's own failures become model problems.
  std::optional<std::vector<float>> run(const at::Tensor& input, int count) {
    try {
      c10::InferenceMode inference;
      return embeddings(module_.forward({input}), count, info_.dimension);
    } catch (const c10::Error& e) {
      throw VisualSearchError::model(name_ + QStringLiteral(" failed: ") + shortText(e));
    } catch (const std::exception& e) {
      throw VisualSearchError::model(name_ + QStringLiteral(" failed: ") +
                                     QString::fromUtf8(e.what()).section(QLatin1Char('\n'), 0, 0));
    }
  }

 private:
  // forward() does not change the module; it is not const in libtorch's API.
  torch::jit::Module module_;
  VisualEncoderInfo info_;
  QString name_;
};

std::optional<VisualEncoderInfo> readInfo(const std::string& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  VisualEncoderInfo info;
  info.input = o.value(QLatin1String("input")).toString();
  info.size = o.value(QLatin1String("size")).toInt(0);
  info.dimension = o.value(QLatin1String("dimension")).toInt(0);
  const bool image =
      info.input == QLatin1String("image") && info.size >= 1 && info.size <= kLargestImage;
  const bool tokens = info.input == QLatin1String("tokens") && info.size == kTokens;
  if (!(image || tokens) || info.dimension != kDimension) return std::nullopt;
  return info;
}

}  // namespace

namespace TorchEncoder {

std::unique_ptr<VisualEncoder> load(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  torch::jit::ExtraFilesMap extra{{kInfoFile, ""}};
  torch::jit::Module module;
  try {
    module = torch::jit::load(path.toStdString(), torch::kCPU, extra);
  } catch (const c10::Error& e) {
    throw VisualSearchError::model(name + QStringLiteral(" could not be loaded: ") + shortText(e));
  } catch (const std::exception& e) {
    throw VisualSearchError::model(name + QStringLiteral(" could not be loaded: ") +
                                   QString::fromUtf8(e.what()));
  }
  const std::optional<VisualEncoderInfo> info = readInfo(extra[kInfoFile]);
  if (!info)
    throw VisualSearchError::model(name + QStringLiteral(" is not a picture-search encoder (") +
                                   QLatin1String(kInfoFile) + QLatin1Char(')'));
  module.eval();
  auto encoder = std::make_unique<TorchVisualEncoder>(std::move(module), *info, name);
  // One forward of a zero input proves the output's shape before any caller
  // relies on it.
  at::Tensor probe = info->input == QLatin1String("image")
                         ? torch::zeros({1, 3, info->size, info->size}, torch::kFloat)
                         : torch::zeros({1, info->size}, torch::kInt);
  if (!encoder->run(probe, 1))
    throw VisualSearchError::model(name + QStringLiteral(" gives no ") +
                                   QString::number(kDimension) +
                                   QStringLiteral("-value embedding"));
  Log::line(QStringLiteral("inference"), QStringLiteral("loaded %1 (%2 %3, %4 threads)")
                                             .arg(name, info->input)
                                             .arg(info->size)
                                             .arg(at::get_num_threads()));
  return encoder;
}

void setThreads(int threads) {
  threads = std::max(threads, 1);
  at::set_num_threads(threads);
  if (BlasSetter set = blasSetter()) set(threads);
}

void install() { VisualEncoders::install(&TorchEncoder::load, &TorchEncoder::setThreads); }

int torchThreads() { return at::get_num_threads(); }

int blasThreads() {
  BlasGetter get = blasGetter();
  return get ? get() : 0;
}

}  // namespace TorchEncoder
