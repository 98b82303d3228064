#include "support/BenchMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace BenchMedia {

std::string loadLabel() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return "load ?";
  return "load " + QString::fromLatin1(f.readAll()).section(' ', 0, 2).toStdString();
}

QString folder() { return QDir::tempPath() + QStringLiteral("/qor-bench"); }

QString madeOnce(const QString& name, const QStringList& args, int timeoutMs) {
  const QString path = folder() + QLatin1Char('/') + name;
  if (QFileInfo(path).size() > 0) return path;
  QDir().mkpath(QFileInfo(path).path());
  const QString partial = path + QStringLiteral(".part.") + QFileInfo(name).suffix();
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} +
                                             args + QStringList{partial});
  if (!ffmpeg.waitForFinished(timeoutMs) || ffmpeg.exitCode() != 0) return QString();
  return QFile::rename(partial, path) ? path : QString();
}

QString colourFootage() {
  static const QString file =
      madeOnce(QStringLiteral("colour-60s-1080p.mp4"),
               {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60", "-c:v",
                "libx264", "-preset", "ultrafast", "-g", "60", "-pix_fmt", "yuv420p"});
  return file;
}

ProjectState shotsOf(const QString& file, int count, int stride) {
  ProjectState state;
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(file);
  asset.name = QStringLiteral("bars");
  asset.duration = 60;
  state.library.append(asset);
  for (int i = 0; i < count; ++i) {
    VideoClip c;
    c.name = QStringLiteral("shot %1").arg(i + 1);
    c.sourceURL = asset.url;
    c.sourceStart = double((i * stride) % 9) * 6.0;
    c.sourceDuration = 6;
    c.timelineStart = i * 6.0;
    state.clips.append(c);
  }
  return state;
}

std::optional<NullDecode> ffmpegDecode(const QString& file) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-nostdin", "-loglevel", "info",
                                           "-benchmark", "-i", file, "-f", "null", "-"});
  if (!process.waitForFinished(3600000) || process.exitCode() != 0) return std::nullopt;
  const QString log = QString::fromUtf8(process.readAllStandardError());
  static const QRegularExpression rtime(
      QStringLiteral("bench: utime=\\S+ stime=\\S+ rtime=([0-9.]+)s"));
  const QRegularExpressionMatch m = rtime.match(log);
  if (!m.hasMatch()) return std::nullopt;
  static const QRegularExpression frames(QStringLiteral("frame=\\s*(\\d+)"));
  qint64 decoded = 0;
  for (QRegularExpressionMatchIterator all = frames.globalMatch(log); all.hasNext();)
    decoded = all.next().captured(1).toLongLong();
  return NullDecode{m.captured(1).toDouble(), decoded};
}

}  // namespace BenchMedia
