#include "PreviewFixtures.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace PreviewFixtures {

namespace {

QString make(const QString& name, const QString& seconds, const QString& group) {
  const QString d = TestSupport::sandboxRoot() + "/preview-media";
  QDir().mkpath(d);
  const QString f = d + '/' + name;
  const bool made = TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=" + seconds, "-c:v", "libx264",
       "-preset", "ultrafast", "-g", group, "-keyint_min", group, "-sc_threshold", "0", "-bf", "3",
       "-pix_fmt", "yuv420p", f});
  return made && QFileInfo(f).size() > 0 ? f : QString();
}

}  // namespace

QString longGop() {
  static const QString file = make("gop250.mp4", "12", "250");
  return file;
}

QString shortGop() {
  static const QString file = make("gop25.mp4", "6", "25");
  return file;
}

QString atRate(int num, int den) {
  const QString d = TestSupport::sandboxRoot() + "/preview-media";
  QDir().mkpath(d);
  const QString f = d + QStringLiteral("/rate-%1-%2.mp4").arg(num).arg(den);
  if (QFileInfo(f).size() > 0) return f;
  const QString rate = QStringLiteral("%1/%2").arg(num).arg(den);
  const QString group = QString::number((num + den - 1) / den);
  const bool made = TestSupport::runFfmpeg(
      {"-f",
       "lavfi",
       "-i",
       "nullsrc=size=64x48:rate=" + rate + ":duration=3,geq=lum='16+mod(N*7\\,220)':cb=128:cr=128",
       "-c:v",
       "libx264",
       "-preset",
       "ultrafast",
       "-g",
       group,
       "-keyint_min",
       group,
       "-sc_threshold",
       "0",
       "-bf",
       "2",
       "-pix_fmt",
       "yuv420p",
       "-r",
       rate,
       f});
  return made && QFileInfo(f).size() > 0 ? f : QString();
}

QList<QByteArray> referenceLuma(const QString& file, QSize size) {
  const QString raw = file + ".yuv";
  if (!QFileInfo::exists(raw) &&
      !TestSupport::runFfmpeg({"-i", file, "-f", "rawvideo", "-pix_fmt", "yuv420p", raw}))
    return {};
  QFile f(raw);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  const qsizetype luma = qsizetype(size.width()) * size.height();
  const qsizetype picture = luma * 3 / 2;
  QList<QByteArray> out;
  for (qsizetype at = 0; at + picture <= all.size(); at += picture) out.append(all.mid(at, luma));
  return out;
}

bool waitFor(const std::function<bool()>& done, double seconds) {
  return TestSupport::waitUntil(done, static_cast<int>(seconds * 1000));
}

}  // namespace PreviewFixtures
