#include "MediaFixtures.h"

#include "Platform/Media/AudioRender.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MovieWriter.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

extern "C" {
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <cmath>
#include <vector>

TEST(MovieWriter, WritesEachContainerAndCodecAMovieReadsBack) {
  struct Case {
    const char* name;
    MovieContainer container;
    std::optional<VideoCodec> video;
    std::optional<AudioCodec> audio;
    const char* videoCodec;
    const char* audioCodec;
  };
  const Case cases[] = {
      {"mp4 h264 aac", MovieContainer::mp4, VideoCodec::h264, AudioCodec::aac, "h264", "aac"},
      {"mp4 hevc", MovieContainer::mp4, VideoCodec::hevc, std::nullopt, "hevc", nullptr},
      {"mov prores pcm", MovieContainer::mov, VideoCodec::prores, AudioCodec::pcm, "prores",
       "pcm_s16le"},
      {"m4a aac", MovieContainer::m4a, std::nullopt, AudioCodec::aac, nullptr, "aac"},
  };
  const QString dir = MediaFixtures::folder("writer");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir + "/" + QString(c.name).replace(' ', '-') +
                         (c.container == MovieContainer::m4a ? ".m4a" : ".mov");
    MovieWriterSettings settings;
    settings.container = c.container;
    if (c.video) settings.video = MovieVideoSettings{*c.video, 64, 36, 600, -1};
    if (c.audio) settings.audio = MovieAudioSettings{*c.audio};
    auto made = MovieWriter::create(path, settings);
    ASSERT_TRUE(made) << made.error().message.toStdString();
    auto& writer = made.value();
    if (c.video) {
      QImage picture(64, 36, QImage::Format_RGB32);
      for (int i = 0; i < 10; ++i) {
        picture.fill(QColor(i * 20, 100, 200));
        ASSERT_TRUE(writer->appendVideo(picture, MediaTime::make(i * 60, 600)));
      }
      EXPECT_FALSE(writer->appendVideo(picture, MediaTime::make(60, 600)));  // out of order
    }
    if (c.audio) {
      std::vector<float> tone(48000 * 2);
      for (size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] = float(0.25 * std::sin(2 * M_PI * 440 * double(i) / 48000));
      ASSERT_TRUE(writer->appendAudio(tone.data(), 48000));
    }
    ASSERT_TRUE(writer->finish(MediaTime::make(1, 1)));
    writer.reset();

    Media::MediaAsset asset(QUrl::fromLocalFile(path));
    ASSERT_TRUE(asset.load()) << asset.load().error().message.toStdString();
    const auto video = asset.tracks(MediaType::video).value();
    const auto audio = asset.tracks(MediaType::audio).value();
    ASSERT_EQ(video.size(), c.video ? 1 : 0);
    ASSERT_EQ(audio.size(), c.audio ? 1 : 0);
    if (c.video) {
      EXPECT_EQ(video.first().codecName, c.videoCodec);
      EXPECT_EQ(video.first().naturalSize, QSize(64, 36));
    }
    if (c.audio) {
      EXPECT_EQ(audio.first().codecName, c.audioCodec);
      EXPECT_EQ(audio.first().sampleRate, 48000);
      EXPECT_EQ(audio.first().channels, 2);
    }
    // Within a frame: with B-frames the end can miss by the reordering delay
    // (the blank base, without them, is checked to the tick elsewhere).
    EXPECT_NEAR(asset.load().value().duration.seconds(), 1.0, 0.11);
  }
}

