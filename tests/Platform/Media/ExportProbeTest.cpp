// The export probe over files made with ffmpeg at test time: what it reads,
// decodes and measures, how it reports files that fail, and its JSON.

#include "MediaFixtures.h"
#include "Platform/Media/ExportProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <vector>

namespace {

QStringList lavfi(const QString& graph) { return {"-f", "lavfi", "-i", graph}; }

// The fixtures, made on first use in this process's sandbox.
QString fixture(const QString& name) {
  static const QString dir = MediaFixtures::folder(QStringLiteral("export-probe"));
  const QString path = QDir(dir).filePath(name);
  if (QFile::exists(path)) return path;
  const QStringList picture = lavfi("testsrc=s=96x64:r=25:d=1");
  const QStringList tone = lavfi("sine=f=440:r=44100:d=1");
  const QStringList longer = lavfi("testsrc=s=96x64:r=25:d=4") + lavfi("sine=d=4") +
                             QStringList{"-c:v", "libx264", "-g", "25", "-c:a", "aac", "-shortest"};
  const QHash<QString, QStringList> recipes = {
      {"h264.mp4", picture + tone + QStringList{"-c:v", "libx264", "-c:a", "aac", "-shortest"}},
      {"hevc.mp4", picture + QStringList{"-c:v", "libx265", "-tag:v", "hvc1", "-x265-params",
                                         "log-level=error"}},
      {"prores.mov",
       picture + tone +
           QStringList{"-c:v", "prores_ks", "-profile:v", "2", "-c:a", "pcm_s16le", "-shortest"}},
      {"ntsc.mp4", lavfi("testsrc=s=96x64:r=30000/1001:d=1") + QStringList{"-c:v", "libx264"}},
      {"landscape.mp4", lavfi("testsrc=s=1920x1080:r=5:d=1") +
                            QStringList{"-c:v", "libx264", "-preset", "ultrafast"}},
      {"tone.m4a", lavfi("sine=f=440:d=1") + QStringList{"-c:a", "aac"}},
      {"whole-faststart.mp4", longer + QStringList{"-movflags", "+faststart"}},
      {"whole.mp4", longer},
      {"gap.mov",
       {"-f", "lavfi", "-i",
        "testsrc=s=96x64:r=25:d=1[a];color=black:s=96x64:r=25:d=1.2[b];"
        "testsrc=s=96x64:r=25:d=1[c];[a][b][c]concat=n=3:v=1:a=0",
        "-f", "lavfi", "-i",
        "sine=f=440:d=1[x];anullsrc=r=48000:cl=mono:d=1.2[y];sine=f=440:d=1[z];"
        "[x][y][z]concat=n=3:v=0:a=1",
        "-c:v", "libx264", "-c:a", "pcm_s16le"}},
  };
  QStringList args;
  if (name == "portrait.mp4") {
    const QString landscape = fixture("landscape.mp4");
    if (landscape.isEmpty()) return {};
    args = {"-i", landscape, "-c", "copy", "-metadata:s:v:0", "rotate=90"};
  } else {
    args = recipes.value(name);
  }
  if (args.isEmpty()) return {};
  return TestSupport::runFfmpeg(args << path) ? path : QString();
}

ExportProbe::Report probed(const QString& path) {
  EXPECT_FALSE(path.isEmpty()) << "ffmpeg could not make the fixture";
  return ExportProbe::probeNow(path);
}

bool hasNull(const QJsonValue& v) {
  if (v.isNull()) return true;
  if (v.isObject())
    for (const QJsonValue& c : v.toObject())
      if (hasNull(c)) return true;
  if (v.isArray())
    for (const QJsonValue& c : v.toArray())
      if (hasNull(c)) return true;
  return false;
}

TEST(ExportProbe, ReadsPictureSoundAndCodecs) {
  struct Case {
    const char* name;
    QString path;
    std::optional<int> width, height;
    std::optional<QString> videoCodec, audioCodec;
    int64_t frames;
    double fps;
  };
  const Case cases[] = {
      {"h264 and aac", fixture("h264.mp4"), 96, 64, "avc1", "aac", 25, 25},
      {"hevc", fixture("hevc.mp4"), 96, 64, "hvc1", std::nullopt, 25, 25},
      {"prores and pcm", fixture("prores.mov"), 96, 64, "apcn", "lpcm", 25, 25},
      {"29.97 frames a second", fixture("ntsc.mp4"), 96, 64, "avc1", std::nullopt, 30, 29.97},
      {"a quarter turn shows the stored 1920 x 1080 upright", fixture("portrait.mp4"), 1080, 1920,
       "avc1", std::nullopt, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExportProbe::Report r = probed(c.path);
    EXPECT_TRUE(r.decodeOK) << r.decodeError.value_or(QString()).toStdString();
    EXPECT_FALSE(r.decodeError);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.videoCodec, c.videoCodec);
    EXPECT_EQ(r.audioCodec, c.audioCodec);
    EXPECT_EQ(r.framesDecoded, c.frames);
    ASSERT_TRUE(r.fps);
    EXPECT_DOUBLE_EQ(*r.fps, c.fps);
    EXPECT_NEAR(r.durationSeconds, 1.0, 0.05);
    EXPECT_GT(r.fileSizeBytes, 0);
    EXPECT_EQ(r.audio.has_value(), c.audioCodec.has_value());
    if (r.audio) {
      EXPECT_EQ(r.audio->sampleRate, 48000);  // the 44.1 kHz tone is measured at 48
    }
  }
}

TEST(ExportProbe, FilesWithoutPictureOrWithoutAnything) {
  const ExportProbe::Report sound = probed(fixture("tone.m4a"));
  EXPECT_TRUE(sound.decodeOK);
  EXPECT_FALSE(sound.decodeError);
  EXPECT_EQ(sound.framesDecoded, 0);
  EXPECT_EQ(sound.decodeSeconds, 0);
  EXPECT_EQ(sound.audioCodec, QStringLiteral("aac"));
  const QJsonObject json = ExportProbe::toJson(sound);
  for (const char* key : {"width", "height", "fps", "videoCodec", "decodeError", "blackStretches"})
    EXPECT_FALSE(json.contains(key)) << key;
  ASSERT_TRUE(sound.audio);
  EXPECT_EQ(sound.audio->channels, 1);

  const QString missing = QDir(TestSupport::sandboxRoot()).filePath("nothing-here.mp4");
  const ExportProbe::Report none = ExportProbe::probeNow(missing);
  EXPECT_EQ(none.path, missing);
  EXPECT_EQ(none.fileSizeBytes, 0);
  EXPECT_EQ(none.durationSeconds, 0);
  EXPECT_FALSE(none.decodeOK);
  EXPECT_EQ(none.decodeError, QStringLiteral("No video track and no readable duration"));
  EXPECT_FALSE(none.audio);
}

// A finished movie cut short (an interrupted copy or write) must never
// pass: with its index in front the pictures stop early, with its index at
// the end the file cannot be read at all.
TEST(ExportProbe, TruncatedFilesFail) {
  struct Case {
    const char* name;
    QString whole;
  };
  const Case cases[] = {
      {"index in front", fixture("whole-faststart.mp4")},
      {"index at the end", fixture("whole.mp4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.whole.isEmpty());
    QFile in(c.whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = MediaFixtures::writeFile(
        QStringLiteral("cut-") + QFileInfo(c.whole).fileName(), bytes.left(bytes.size() * 6 / 10));
    const ExportProbe::Report whole = ExportProbe::probeNow(c.whole);
    EXPECT_TRUE(whole.decodeOK);
    EXPECT_EQ(whole.framesDecoded, 100);
    const ExportProbe::Report r = ExportProbe::probeNow(cut);
    EXPECT_FALSE(r.decodeOK);
    ASSERT_TRUE(r.decodeError);
    EXPECT_FALSE(r.decodeError->isEmpty());
    EXPECT_LT(r.framesDecoded, 100);
  }
}

TEST(ExportProbe, FindsBlackPictureAndSilence) {
  // 1 s of pattern and tone, 1.2 s of black and silence, 1 s of pattern
  // and tone.
  const QString path = fixture("gap.mov");
  const ExportProbe::Report r = probed(path);
  EXPECT_TRUE(r.decodeOK);
  ASSERT_TRUE(r.blackStretches);
  ASSERT_EQ(r.blackStretches->size(), 1);
  EXPECT_NEAR(r.blackStretches->first().start, 1.0, 0.05);
  EXPECT_NEAR(r.blackStretches->first().end, 2.2, 0.05);
  ASSERT_TRUE(r.audio);
  // 0.4 s blocks: [1.2, 2.0) are wholly silent.
  EXPECT_DOUBLE_EQ(r.audio->silentSeconds, 0.8);
  ASSERT_EQ(r.audio->silentStretches.size(), 1);
  EXPECT_DOUBLE_EQ(r.audio->silentStretches.first().start, 1.2);
  EXPECT_DOUBLE_EQ(r.audio->silentStretches.first().end, 2.0);

  const ExportProbe::Report pattern = probed(fixture("h264.mp4"));
  ASSERT_TRUE(pattern.blackStretches);
  EXPECT_TRUE(pattern.blackStretches->isEmpty());
}

// Levels of interleaved 48 kHz samples.
TEST(ExportProbe, SoundLevels) {
  const double kAnyValue = std::nan("");
  auto samples = [](int channels, double seconds, const std::function<float(int64_t, int)>& at) {
    const int64_t frames = std::llround(seconds * 48000);
    std::vector<float> out(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
      for (int c = 0; c < channels; ++c) out[size_t(f * channels + c)] = at(f, c);
    return out;
  };
  struct Case {
    const char* name;
    int channels;
    double seconds;
    std::function<float(int64_t, int)> at;
    double peak, rms, silent;
    std::optional<double> lufs;
  };
  const auto sine = [](double amplitude, double hz) {
    return [=](int64_t f, int) {
      return float(amplitude * std::sin(2 * M_PI * hz * double(f) / 48000));
    };
  };
  const Case cases[] = {
      {"digital silence: five silent blocks, nothing passes the gates", 2, 2.0,
       [](int64_t, int) { return 0.0f; }, -120, -120, 2.0, std::nullopt},
      {"a second counts two blocks", 2, 1.0, [](int64_t, int) { return 0.0f; }, -120, -120, 0.8,
       std::nullopt},
      {"0.3 s is no whole block", 2, 0.3, sine(0.5, 1000), -6.0, -9.0, 0, std::nullopt},
      // The channel average swings between -0.5 and 0.5.
      {"full-scale square on one channel", 2, 1.0,
       [](int64_t f, int c) { return c == 0 ? ((f / 24) % 2 ? 1.0f : -1.0f) : 0.0f; }, 0.0, -6.0, 0,
       kAnyValue},
      // BS.1770 sums the channels' powers: a -20 dBFS 1 kHz sine in both
      // channels reads -20 LUFS (an unweighted channel average would read
      // -23.7).
      {"stereo 1 kHz at -20 dBFS", 2, 3.0, sine(0.1, 1000), -20.0, -23.0, 0, -20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = samples(c.channels, c.seconds, c.at);
    const auto s =
        ExportProbe::summarizeSamples(data.data(), int64_t(data.size()) / c.channels, c.channels);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->channels, c.channels);
    EXPECT_EQ(s->sampleRate, 48000);
    EXPECT_DOUBLE_EQ(s->peakDbfs, c.peak);
    EXPECT_DOUBLE_EQ(s->rmsDbfs, c.rms);
    EXPECT_DOUBLE_EQ(s->silentSeconds, c.silent);
    EXPECT_EQ(s->integratedLufsEstimate.has_value(), c.lufs.has_value());
    if (c.lufs && !std::isnan(*c.lufs)) {
      EXPECT_NEAR(*s->integratedLufsEstimate, *c.lufs, 0.2);
    }
    if (!c.lufs) {
      EXPECT_FALSE(ExportProbe::toJson(*s).contains("integratedLufsEstimate"));
    }
  }
  EXPECT_FALSE(ExportProbe::summarizeSamples(nullptr, 0, 2));
}

TEST(ExportProbe, JsonHasNoNullsAndReadsBack) {
  for (const QString& path : {fixture("h264.mp4"), fixture("tone.m4a"),
                              QDir(TestSupport::sandboxRoot()).filePath("nothing-here.mp4")}) {
    SCOPED_TRACE(path.toStdString());
    const ExportProbe::Report r = ExportProbe::probeNow(path);
    const QJsonObject json = ExportProbe::toJson(r);
    EXPECT_FALSE(hasNull(json));
    for (const char* key :
         {"path", "fileSizeBytes", "durationSeconds", "decodeOK", "framesDecoded", "decodeSeconds"})
      EXPECT_TRUE(json.contains(key)) << key;
    const auto back =
        ExportProbe::reportFromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
  }
  QJsonObject broken = ExportProbe::toJson(ExportProbe::probeNow(fixture("tone.m4a")));
  broken.remove("decodeOK");
  QString error;
  EXPECT_FALSE(ExportProbe::reportFromJson(broken, &error));
  EXPECT_EQ(error, QStringLiteral("decodeOK"));
}

}  // namespace
