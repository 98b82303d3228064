// Sound and picture on the file's one clock: a white flash and a beep made
// at the same instant stay together when one stream starts later than the
// other (an edit list, Matroska timestamps), and every codec's own start
// offset (AAC priming, Opus pre-skip, the MP3 encoder's delay) is dropped
// once, so a beep at a known instant is read at that instant.

#include "MediaFixtures.h"

#include "support/TestSupport.h"

#include "Platform/Media/AudioSourceReader.h"
#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/FrameImage.h"
#include "Platform/Media/MonoDecoder.h"
#include "Platform/Media/SampleDecoder.h"
#include "Platform/Media/SpeechAudioWriter.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int kRate = 48000;
// One block of encoded sound (an AAC frame): the sync the flash and the
// beep must keep.
constexpr double kSoundBlock = 1024.0 / kRate;

// Pictures at 30 fps, black but for one white picture at `flash` seconds of
// the picture stream's own time.
QString flashVideo(double flash) {
  return QStringLiteral(
             "color=black:s=64x48:r=30:d=4,geq=lum='if(between(T,%1,%2),235,16)':cb=128:cr=128")
      .arg(flash - 0.001, 0, 'f', 3)
      .arg(flash + 0.001, 0, 'f', 3);
}

// Silence, then a 1 kHz tone at 0.8 from `beep` seconds of the sound
// stream's own time on (sample-exact at 48 kHz).
QString beepSound(double beep) {
  return QStringLiteral("aevalsrc='if(gte(t,%1),0.8*sin(2*PI*1000*(t-%1)),0)':s=48000:d=4")
      .arg(beep, 0, 'f', 6);
}

QString make(const QString& name, const QStringList& args) {
  const QString path = MediaFixtures::folder("clock-" + name) + "/" + name;
  return TestSupport::runFfmpeg(args + QStringList{path}) ? path : QString();
}

// The start_time ffprobe reports for the file's first stream of `type`
// ("video", "audio"); none when it cannot tell.
std::optional<double> probedStart(const QString& path, const QString& type) {
  const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
  if (ffprobe.isEmpty()) return std::nullopt;
  QProcess p;
  p.start(ffprobe, {"-v", "error", "-select_streams", type.left(1) + ":0", "-show_entries",
                    "stream=start_time", "-of", "default=nw=1:nk=1", path});
  if (!p.waitForFinished(TestSupport::hangGuardMs()) || p.exitCode() != 0) return std::nullopt;
  bool ok = false;
  const double s = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble(&ok);
  return ok ? std::optional<double>(s) : std::nullopt;
}

int audioStreamOf(const QString& path) {
  auto fc = FormatContext::open(path, {});
  return fc ? fc.value().audioStream() : -1;
}

int videoStreamOf(const QString& path) {
  auto fc = FormatContext::open(path, {});
  return fc ? fc.value().videoStream() : -1;
}

// Source seconds of the first white picture, as the picture readers see it.
std::optional<double> flashSeconds(const QString& path) {
  SampleDecoder decoder(path, videoStreamOf(path));
  if (!decoder.seek(SampleDecoder::Lane::forward, 0)) return std::nullopt;
  for (;;) {
    const SampleDecoder::Result r = decoder.next(SampleDecoder::Lane::forward);
    if (r.status != SampleDecoder::Status::picture) return std::nullopt;
    const VideoFrame& f = r.picture.frame;
    const QImage image = frameToImage(f.frame.get(), f.size());
    if (!image.isNull() && qGray(image.pixel(image.width() / 2, image.height() / 2)) > 128)
      return r.picture.seconds;
  }
}

// Index of the first sample of `samples` (interleaved, `channels`) at half
// the tone's level or more.
std::optional<int64_t> onsetIn(const std::vector<float>& samples, int channels) {
  for (size_t i = 0; i < samples.size(); i += size_t(channels))
    if (std::abs(samples[i]) >= 0.4f) return int64_t(i / size_t(channels));
  return std::nullopt;
}

// Source seconds of the beep as the sound reader gives it from `from` on.
std::optional<double> beepSeconds(const QString& path, double from) {
  auto reader = AudioSourceReader::open(path, audioStreamOf(path), from);
  if (!reader) return std::nullopt;
  std::vector<float> samples;
  reader->read(kRate * 5, samples);
  const auto at = onsetIn(samples, 2);
  if (!at) return std::nullopt;
  return from + double(*at) / kRate;
}

// Seconds of the beep in the mono samples of the whole file.
std::optional<double> monoBeepSeconds(const QString& path) {
  std::vector<float> samples;
  MonoDecoder::Sink sink;
  sink.samples = [&](const float* s, size_t n) {
    samples.insert(samples.end(), s, s + n);
    return true;
  };
  if (MonoDecoder::decode(path, kRate, sink).status != MonoDecoder::Status::completed)
    return std::nullopt;
  const auto at = onsetIn(samples, 1);
  if (!at) return std::nullopt;
  return double(*at) / kRate;
}

