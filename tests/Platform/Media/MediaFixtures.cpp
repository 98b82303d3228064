#include "MediaFixtures.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace MediaFixtures {
namespace {

QString root() {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/media");
  QDir().mkpath(dir);
  return dir;
}

// Starting ffmpeg costs far more than encoding these tiny files, so each
// batch is one ffmpeg run with several outputs. Per-output options come
// right before each output name.
struct Batch {
  QStringList inputs;
  QList<QPair<QString, QStringList>> outputs;  // name, options
};

const QStringList kH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};

// The frame-identity corpus: keyframes every 40 frames, 3 B-frames, no extra
// keyframes on scene cuts (every frame is a "cut" here).
const QStringList kLongGopH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p",      "-g",
                                  "40",   "-bf",     "3",        "-x264-params", "scenecut=0"};
const QStringList kLongGopHevc = {
    "-c:v",    "libx265",      "-pix_fmt",
    "yuv420p", "-x265-params", "keyint=40:min-keyint=40:bframes=3:scenecut=0:log-level=error"};
const QStringList kLongGopVp9 = {"-c:v", "libvpx-vp9", "-g", "40",   "-deadline",
                                 "good", "-cpu-used",  "8",  "-b:v", "200k"};

// Name and codec options of each file in the frame-identity corpus (input 4).
const QList<QPair<QString, QStringList>> kIdentityCorpus = {
    {"frames.mp4", kLongGopH264},     {"frames.mov", kLongGopH264},  {"frames.mkv", kLongGopHevc},
    {"frames.webm", kLongGopVp9},     {"frames.avi", kLongGopH264},  {"frames.ts", kLongGopH264},
    {"frames-hevc.ts", kLongGopHevc}, {"frames.m2ts", kLongGopH264},
};

Batch originals() {
  Batch batch = {
      {"-f",
       "lavfi",
       "-i",
       "testsrc=size=160x90:rate=25:duration=1",  // 0
       "-f",
       "lavfi",
       "-i",
       "sine=frequency=440:duration=1",  // 1
       "-f",
       "lavfi",
       "-i",
       "testsrc=size=80x45:rate=25:duration=1",  // 2
       "-f",
       "lavfi",
       "-i",  // 3
       "color=c=black:s=160x90:r=25:d=2,format=yuv420p,geq=lum='16+4*N':cb=128:cr=128",
       "-f",
       "lavfi",
       "-i",  // 4
       "testsrc=size=64x48:rate=25:duration=3.6,hue=h=n*37"},
      {{"h264_aac.mp4", QStringList{"-map", "0:v", "-map", "1:a"} + kH264 +
                            QStringList{"-c:a", "aac", "-shortest"}},
       {"prores.mov", {"-map", "0:v", "-c:v", "prores_ks", "-pix_fmt", "yuv422p10le"}},
       {"sine.wav", {"-map", "1:a", "-c:a", "pcm_s16le"}},
       {"still.png", {"-map", "0:v", "-frames:v", "1"}},
       {"still.jpg", {"-map", "0:v", "-frames:v", "1", "-q:v", "2"}},
       {"small.png", {"-map", "2:v", "-frames:v", "1"}},
       {"dated.mp4", QStringList{"-map", "0:v"} + kH264 +
                         QStringList{"-metadata", "creation_time=2024-05-06T07:08:09Z"}},
       {"anamorphic.mp4", QStringList{"-map", "0:v", "-vf", "setsar=2"} + kH264},
       {"counter.mp4", {"-map", "3:v", "-c:v", "libx264", "-qp", "0", "-g", "10", "-bf", "2"}}}};
  for (const auto& [name, codec] : kIdentityCorpus)
    batch.outputs.append({name, QStringList{"-map", "4:v"} + codec});
  return batch;
}

