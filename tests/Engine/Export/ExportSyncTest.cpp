// An export keeps a clip's sound on its picture when the file's sound
// stream starts later or earlier than its picture stream: a white flash
// and a beep made at the same instant leave the exported movie together,
// also from a trimmed clip.

#include "support/ExportFrames.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kSoundBlock = 1024.0 / kRate;  // one AAC frame
constexpr double kFps = 30;

// 4 s at 30 fps with one white picture at 2 s of the file's clock, and a
// 1 kHz beep from 2 s on; the picture stream starts `pictureLate` seconds
// after the sound, or the sound `soundLate` after the picture.
QString offsetMovie(double soundLate, double pictureLate) {
  const QString path =
      QDir(TestSupport::sandboxRoot())
          .filePath(QStringLiteral("sync-%1-%2.mp4").arg(soundLate).arg(pictureLate));
  if (QFile::exists(path)) return path;
  const double flash = 2.0 - pictureLate, beep = 2.0 - soundLate;
  const QString video =
      QStringLiteral(
          "color=black:s=64x48:r=30:d=4,geq=lum='if(between(T,%1,%2),235,16)':cb=128:cr=128")
          .arg(flash - 0.001, 0, 'f', 3)
          .arg(flash + 0.001, 0, 'f', 3);
  const QString sound =
      QStringLiteral("aevalsrc='if(gte(t,%1),0.8*sin(2*PI*1000*(t-%1)),0)':s=48000:d=4")
          .arg(beep, 0, 'f', 6);
  // Both streams from 0, each event earlier by its stream's delay, then
  // copied with the delays, which the MP4's edit lists keep.
  const QString events = path + ".events.mkv";
  const QStringList make = {"-f",       "lavfi",   "-i",   video,     "-f",      "lavfi",
                            "-i",       sound,     "-c:v", "libx264", "-preset", "ultrafast",
                            "-pix_fmt", "yuv420p", "-c:a", "aac",     events};
  const QStringList delay = {"-itsoffset", QString::number(pictureLate),
                             "-i",         events,
                             "-itsoffset", QString::number(soundLate),
                             "-i",         events,
                             "-map",       "0:v",
                             "-map",       "1:a",
                             "-c",         "copy",
                             path};
  return TestSupport::runFfmpeg(make) && TestSupport::runFfmpeg(delay) ? path : QString();
}

// Seconds of the first white picture of the exported movie.
std::optional<double> flashIn(const QString& movie) {
  MediaFiles::RawVideo how;
  how.pixelFormat = QStringLiteral("gray");
  how.filter = QStringLiteral("scale=16:16");
  const QByteArray frames = MediaFiles::decode(movie, how);
  for (qsizetype f = 0; f * 256 < frames.size(); ++f)
    if (uchar(frames[f * 256 + 8 * 16 + 8]) > 128) return double(f) / kFps;
  return std::nullopt;
}

// Seconds of the beep's onset in the exported movie's sound.
std::optional<double> beepIn(const QString& movie) {
  QProcess p;
  p.start(TestSupport::ffmpegPath(), {"-v", "error", "-i", movie, "-map", "0:a:0", "-ac", "1",
                                      "-ar", QString::number(kRate), "-f", "f32le", "-"});
  if (!p.waitForFinished(TestSupport::hangGuardMs()) || p.exitCode() != 0) return std::nullopt;
  const QByteArray raw = p.readAllStandardOutput();
  const auto* samples = reinterpret_cast<const float*>(raw.constData());
  for (qsizetype i = 0; i < raw.size() / qsizetype(sizeof(float)); ++i)
    if (std::abs(samples[i]) >= 0.4f) return double(i) / kRate;
  return std::nullopt;
}

}  // namespace

TEST(ExportSync, SoundStaysOnThePictureWhenOneStreamStartsLater) {
  struct Case {
    const char* name;
    double soundLate, pictureLate;
    double sourceStart;  // the clip's in point; the flash is at 2 s of the file
  };
  const Case cases[] = {
      {"sound 0.478 s late", 0.478, 0, 0},
      {"picture 0.5 s late", 0, 0.5, 0},
      {"sound late, trimmed to 1.2 s", 0.478, 0, 1.2},
      {"picture late, trimmed to 1.2 s", 0, 0.5, 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = offsetMovie(c.soundLate, c.pictureLate);
    ASSERT_FALSE(source.isEmpty());
    ProjectState state;
    state.ratio = CanvasRatio::square;
    VideoClip clip;
    clip.sourceURL = QUrl::fromLocalFile(source);
    clip.sourceStart = c.sourceStart;
    clip.sourceDuration = 3.5 - c.sourceStart;
    state.clips.append(clip);
    const QString movie = QDir(TestSupport::sandboxRoot()).filePath("sync-out.mp4");
    QFile::remove(movie);
    const ExportFrames::Exported exported =
        ExportFrames::exportAndDecode(state, movie, Exporter::Resolution::hd720);
    ASSERT_TRUE(exported.outcome.succeeded()) << exported.error.value_or("").toStdString();
    const auto flash = flashIn(movie);
    const auto beep = beepIn(movie);
    ASSERT_TRUE(flash && beep);
    // The events' file holds its sound's AAC priming (21 ms) ahead of both:
    // the flash lands on the frame at or just after its instant.
    EXPECT_NEAR(*flash, 2.0 - c.sourceStart + 0.5 / kFps, 1.0 / kFps);
    EXPECT_NEAR(*beep, *flash, kSoundBlock) << "flash at " << *flash;
  }
}
