#include "support/MediaFiles.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>

namespace MediaFiles {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray rawVideo(const QStringList& input, const RawVideo& how) {
  const QString program = TestSupport::ffmpegPath();
  if (program.isEmpty()) return {};
  QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                   QStringLiteral("error")};
  if (how.seekSeconds >= 0) args << QStringLiteral("-ss") << QString::number(how.seekSeconds);
  args << input;
  if (!how.filter.isEmpty()) args << QStringLiteral("-vf") << how.filter;
  if (how.frames > 0) args << QStringLiteral("-frames:v") << QString::number(how.frames);
  args << QStringLiteral("-pix_fmt") << how.pixelFormat << QStringLiteral("-f")
       << QStringLiteral("rawvideo") << QStringLiteral("pipe:1");
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(program, args);
  if (!p.waitForFinished(TestSupport::hangGuardMs())) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

QByteArray decode(const QString& path, const RawVideo& how) {
  return rawVideo({QStringLiteral("-i"), path}, how);
}

QByteArray frameNumber(const QString& path, int n, const QString& pixelFormat) {
  return decode(path, {.pixelFormat = pixelFormat,
                       .filter = QStringLiteral("select=eq(n\\,%1)").arg(n),
                       .frames = 1});
}

double luma(unsigned rgb) {
  return 0.2126 * ((rgb >> 16) & 0xff) + 0.7152 * ((rgb >> 8) & 0xff) + 0.0722 * (rgb & 0xff);
}

Ink inkOf(const QByteArray& rgb, QSize size, double background, double text) {
  const int w = size.width(), h = size.height();
  Ink ink;
  ink.coverage = QImage(size, QImage::Format_Grayscale8);
  ink.coverage.fill(0);
  if (rgb.size() < qsizetype(w) * h * 3) return ink;
  const auto* p = reinterpret_cast<const uchar*>(rgb.constData());
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    uchar* line = ink.coverage.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const uchar* q = p + (qsizetype(y) * w + x) * 3;
      const double l = 0.2126 * q[0] + 0.7152 * q[1] + 0.0722 * q[2];
      const double c = std::clamp((l - background) / (text - background), 0.0, 1.0);
      line[x] = uchar(std::lround(c * 255));
      if (c < 0.06) continue;
      ink.sum += c;
      if (c > 0.5) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right >= 0) ink.box = QRect(QPoint(left, top), QPoint(right, bottom));
  return ink;
}

namespace {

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

QByteArray silentWav(int samples, int rate, int channels) {
  const quint32 bytes = quint32(samples) * quint32(channels) * 2;
  QByteArray wav("RIFF");
  put32(wav, 36 + bytes);
  wav.append("WAVEfmt ");
  put32(wav, 16);
  put16(wav, 1);  // PCM
  put16(wav, quint16(channels));
  put32(wav, quint32(rate));
  put32(wav, quint32(rate * channels * 2));
  put16(wav, quint16(channels * 2));
  put16(wav, 16);
  wav.append("data");
  put32(wav, bytes);
  wav.append(QByteArray(qsizetype(bytes), '\0'));
  return wav;
}

QByteArray floatWav(const QList<float>& samples, int rate, int channels) {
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
  return wav;
}

QString boxedClip() {
  static QTemporaryDir dir(QDir::homePath() + QStringLiteral("/qor-boxed-XXXXXX"));
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("boxed.mp4"));
    const bool made =
        TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=white:s=1280x720:r=10:d=2", "-vf",
                                "drawbox=x=384:y=288:w=512:h=144:color=black:t=fill", "-c:v",
                                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file});
    return made && QFileInfo(file).size() > 0 ? file : QString();
  }();
  return path;
}

bool hdrMovie(const QString& path, const QString& transfer, const QString& size) {
  return TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25:duration=0.5", "-c:v", "libx264",
       "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020",
       "-color_trc", transfer, "-colorspace", "bt2020nc", path});
}

bool twoSoundTrackMovie(const QString& path, const QString& size) {
  return TestSupport::runFfmpeg(
      {"-f",      "lavfi",     "-i",       "testsrc=size=" + size + ":rate=25:duration=0.5",
       "-f",      "lavfi",     "-i",       "sine=frequency=440:duration=0.5",
       "-f",      "lavfi",     "-i",       "sine=frequency=880:duration=0.5",
       "-map",    "0",         "-map",     "1",
       "-map",    "2",         "-c:v",     "libx264",
       "-preset", "ultrafast", "-pix_fmt", "yuv420p",
       "-c:a",    "aac",       path});
}

}  // namespace MediaFiles
