#include "Platform/Image/CvModule.h"

#include "Platform/Log.h"
#include "Platform/Modules.h"

#include <new>

namespace CvModule {

namespace {

struct Opened {
  const Runtime* runtime = nullptr;
  QString failure;
};

bool complete(const Runtime* r) {
  return r && r->version == kVersion && r->blur && r->resize && r->padEdges && r->dilate &&
         r->warpAffine;
}

const Opened& opened() {
  static const Opened once = [] {
    const QString path = Modules::path(QLatin1String(kFileName));
    const auto fail = [&](const QString& why) {
      const QString text =
          QStringLiteral("The picture kernels can't be loaded: %1: %2").arg(path, why);
      Log::line(QStringLiteral("Image"),
                text + QStringLiteral("; blurs, glows, resamplings and dilations leave their "
                                      "pictures as they are"));
      return Opened{nullptr, text};
    };
    const Modules::Symbol entry = Modules::resolve(path, kEntryPoint);
    if (!entry.function) return fail(entry.failure);
    const Runtime* r = reinterpret_cast<const Runtime* (*)()>(entry.function)();
    if (!complete(r)) return fail(QStringLiteral("of another build of the program"));
    return Opened{r, {}};
  }();
  return once;
}

constexpr std::align_val_t kAlignment{64};

}  // namespace

const Runtime* runtime() { return opened().runtime; }

QString failure() { return opened().failure; }

void Scratch::Free::operator()(uint8_t* p) const { ::operator delete[](p, kAlignment); }

const Buffer& Scratch::fit(int width, int height, Kind kind) {
  const size_t stride = size_t(std::max(width, 0)) * bytesPerPixel(kind);
  const size_t size = stride * size_t(std::max(height, 0));
  if (size > capacity_) {
    bytes_.reset();
    bytes_.reset(static_cast<uint8_t*>(::operator new[](size, kAlignment)));
    capacity_ = size;
  }
  buffer_ = Buffer{bytes_.get(), width, height, stride, kind};
  return buffer_;
}

}  // namespace CvModule