// An export at a constant rate reads back at exactly that rate: as many
// pictures as were written, the stream lasting exactly their time, and the
// average rate a reader states (pictures over duration) the nominal one,
// with and without B-frames, whatever the last picture in decoding order.
TEST(MovieWriter, AConstantRateMovieStatesItsRateExactly) {
  struct Case {
    const char* name;
    MovieContainer container;
    VideoCodec codec;
    int maxBFrames;
    int32_t timescale;
    int64_t frameTicks;
    int frames;
    const char* rate;
    const char* duration;
  } cases[] = {
      {"30 fps H.264 with B-frames, on the 600 grid", MovieContainer::mp4, VideoCodec::h264, -1,
       600, 20, 61, "30/1", "2.033333"},
      {"30 fps H.264 without B-frames", MovieContainer::mp4, VideoCodec::h264, 0, 600, 20, 60,
       "30/1", "2.000000"},
      {"29.97 fps HEVC with B-frames", MovieContainer::mp4, VideoCodec::hevc, -1, 30000, 1001, 60,
       "30000/1001", "2.002000"},
      {"25 fps H.264 in MOV", MovieContainer::mov, VideoCodec::h264, -1, 600, 24, 50, "25/1",
       "2.000000"},
  };
  const QString dir = MediaFixtures::folder("writer-rate");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir + "/" + QString(c.name).replace(' ', '-').replace('/', '-') + ".mov";
    MovieVideoSettings v(c.codec, 64, 36, c.timescale, c.maxBFrames);
    v.frameRate = double(c.timescale) / double(c.frameTicks);
    auto made = MovieWriter::create(path, {c.container, v, std::nullopt});
    ASSERT_TRUE(made) << made.error().message.toStdString();
    QImage picture(64, 36, QImage::Format_RGB32);
    for (int i = 0; i < c.frames; ++i) {
      picture.fill(QColor((i * 37) % 256, (i * 11) % 256, 200));  // every picture differs
      ASSERT_TRUE(
          made.value()->appendVideo(picture, MediaTime::make(i * c.frameTicks, c.timescale)));
    }
    ASSERT_TRUE(made.value()->finish(MediaTime::make(c.frames * c.frameTicks, c.timescale)));
    made.value().reset();

    QProcess p;
    p.start(
        QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
        {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
         "stream=nb_frames,nb_read_frames,avg_frame_rate,duration", "-of", "default=nw=1", path});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString frames = QString::number(c.frames);
    EXPECT_EQ(lines.join(' ').toStdString(),
              QStringLiteral("avg_frame_rate=%1 duration=%2 nb_frames=%3 nb_read_frames=%3")
                  .arg(QLatin1String(c.rate), QLatin1String(c.duration), frames)
                  .toStdString());
  }
}

TEST(MovieWriter, RefusesWhatItCannotWrite) {
  const QString dir = MediaFixtures::folder("writer-refused");
  struct Case {
    const char* name;
    MovieWriterSettings settings;
    QString path;
  };
  const Case cases[] = {
      {"no track", {MovieContainer::mp4, std::nullopt, std::nullopt}, dir + "/a.mp4"},
      {"picture in m4a",
       {MovieContainer::m4a, MovieVideoSettings{VideoCodec::h264, 64, 36}, std::nullopt},
       dir + "/b.m4a"},
      {"pcm in mp4",
       {MovieContainer::mp4, std::nullopt, MovieAudioSettings{AudioCodec::pcm}},
       dir + "/c.mp4"},
      {"odd size",
       {MovieContainer::mp4, MovieVideoSettings{VideoCodec::h264, 63, 36}, std::nullopt},
       dir + "/d.mp4"},
      {"a protocol name is a file name, in a folder that does not exist",
       {MovieContainer::mp4, MovieVideoSettings{VideoCodec::h264, 64, 36}, std::nullopt},
       "tcp://127.0.0.1:9/x.mp4"},
      {"folder that does not exist",
       {MovieContainer::mp4, MovieVideoSettings{VideoCodec::h264, 64, 36}, std::nullopt},
       dir + "/missing/e.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto made = MovieWriter::create(c.path, c.settings);
    ASSERT_FALSE(made);
    EXPECT_FALSE(made.error().message.isEmpty());
  }
}

// The stream's tags name the matrix the writer converted with: a flat colour
// comes back within 3 levels when the ffmpeg command reads the movie by its
// tags, at SD (BT.601), HD (BT.709), with a matrix the settings name, and
// through each picture codec.
TEST(MovieWriter, TagsTheMatrixItConvertedWith) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  struct Case {
    const char* name;
    QSize size;
    int matrix;        // MovieVideoSettings::matrix
    const char* tags;  // ffprobe: range, space, transfer, primaries
    VideoCodec codec = VideoCodec::h264;
    MovieContainer container = MovieContainer::mp4;
  } cases[] = {
      {"SD", {640, 480}, -1, "tv,smpte170m,smpte170m,smpte170m"},
      {"HD", {1280, 720}, -1, "tv,bt709,bt709,bt709"},
      {"SD with the HD matrix", {640, 480}, SWS_CS_ITU709, "tv,bt709,bt709,bt709"},
      {"HD HEVC", {1280, 720}, -1, "tv,bt709,bt709,bt709", VideoCodec::hevc},
      {"SD ProRes",
       {640, 480},
       -1,
       "tv,smpte170m,smpte170m,smpte170m",
       VideoCodec::prores,
       MovieContainer::mov},
  };
  const QRgb colours[] = {qRgb(0, 255, 1), qRgb(255, 255, 0), qRgb(200, 40, 90)};
  const QString dir = MediaFixtures::folder("writer-colour");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir + "/" + QString(c.name).replace(' ', '-') +
                         (c.container == MovieContainer::mov ? ".mov" : ".mp4");
    MovieVideoSettings video{c.codec, c.size.width(), c.size.height(), 600, -1};
    video.matrix = c.matrix;
    auto made = MovieWriter::create(path, {c.container, video, std::nullopt});
    ASSERT_TRUE(made) << made.error().message.toStdString();
    // Three bands of flat colour.
    QImage picture(c.size, QImage::Format_RGBA8888);
    for (int y = 0; y < c.size.height(); ++y)
      for (int x = 0; x < c.size.width(); ++x)
        picture.setPixel(x, y, colours[x * 3 / c.size.width()]);
    for (int k = 0; k < 3; ++k)
      ASSERT_TRUE(made.value()->appendVideo(picture, MediaTime::make(20 * k, 600)));
    const auto finished = made.value()->finish(MediaTime::make(60, 600));
    ASSERT_TRUE(finished) << finished.error().message.toStdString();

    QProcess probe;
    probe.start(
        QStandardPaths::findExecutable("ffprobe"),
        {"-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=color_range,color_space,color_transfer,color_primaries", "-of", "csv=p=0", path});
    probe.waitForFinished(60000);
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), c.tags);
    const QByteArray rgb = MediaFiles::decode(
        path, {.filter = "scale=flags=accurate_rnd+full_chroma_int", .frames = 1});
    ASSERT_EQ(rgb.size(), c.size.width() * c.size.height() * 3);
    for (int band = 0; band < 3; ++band) {
      const int x = c.size.width() * (2 * band + 1) / 6, y = c.size.height() / 2;
      const auto* p =
          reinterpret_cast<const uchar*>(rgb.constData()) + (qsizetype(y) * c.size.width() + x) * 3;
      const QRgb want = colours[band];
      EXPECT_NEAR(p[0], qRed(want), 3) << "band " << band;
      EXPECT_NEAR(p[1], qGreen(want), 3) << "band " << band;
      EXPECT_NEAR(p[2], qBlue(want), 3) << "band " << band;
    }
  }
}