// Source seconds of the beep in the sound written for speech-to-text from
// `from` on.
std::optional<double> speechBeepSeconds(const QString& path, double from) {
  const QString written = path + QStringLiteral(".speech-%1.m4a").arg(from);
  std::optional<SpeechAudioWriter::Range> range;
  if (from > 0) range = SpeechAudioWriter::Range{from, 3};
  if (SpeechAudioWriter::write(path, written, range).status !=
      SpeechAudioWriter::Result::Status::written)
    return std::nullopt;
  const auto at = monoBeepSeconds(written);
  if (!at) return std::nullopt;
  return from + *at;
}

}  // namespace

TEST(SourceClock, AStreamThatStartsLaterKeepsTheBeepOnTheFlash) {
  struct Case {
    const char* name;
    const char* container;
    double soundLate;    // the sound stream starts this much after the picture
    double pictureLate;  // the picture stream starts this much after the sound
  };
  const Case cases[] = {
      {"MP4, sound 0.478 s late", "mp4", 0.478, 0},
      {"MP4, picture 0.5 s late", "mp4", 0, 0.5},
      {"Matroska, sound 0.478 s late", "mkv", 0.478, 0},
      {"Matroska, picture 0.5 s late", "mkv", 0, 0.5},
  };
  constexpr double kInstant = 2.0;  // flash and beep on the file's clock
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made in step: both streams from 0, each event earlier by its stream's
    // delay; then the streams copied with the delays, which the container
    // keeps (an edit list, Matroska timestamps).
    const QString name = QStringLiteral("offset-%1-%2").arg(c.soundLate).arg(c.pictureLate);
    const QString events = make(
        name + "-events.mkv", {"-f", "lavfi", "-i", flashVideo(kInstant - c.pictureLate), "-f",
                               "lavfi", "-i", beepSound(kInstant - c.soundLate), "-c:v", "libx264",
                               "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    ASSERT_FALSE(events.isEmpty());
    const QString path = make(
        name + "." + QLatin1String(c.container),
        {"-itsoffset", QString::number(c.pictureLate), "-i", events, "-itsoffset",
         QString::number(c.soundLate), "-i", events, "-map", "0:v", "-map", "1:a", "-c", "copy"});
    ASSERT_FALSE(path.isEmpty());
    const auto videoStart = probedStart(path, "video");
    const auto audioStart = probedStart(path, "audio");
    ASSERT_TRUE(videoStart && audioStart);
    // The file really holds the offset (less the encoder's priming).
    EXPECT_GT(std::abs(*audioStart - *videoStart), 0.4);

    const auto flash = flashSeconds(path);
    ASSERT_TRUE(flash);
    for (double from : {0.0, 1.25}) {
      SCOPED_TRACE(from == 0 ? "sound read from the start" : "sound read from 1.25 s");
      const auto beep = beepSeconds(path, from);
      ASSERT_TRUE(beep);
      EXPECT_NEAR(*beep, *flash, kSoundBlock) << "flash at " << *flash;
      const auto speech = speechBeepSeconds(path, from);
      ASSERT_TRUE(speech);
      EXPECT_NEAR(*speech, *flash, kSoundBlock) << "the sound for speech-to-text";
    }
    const auto mono = monoBeepSeconds(path);
    ASSERT_TRUE(mono);
    EXPECT_NEAR(*mono, *flash, kSoundBlock) << "the whole file's mono samples";
  }
}

TEST(SourceClock, EveryCodecsStartOffsetIsDroppedOnce) {
  struct Case {
    const char* name;
    const char* file;
    QStringList codec;
  };
  const Case cases[] = {
      {"Opus in Matroska", "beep-opus.mkv", {"-c:a", "libopus"}},
      {"Opus in WebM", "beep-opus.webm", {"-c:a", "libopus"}},
      {"AAC in MP4", "beep-aac.m4a", {"-c:a", "aac"}},
      {"MP3", "beep.mp3", {"-c:a", "libmp3lame"}},
  };
  constexpr double kBeep = 2.0;
  constexpr double kWithin = 0.001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path =
        make(QLatin1String(c.file), QStringList{"-f", "lavfi", "-i", beepSound(kBeep)} + c.codec);
    ASSERT_FALSE(path.isEmpty());
    for (double from : {0.0, 1.5}) {
      SCOPED_TRACE(from == 0 ? "read from the start" : "read from 1.5 s");
      const auto beep = beepSeconds(path, from);
      ASSERT_TRUE(beep);
      EXPECT_NEAR(*beep, kBeep, kWithin);
    }
    const auto mono = monoBeepSeconds(path);
    ASSERT_TRUE(mono);
    EXPECT_NEAR(*mono, kBeep, kWithin) << "the whole file's mono samples";
  }
}
