#include "Engine/Color/CameraDetect.h"

#include "Engine/Effects/CameraLogCurves.h"
#include "Platform/CacheKey.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/ThumbnailReader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace CameraDetector {

namespace {

bool allNumeric(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isNumber(); });
}

QString folderName(const QString& path) { return QFileInfo(path).absoluteDir().dirName(); }

// What identifies one version of a file on disk.
struct Stamp {
  qint64 size = -1;
  qint64 modified = 0;  // ms since the epoch
  bool operator==(const Stamp&) const = default;
};

// One stat call: the siblings row asks this for every file of the
// document after each revision.
Stamp stampOf(const QString& path) {
  const CacheKey::FileStamp s = CacheKey::stamp(path);
  if (s.size == 0 && s.modified == 0) return {};  // missing (or an empty file of 1970)
  return {s.size, static_cast<qint64>(std::floor(s.modified * 1000))};
}

struct Entry {
  Stamp stamp;
  CameraInfo info;
};

std::mutex cacheLock;
QHash<QString, Entry>& cache() {
  static QHash<QString, Entry> entries;  // guarded by cacheLock
  return entries;
}
std::atomic<int> detections{0};

}  // namespace

std::optional<NameGuess> guessFromName(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName().toUpper();
  const QString stem = info.completeBaseName().toUpper();
  const QString upperPath = QDir::fromNativeSeparators(path).toUpper();
  if (stem.startsWith(QLatin1String("P1")) && stem.size() == 8 &&
      allNumeric(QStringView(stem).right(6)))
    return NameGuess{QStringLiteral("Panasonic"), CameraLog::vlog};
  if (stem.startsWith(QLatin1String("DSC_")) || stem.startsWith(QLatin1String("DSCN")))
    return NameGuess{QStringLiteral("Nikon"), CameraLog::nlog};
  if (stem.startsWith(QLatin1String("MVI_")))
    return NameGuess{QStringLiteral("Canon"), CameraLog::clog3};
  if (stem.size() == 8 && stem[0] == QLatin1Char('A') && stem[4] == QLatin1Char('C'))
    return NameGuess{QStringLiteral("Canon"), CameraLog::clog3};
  if (stem.startsWith(QLatin1String("DJI_")))
    return NameGuess{QStringLiteral("DJI"), CameraLog::dlog};
  if (stem.startsWith(QLatin1Char('C')) && stem.size() == 5 &&
      allNumeric(QStringView(stem).right(4)))
    return NameGuess{QStringLiteral("Sony"), CameraLog::slog3};
  if (upperPath.contains(QLatin1String("/M4ROOT/")) ||
      upperPath.contains(QLatin1String("/XDROOT/")))
    return NameGuess{QStringLiteral("Sony"), CameraLog::slog3};
  if (name.endsWith(QLatin1String(".MXF")) && stem.contains(QLatin1String("_R")))
    return NameGuess{QStringLiteral("ARRI"), CameraLog::logC3};
  return std::nullopt;
}

bool readsAsLog(const std::optional<PictureStats>& stats) {
  return stats && stats->black >= 0.07 && stats->white <= 0.93 && stats->saturation < 0.3;
}

CameraInfo decide(const QString& path, const std::optional<QString>& make,
                  const std::optional<QString>& model, const std::optional<PictureStats>& stats) {
  const std::optional<NameGuess> guess = make ? std::nullopt : guessFromName(path);
  const std::optional<QString> cameraMake = make    ? make
                                            : guess ? std::optional(guess->make)
                                                    : std::nullopt;

  std::optional<CameraLog> curve;
  if (cameraMake) {
    const QString lower = cameraMake->toLower();
    if (lower.contains(QLatin1String("panasonic")) || lower.contains(QLatin1String("lumix")))
      curve = CameraLog::vlog;
    else if (lower.contains(QLatin1String("sony")))
      curve = CameraLog::slog3;
    else if (lower.contains(QLatin1String("canon")))
      curve = CameraLog::clog3;
    else if (lower.contains(QLatin1String("arri")))
      curve = CameraLog::logC3;
    else if (lower.contains(QLatin1String("nikon")))
      curve = CameraLog::nlog;
    else if (lower.contains(QLatin1String("dji")))
      curve = CameraLog::dlog;
    else if (guess)
      curve = guess->curve;
  }

  CameraInfo out;
  const QString stem = QFileInfo(path).completeBaseName().toUpper();
  if (make && model)
    out.key = *make + QLatin1Char(' ') + *model;
  else if (make)
    out.key = *make;
  else if (guess)
    out.key = guess->make + QStringLiteral(" · ") + stem.left(2) + QStringLiteral("…");
  else
    out.key = folderName(path);

  if (model)
    out.displayName = QString(*model).replace(QLatin1String("DC-"), QLatin1String("Lumix "));
  else if (cameraMake)
    out.displayName = *cameraMake;
  else
    out.displayName = folderName(path);

  out.make = cameraMake;
  out.model = model;
  const bool log = readsAsLog(stats);
  const QString black =
      log ? QString::number(static_cast<long long>(stats->black * 100)) : QString();
  if (log && !curve) {
    out.evidence =
        QStringLiteral("reads as log (black at ") + black + QStringLiteral("%), camera unknown");
  } else if (log) {
    out.evidence = out.displayName + QStringLiteral(" · reads as log (black at ") + black +
                   QStringLiteral("%) → ") + CameraLogCurves::displayName(*curve);
    out.suggestedLog = curve;
  } else if (cameraMake) {
    out.evidence = out.displayName + QStringLiteral(" · already Rec.709");
  }
  return out;
}

