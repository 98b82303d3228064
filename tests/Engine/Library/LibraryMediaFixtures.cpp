#include "LibraryMediaFixtures.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <bit>

namespace LibraryMedia {

namespace {

QString sandboxFile(const QString& name) {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/library-media");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

void put16(QByteArray& b, quint16 v) {
  char raw[2];
  qToLittleEndian(v, raw);
  b.append(raw, 2);
}
void put32(QByteArray& b, quint32 v) {
  char raw[4];
  qToLittleEndian(v, raw);
  b.append(raw, 4);
}

}  // namespace

QString floatWav(const QString& name, const QList<float>& samples, int rate, int channels) {
  QByteArray data;
  for (float s : samples) put32(data, std::bit_cast<quint32>(s));
  QByteArray wav("RIFF");
  put32(wav, quint32(4 + 26 + 12 + 8 + data.size()));
  wav.append("WAVE");
  wav.append("fmt ");
  put32(wav, 18);
  put16(wav, 3);  // IEEE float
  put16(wav, quint16(channels));
  put32(wav, quint32(rate));
  put32(wav, quint32(rate * channels * 4));
  put16(wav, quint16(channels * 4));
  put16(wav, 32);
  put16(wav, 0);
  wav.append("fact");
  put32(wav, 4);
  put32(wav, quint32(samples.size() / channels));
  wav.append("data");
  put32(wav, quint32(data.size()));
  wav.append(data);
  const QString path = sandboxFile(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(wav) != wav.size()) return {};
  return path;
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
