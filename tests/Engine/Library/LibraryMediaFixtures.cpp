#include "LibraryMediaFixtures.h"

#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

namespace LibraryMedia {

namespace {

QString sandboxFile(const QString& name) {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/library-media");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

}  // namespace

QString floatWav(const QString& name, const QList<float>& samples, int rate, int channels) {
  const QString path = sandboxFile(name);
  return MediaFiles::writeAll(path, MediaFiles::floatWav(samples, rate, channels)) ? path
                                                                                   : QString();
}

QString silentVideo(const QString& name, double seconds) {
  const QString path = sandboxFile(name);
  const QString length = QString::number(seconds);
  if (!TestSupport::runFfmpeg({"-f", "lavfi", "-i",
                               "testsrc=size=160x90:rate=25:duration=" + length, "-c:v", "libx264",
                               "-g", "25", "-pix_fmt", "yuv420p", path}))
    return {};
  return path;
}

QString videoWithTone(const QString& name, double seconds) {
  const QString path = sandboxFile(name);
  const QString length = QString::number(seconds);
  if (!TestSupport::runFfmpeg(
          {"-f",       "lavfi",   "-i",        "testsrc=size=160x90:rate=25:duration=" + length,
           "-f",       "lavfi",   "-i",        "sine=frequency=440:duration=" + length,
           "-c:v",     "libx264", "-g",        "25",
           "-pix_fmt", "yuv420p", "-c:a",      "aac",
           "-ac",      "2",       "-shortest", path}))
    return {};
  return path;
}

QString folder(const QString& name) {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/library-folders/") + name;
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  return dir;
}

}  // namespace LibraryMedia