namespace {

std::optional<PictureStats> statsOf(const QString& path, const MediaInfo& media) {
  const double d = media.duration;
  if (media.isImage || !media.hasVideo || !media.durationValid || !(d > 0)) return std::nullopt;
  auto opened = ThumbnailReader::open(path);
  if (!opened) return std::nullopt;
  ThumbnailReader& reader = opened.value();

  std::vector<float> lumas;
  double satSum = 0;
  qint64 satCount = 0;
  for (double f : {0.1, 0.5, 0.9}) {
    const double at = std::max(0.0, std::min(d * f, d - 0.05));
    const double ticks = std::round(at * 600) / 600;  // the 1/600 s grid
    auto frame = reader.frame(ticks, 1.0, QSize(160, 160));
    if (!frame) continue;
    const QImage image = frame.value().convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); y += 2) {
      const uchar* row = image.constScanLine(y);
      for (int x = 0; x < image.width(); x += 2) {
        const int R = row[x * 4], G = row[x * 4 + 1], B = row[x * 4 + 2];
        lumas.push_back(float(0.2126 * R + 0.7152 * G + 0.0722 * B) / 255.0f);
        const int top = std::max({R, G, B});
        if (top > 0) {
          satSum += double(top - std::min({R, G, B})) / top;
          ++satCount;
        }
      }
    }
  }
  if (lumas.size() <= 100) return std::nullopt;
  std::sort(lumas.begin(), lumas.end());
  const size_t n = lumas.size();
  PictureStats stats;
  stats.black = lumas[size_t((n - 1) * 0.005)];
  stats.white = lumas[size_t((n - 1) * 0.995)];
  stats.saturation = satCount > 0 ? satSum / satCount : 0;
  return stats;
}

}  // namespace

std::optional<PictureStats> pictureStats(const QString& path) {
  auto probed = MediaProbe::probe(path);
  if (!probed) return std::nullopt;
  return statsOf(path, probed.value());
}

CameraInfo detect(const QString& path) {
  ++detections;
  auto probed = MediaProbe::probe(path);
  if (!probed) return decide(path, std::nullopt, std::nullopt, std::nullopt);
  const MediaInfo& media = probed.value();
  return decide(path, media.cameraMake, media.cameraModel, statsOf(path, media));
}

std::optional<CameraInfo> cached(const QString& path) {
  const Stamp now = stampOf(path);
  std::lock_guard guard(cacheLock);
  const auto it = cache().constFind(path);
  if (it == cache().constEnd() || !(it->stamp == now)) return std::nullopt;
  return it->info;
}

CameraInfo infoNow(const QString& path) {
  if (auto hit = cached(path)) return *hit;
  // Stamped before the read: a file changed during it is read again next time.
  const Stamp stamp = stampOf(path);
  CameraInfo info = detect(path);
  std::lock_guard guard(cacheLock);
  cache().insert(path, Entry{stamp, info});
  return info;
}

QCoro::Task<CameraInfo> info(QString path) {
  // A named future: g++ 12 destroys a capturing lambda twice when it is a
  // temporary inside a co_await expression.
  auto work = QtConcurrent::run([path] { return infoNow(path); });
  co_return co_await work;
}

int detectionCount() { return detections.load(); }

}  // namespace CameraDetector