// Files made from the originals.
Batch derived(const QString& dir) {
  return {{"-i", dir + "/h264_aac.mp4", "-i", dir + "/still.png", "-f", "lavfi", "-i",
           "sine=frequency=440:duration=1"},
          {{"turned270.mp4", {"-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=270"}},
           {"turned90.mp4", {"-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=90"}},
           {"cover.mp3",
            {"-map", "2:a", "-map", "1:v", "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v",
             "attached_pic", "-id3v2_version", "3"}}}};
}

// Every picture of each corpus file, decoded in one pass from the start (no
// seeking) in presentation order, as raw RGBA: "<name>.rgba".
Batch references(const QString& dir) {
  Batch batch;
  int input = 0;
  for (const auto& [name, codec] : kIdentityCorpus) {
    batch.inputs << "-i" << dir + '/' + name;
    batch.outputs.append({name + ".rgba",
                          {"-map", QString("%1:v").arg(input++), "-fps_mode", "passthrough",
                           // the conversion StillFrame makes
                           "-sws_flags", "bicubic+accurate_rnd+full_chroma_int", "-f", "rawvideo",
                           "-pix_fmt", "rgba"}});
  }
  return batch;
}

QStringList arguments(const Batch& batch, const QString& dir) {
  QStringList args = batch.inputs;
  for (const auto& [name, options] : batch.outputs) args << options << dir + '/' + name;
  return args;
}

// The generated files are shared by every test process of a run (ctest
// starts one per test), in a folder beside the test binary named after a
// hash of the recipes, so a changed recipe makes fresh files. A lock file
// lets one process make them while the others wait; the "complete" marker
// is written last, so an interrupted run is made again.
QString sharedFolder() {
  static const QString folder = [] {
    const QString placeholder = QStringLiteral("{dir}");
    const QByteArray recipe =
        (arguments(originals(), placeholder) + arguments(derived(placeholder), placeholder) +
         arguments(references(placeholder), placeholder))
            .join('\n')
            .toUtf8();
    const QString dir =
        QCoreApplication::applicationDirPath() + "/media-fixtures/" +
        QCryptographicHash::hash(recipe, QCryptographicHash::Sha256).toHex().left(16);
    const QString marker = dir + "/complete";
    if (QFileInfo::exists(marker)) return dir;
    QDir().mkpath(dir);
    QLockFile lock(dir + ".lock");
    lock.setStaleLockTime(120000);
    if (!lock.lock()) return QString();
    if (QFileInfo::exists(marker)) return dir;
    const bool made = TestSupport::runFfmpeg(arguments(originals(), dir)) &&
                      TestSupport::runFfmpeg(arguments(derived(dir), dir)) &&
                      TestSupport::runFfmpeg(arguments(references(dir), dir));
    QFile done(marker);
    if (!made || !done.open(QIODevice::WriteOnly)) return QString();
    return dir;
  }();
  return folder;
}

// still.jpg with an EXIF block saying "turn a quarter clockwise to view"
// (orientation 6), placed right after the start-of-image marker.
QByteArray exifTurned(const QByteArray& jpeg) {
  // Little-endian TIFF header, one IFD entry: tag 0x0112, SHORT, count 1, value 6.
  const QByteArray tiff = QByteArray::fromHex(
      "49492a0008000000"
      "0100"
      "120103000100000006000000"
      "00000000");
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  const int length = int(payload.size()) + 2;
  QByteArray app1 = QByteArray::fromHex("ffe1");
  app1 += char(length >> 8);
  app1 += char(length & 0xff);
  return jpeg.left(2) + app1 + payload + jpeg.mid(2);
}

}  // namespace

QString path(const QString& name) {
  const QString dir = sharedFolder();
  if (dir.isEmpty()) return {};
  if (name == "exif6.jpg") {
    const QString out = root() + '/' + name;
    QFile jpeg(dir + "/still.jpg");
    if (!QFileInfo::exists(out) && jpeg.open(QIODevice::ReadOnly))
      writeFile(name, exifTurned(jpeg.readAll()));
    return QFileInfo(out).isFile() ? out : QString();
  }
  const QString out = dir + '/' + name;
  return QFileInfo(out).isFile() ? out : QString();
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
