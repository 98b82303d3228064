#include "MediaFixtures.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace MediaFixtures {
namespace {

QString root() {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/media");
  QDir().mkpath(dir);
  return dir;
}

const QStringList kTestsrc = {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=1"};
const QStringList kSine = {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
const QStringList kH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};

// ffmpeg arguments before the output path; {source} stands for another fixture.
QStringList recipe(const QString& name) {
  if (name == "h264_aac.mp4") return kTestsrc + kSine + kH264 + QStringList{"-c:a", "aac", "-shortest"};
  if (name == "prores.mov") return kTestsrc + QStringList{"-c:v", "prores_ks", "-pix_fmt", "yuv422p10le"};
  if (name == "sine.wav") return kSine + QStringList{"-c:a", "pcm_s16le"};
  if (name == "still.png") return kTestsrc + QStringList{"-frames:v", "1"};
  if (name == "still.jpg") return kTestsrc + QStringList{"-frames:v", "1", "-q:v", "2"};
  if (name == "small.png")
    return {"-f", "lavfi", "-i", "testsrc=size=80x45:rate=25:duration=1", "-frames:v", "1"};
  if (name == "turned270.mp4" || name == "turned90.mp4") {
    const QString degrees = name == "turned270.mp4" ? "270" : "90";
    return {"-i", "{h264_aac.mp4}", "-c", "copy", "-metadata:s:v:0", "rotate=" + degrees};
  }
  if (name == "dated.mp4") return kTestsrc + kH264 + QStringList{"-metadata", "creation_time=2024-05-06T07:08:09Z"};
  if (name == "anamorphic.mp4") return kTestsrc + QStringList{"-vf", "setsar=2"} + kH264;
  if (name == "cover.mp3")
    return kSine + QStringList{"-i", "{still.png}", "-map", "0:a", "-map", "1:v", "-c:a", "libmp3lame",
                               "-c:v", "png", "-disposition:v", "attached_pic", "-id3v2_version", "3"};
  if (name == "counter.mp4")
    return {"-f", "lavfi", "-i",
            "color=c=black:s=160x90:r=25:d=2,format=yuv420p,geq=lum='16+4*N':cb=128:cr=128",
            "-c:v", "libx264", "-qp", "0", "-g", "10", "-bf", "2"};
  return {};
}

}  // namespace

QString path(const QString& name) {
  static QMap<QString, QString> made;
  if (made.contains(name)) return made.value(name);
  QStringList args = recipe(name);
  if (args.isEmpty()) return {};
  for (QString& a : args) {
    if (a.startsWith('{') && a.endsWith('}')) {
      a = path(a.mid(1, a.size() - 2));
      if (a.isEmpty()) return {};
    }
  }
  const QString out = root() + '/' + name;
  if (!TestSupport::runFfmpeg(args << out) || !QFileInfo(out).isFile()) return {};
  made.insert(name, out);
  return out;
}

QString writeFile(const QString& name, const QByteArray& bytes) {
  const QString out = root() + '/' + name;
  QFile f(out);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  f.write(bytes);
  return out;
}

QString folder(const QString& name) {
  const QString out = root() + '/' + name;
  QDir(out).removeRecursively();
  QDir().mkpath(out);
  return out;
}

}  // namespace MediaFixtures
