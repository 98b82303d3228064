#include "Engine/Composition/BlankVideo.h"

#include "Platform/AppPaths.h"
#include "Platform/Log.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MovieWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <mutex>

namespace BlankVideo {
namespace {

constexpr int kWidth = 320, kHeight = 180;

std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::optional<QString> cached;  // guarded by lock()
std::atomic<int> generations{0};

// Opens within 3 s, has a video track and lasts at least 9.5 s.
bool isUsable(const QString& path) {
  const Media::MediaAsset asset(QUrl::fromLocalFile(path), std::chrono::seconds(3));
  const auto& loaded = asset.load();
  if (!loaded) return false;
  const auto video = asset.tracks(MediaType::video);
  if (!video || video.value().isEmpty()) return false;
  const MediaTime d = loaded.value().duration;
  return d.isNumeric() && d.seconds() >= 9.5;
}

MediaResult<bool> generate(const QString& path) {
  MovieWriterSettings settings;
  settings.container = MovieContainer::mp4;
  settings.video = MovieVideoSettings{VideoCodec::h264, kWidth, kHeight, 2, 0};
  auto made = MovieWriter::create(path, settings);
  if (!made) return made.error();
  auto& writer = made.value();
  QImage black(kWidth, kHeight, QImage::Format_ARGB32);
  black.fill(QColor(0, 0, 0, 255));
  for (int i = 0; i < 20; ++i) {
    auto appended = writer->appendVideo(black, MediaTime::make(i, 2));
    if (!appended) return appended.error();
  }
  ++generations;
  return writer->finish(MediaTime::make(20, 2));  // 10 s: the last frame lasts 0.5 s
}

}  // namespace

std::optional<QString> url() {
  std::lock_guard guard(lock());
  if (cached && QFileInfo::exists(*cached)) return cached;
  const QString folder = AppPaths::dataRoot();
  QDir().mkpath(folder);
  const QString final = folder + QStringLiteral("/blank-base.mp4");
  if (QFileInfo::exists(final)) {
    if (isUsable(final)) {
      cached = final;
      return cached;
    }
    QFile::remove(final);
  }
  const QString temp = folder + QStringLiteral("/blank-base.") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                       QStringLiteral(".mp4");
  const auto made = generate(temp);
  if (!made) {
    Log::outputLine(QStringLiteral("qor"),
                    QStringLiteral("blank base generation failed: ") + made.error().message);
    return std::nullopt;
  }
  QFile::remove(final);
  if (!QFile::rename(temp, final)) {
    Log::outputLine(
        QStringLiteral("qor"),
        QStringLiteral("blank base generation failed: the movie could not be moved to ") + final);
    return std::nullopt;
  }
  cached = final;
  return cached;
}

QCoro::Task<void> pregenerate() {
  // Fire and forget: the result is read again by url() under the lock.
  auto started = QtConcurrent::run([] { (void)url(); });
  Q_UNUSED(started);
  co_return;
}

int generationCount() { return generations.load(); }

void forgetForTesting() {
  std::lock_guard guard(lock());
  cached.reset();
}

}  // namespace BlankVideo