// Left to choose, x264 takes its threads from the processors the writing
// thread may run on (as the ffmpeg command does), so an export on a narrowed
// set neither idles processors nor oversubscribes them, while the
// look-ahead stays at the shorter bound at every count. Read back from the
// options x264 writes into the stream.
TEST(MovieWriter, X264TakesThreadsFromTheProcessorsItMayUseAndAShortLookahead) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  struct Case {
    int cores;
    const char* preset;
    int lookahead;  // the preset's own when shorter than the bound
  };
  const Case cases[] = {
      {2, "medium", 20}, {4, "medium", 20}, {8, "medium", 20}, {8, "veryfast", 10}};
  const QString dir = MediaFixtures::folder("writer-threads");
  int ran = 0;
  for (const Case& c : cases) {
    if (int(cpus.size()) < c.cores) continue;
    SCOPED_TRACE(QStringLiteral("%1 cores, %2").arg(c.cores).arg(c.preset).toStdString());
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (int i = 0; i < c.cores; ++i) CPU_SET(cpus[size_t(i)], &narrowed);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    const QString path = dir + QStringLiteral("/%1-%2.mp4").arg(c.cores).arg(c.preset);
    MovieWriterSettings settings;
    settings.container = MovieContainer::mp4;
    settings.video = MovieVideoSettings{VideoCodec::h264, 1920, 1080, 600, -1};
    settings.video->threads = 0;
    settings.video->preset = QString::fromLatin1(c.preset);
    settings.video->frameRate = 30;
    auto made = MovieWriter::create(path, settings);
    sched_setaffinity(0, sizeof allowed, &allowed);
    ASSERT_TRUE(made) << made.error().message.toStdString();
    QImage picture(1920, 1080, QImage::Format_RGB32);
    for (int i = 0; i < 3; ++i) {
      picture.fill(QColor(i * 60, 90, 160));
      ASSERT_TRUE(made.value()->appendVideo(picture, MediaTime::make(i * 20, 600)));
    }
    ASSERT_TRUE(made.value()->finish(MediaTime::make(60, 600)));
    made.value().reset();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString movie = QString::fromLatin1(file.readAll());
    const auto option = [&](const char* name) {
      const auto m =
          QRegularExpression(QStringLiteral("(?:^|\\s)%1=(\\d+)").arg(name)).match(movie);
      return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const int threads = option("threads");
    EXPECT_GE(threads, c.cores) << "a processor left idle";
    EXPECT_LE(threads, c.cores * 2) << "threads for processors it may not use";
    EXPECT_EQ(option("rc_lookahead"), c.lookahead);
    ++ran;
  }
  if (ran == 0) GTEST_SKIP() << "fewer than two processors";
}
