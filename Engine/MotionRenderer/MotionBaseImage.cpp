#include "Engine/MotionRenderer/MotionBaseImage.h"

#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/MotionRenderer/MotionPainters.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/Log.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <mutex>

namespace MotionRenderer {
namespace {

std::optional<QUrl> resolve(const MotionLayer& layer, const AssetURLProvider& assetURL) {
  if (!layer.assetId) return std::nullopt;
  std::optional<QUrl> url = assetURL ? assetURL(*layer.assetId) : std::nullopt;
  if (url && !url->isEmpty()) return url;
  static std::mutex lock;
  static auto* logged = new QSet<QString>;  // never destroyed: render threads may outlive main
  bool first = false;
  {
    std::lock_guard g(lock);
    if (!logged->contains(*layer.assetId)) {
      logged->insert(*layer.assetId);
      first = true;
    }
  }
  if (first)
    Log::line(QStringLiteral("motion"),
              QStringLiteral("asset %1 is not in the project's library; its layers draw nothing")
                  .arg(*layer.assetId));
  return std::nullopt;
}

// A still of `url` at source time `s`, `sizeRel` × W wide at (0, 0).
std::optional<Picture> still(const QUrl& url, double s, const MotionLayer& layer, QSize canvas) {
  const QImage frame =
      exactFrames() ? VideoFrameCache::exactFrame(url, s) : VideoFrameCache::frame(url, s);
  if (frame.isNull() || frame.width() <= 0) return std::nullopt;
  const double k = canvas.width() * layer.sizeRel / frame.width();
  if (!(k > 0) || !std::isfinite(k)) return std::nullopt;
  return Picture{frame, QTransform::fromScale(k, k)};
}

std::optional<Picture> web(const MotionLayer& layer, QSize canvas, double time, double clipDuration,
                           const AssetURLProvider& assetURL) {
  const QSize baked = WebMotionBaker::bakeCanvas(canvas);
  const WebMotionBaker::Job job(layer, baked, clipDuration);
  const QString movie = WebMotionBaker::moviePath(job);
  if (!QFileInfo::exists(movie)) {
    WebMotionBaker::requestBake(layer, baked, clipDuration, assetURL);
    return std::nullopt;
  }
  const double d = layer.webDurationSec.value_or(clipDuration);
  if (!(time >= 0) || time > d + 0.000001) return std::nullopt;
  return still(QUrl::fromLocalFile(movie), time, layer, canvas);
}

}  // namespace

double videoSourceTime(const MotionLayer& layer, double time) {
  double s = std::max(layer.sourceSpeed, 0.01) * time + layer.sourceStartSec;
  if (layer.sourceLoopSec && *layer.sourceLoopSec > 0.05)
    s = layer.sourceStartSec + std::fmod(s - layer.sourceStartSec, *layer.sourceLoopSec);
  return s;
}

std::optional<Picture> baseImage(const MotionLayer& layer, QSize canvas, double time,
                                 double clipDuration, const AssetURLProvider& assetURL,
                                 const Painters& p) {
  using Kind = MotionLayer::Kind;
  switch (layer.kind) {
    case Kind::image: {
      const std::optional<QUrl> url = resolve(layer, assetURL);
      if (!url || !p.image) return std::nullopt;
      return p.image(*url, layer, canvas);
    }
    case Kind::text:
      return p.text ? p.text(layer, canvas, time) : std::nullopt;
    case Kind::rect:
    case Kind::circle:
      return p.shape ? p.shape(layer, canvas, time) : std::nullopt;
    case Kind::path:
      return p.path ? p.path(layer, canvas, time) : std::nullopt;
    case Kind::video: {
      const std::optional<QUrl> url = resolve(layer, assetURL);
      if (!url) return std::nullopt;
      return still(*url, videoSourceTime(layer, time), layer, canvas);
    }
    case Kind::web:
      return web(layer, canvas, time, clipDuration, assetURL);
    case Kind::group:
      break;
  }
  return std::nullopt;
}

}  // namespace MotionRenderer
