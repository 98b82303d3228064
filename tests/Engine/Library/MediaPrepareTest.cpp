// Probing one file of an import batch into a library item, on files made
// with ffmpeg (and libheif for the HEIC still).

#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Media/HeifStill.h"
#include "Platform/Media/MediaProbe.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class MediaPrepare : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    const QString d = dir_->path();
    const QStringList sound = {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5"};
    auto movie = [&](const QString& name, const QString& size, const QString& rate,
                     bool withSound) {
      QStringList args = {"-f", "lavfi", "-i",
                          QStringLiteral("testsrc=size=%1:rate=%2:duration=0.5").arg(size, rate)};
      if (withSound) args << sound << "-shortest";
      args << "-c:v"
           << "libx264"
           << "-preset"
           << "ultrafast"
           << "-pix_fmt"
           << "yuv420p" << d + "/" + name;
      ASSERT_TRUE(TestSupport::runFfmpeg(args)) << name.toStdString();
    };
    movie("landscape.mp4", "1920x1080", "30", true);
    movie("ntsc.mp4", "160x90", "30000/1001", false);
    movie("film.mp4", "160x90", "24000/1001", false);
    movie("clip.final.mov", "160x90", "25", false);
    // A quarter turn in the display matrix: upright it is a portrait clip.
    ASSERT_TRUE(TestSupport::runFfmpeg({"-i", d + "/landscape.mp4", "-c", "copy", "-metadata:s:v:0",
                                        "rotate=90", d + "/portrait.mp4"}));
    ASSERT_TRUE(
        TestSupport::runFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.5", d + "/tone.wav"}));
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", d + "/upper.PNG"}));
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", d + "/scan.tif"}));
    // Tracks, but not one frame or sample: the container states no length.
    ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "0",
                                        "-c:v", "libx264", d + "/empty.mov"}));
    // A 5 s movie and a 5 s sound whose sample tables were zeroed.
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=5", "-f", "lavfi", "-i",
         "sine=duration=5", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "-shortest", d + "/zeroed.mp4"}));
    ASSERT_TRUE(TestSupport::zeroSampleTables(d + "/zeroed.mp4"));
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "sine=duration=5", "-c:a", "aac", d + "/zeroed.m4a"}));
    ASSERT_TRUE(TestSupport::zeroSampleTables(d + "/zeroed.m4a"));
    // Whole groups of pictures damaged: 300 pictures at 30 a second in two
    // groups (keyframes at 0 and 250), of which the first group's bytes are
    // zeroed, so the first picture that decodes is shown at 8.33 s; a 2 s
    // movie none of whose pictures decode; and a 40 s one with nothing that
    // decodes in its first 30 s.
    const auto damaged = [&](const QString& name, const QString& source, int zeroed) {
      ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset",
                                          "ultrafast", "-g", "250", "-sc_threshold", "0",
                                          "-pix_fmt", "yuv420p", d + "/" + name}));
      ASSERT_TRUE(TestSupport::zeroPictures(d + "/" + name, zeroed)) << name.toStdString();
    };
    damaged("opening.mp4", "testsrc=size=160x90:rate=30:duration=10", 250);
    damaged("dead.mp4", "testsrc=size=64x48:rate=25:duration=2", -1);
    damaged("long dead.mp4", "testsrc=size=64x48:rate=25:duration=40", -1);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    heicWritten_ = HeifStill::write(picture, d + "/photo.heic");
    QFile broken(d + "/broken.jpg");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
  }
  static void TearDownTestSuite() { delete dir_; }

  static QUrl file(const QString& name) { return QUrl::fromLocalFile(dir_->filePath(name)); }

  static QTemporaryDir* dir_;
  static bool heicWritten_;
};
QTemporaryDir* MediaPrepare::dir_ = nullptr;
bool MediaPrepare::heicWritten_ = false;

// The item keeps the file's size and birth time as the file system states
// them (no birth time where it keeps none).
void expectFileFacts(const MediaAsset& a, const QString& path) {
  const QFileInfo info(path);
  EXPECT_EQ(a.fileSizeBytes, info.size());
  const QDateTime born = info.birthTime();
  ASSERT_EQ(a.createdAt.has_value(), born.isValid());
  if (born.isValid()) EXPECT_EQ(*a.createdAt, ReferenceDate::fromDateTime(born));
}

TEST_F(MediaPrepare, MoviesKeepUprightSizeRoundedRateAndName) {
  struct Case {
    const char* file;
    const char* name;
    std::optional<qint64> width, height;
    std::optional<double> fps;
    bool hasAudio;
  };
  const Case cases[] = {
      {"landscape.mp4", "landscape", 1920, 1080, 30, true},
      {"portrait.mp4", "portrait", 1080, 1920, 30, true},
      {"ntsc.mp4", "ntsc", 160, 90, 29.97, false},
      {"film.mp4", "film", 160, 90, 23.98, false},
      {"clip.final.mov", "clip.final", 160, 90, 25, false},
  };
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.file);
    const auto got = MediaImport::prepare(i, file(c.file));
    ASSERT_TRUE(got);
    EXPECT_EQ(got.value().index, i);
    const MediaAsset& a = got.value().media;
    EXPECT_EQ(a.name, c.name);
    EXPECT_EQ(a.url, file(c.file));
    EXPECT_NEAR(a.duration, 0.5, 0.1);
    EXPECT_TRUE(a.hasVideo);
    EXPECT_EQ(a.hasAudio, c.hasAudio);
    EXPECT_FALSE(a.isImage);
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
    ASSERT_TRUE(a.fps);
    EXPECT_DOUBLE_EQ(*a.fps, *c.fps);
    expectFileFacts(a, dir_->filePath(c.file));
  }
}

TEST_F(MediaPrepare, SoundOnlyFilesHaveNoPictureFields) {
  const auto got = MediaImport::prepare(0, file("tone.wav"));
  ASSERT_TRUE(got);
  EXPECT_FALSE(got.value().media.hasVideo);
  EXPECT_TRUE(got.value().media.hasAudio);
  EXPECT_FALSE(got.value().media.width);
  EXPECT_FALSE(got.value().media.fps);
}

TEST_F(MediaPrepare, StillsByExtensionWhateverItsCase) {
  std::vector<QString> stills = {"upper.PNG"};
  if (heicWritten_) stills.push_back("photo.heic");
  for (const QString& name : stills) {
    SCOPED_TRACE(name.toStdString());
    const auto got = MediaImport::prepare(3, file(name));
    ASSERT_TRUE(got);
    EXPECT_TRUE(got.value().media.isImage);
    EXPECT_FALSE(got.value().media.hasVideo);
    EXPECT_FALSE(got.value().media.hasAudio);
    EXPECT_EQ(got.value().media.duration, 0);
    EXPECT_FALSE(got.value().media.width);  // a still keeps no size
    expectFileFacts(got.value().media, dir_->filePath(name));
  }
  if (!heicWritten_) GTEST_SKIP() << "no HEVC encoder for the HEIC fixture";
}

TEST_F(MediaPrepare, UnreadableFilesYieldNothing) {
  for (const char* name : {"broken.jpg", "scan.tif", "empty.mov", "missing.mp4"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(MediaImport::prepare(0, file(name)));
  }
  EXPECT_FALSE(MediaImport::prepare(0, QUrl("https://example.com/a.mp4")));
}

// A header that states tracks and a length no sample backs: the open alone
// takes it (a 5 s clip), the import decodes first and refuses it by name.
TEST_F(MediaPrepare, FilesWhoseFirstPictureOrSoundDoesNotDecodeAreRefusedByName) {
  const auto opened = MediaProbe::probe(dir_->filePath("zeroed.mp4"));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened.value().hasVideo);
  EXPECT_NEAR(opened.value().duration, 5, 0.1);

  struct Case {
    const char* file;
    MediaErrorKind kind;
    const char* message;
  };
  const Case cases[] = {
      {"zeroed.mp4", MediaErrorKind::NoFrame,
       "\"zeroed.mp4\" has no picture that could be decoded."},
      {"zeroed.m4a", MediaErrorKind::NotMedia,
       "\"zeroed.m4a\" has no sound that could be decoded: its sound track holds no samples."},
      {"empty.mov", MediaErrorKind::NotMedia,
       "\"empty.mov\" is not a picture, sound or movie file that can be read."},
      {"broken.jpg", MediaErrorKind::NotMedia,
       "\"broken.jpg\" is not a picture, sound or movie file that can be read."},
      {"missing.mp4", MediaErrorKind::MissingFile, "The file \"missing.mp4\" does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto got = MediaImport::prepare(0, file(c.file));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, c.kind);
    EXPECT_EQ(got.error().message, c.message);
  }
}

// A header may claim any sample rate; one no recorder makes (a WAV of 1 Hz
// reads as hours of sound from a few bytes) is refused by name, with the
// range that is taken.
TEST_F(MediaPrepare, SoundAtARateNoRecorderMakesIsRefused) {
  struct Case {
    int rate;
    bool taken;
  };
  const Case cases[] = {{1, false}, {7999, false}, {8000, true}, {768000, true}, {768001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const QString name = QStringLiteral("rate %1.wav").arg(c.rate);
    QFile wav(dir_->filePath(name));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write(MediaFiles::silentWav(1000, c.rate));
    wav.close();
    const auto got = MediaImport::prepare(0, file(name));
    if (c.taken) {
      EXPECT_TRUE(got) << got.error().message.toStdString();
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, MediaErrorKind::NotMedia);
    EXPECT_EQ(got.error().message,
              QStringLiteral("\"%1\" claims a sound of %2 samples a second, which no recorder "
                             "makes (8000 to 768000): it can't be imported.")
                  .arg(name)
                  .arg(c.rate));
  }
}

TEST_F(MediaPrepare, AnImportSaysWhichFileItRefusedAndWhy) {
  MediaImport::Services services;  // the real probe, nothing in the background
  const QString why = QStringLiteral("\"zeroed.mp4\" has no picture that could be decoded.");
  {
    ProjectStore store;
    const auto report = QCoro::waitFor(MediaImport::importFiles(
        {file("zeroed.mp4")}, store, MediaImport::Placement::timelineEnd, services));
    EXPECT_EQ(report.imported, 0);
    EXPECT_EQ(report.message(), QStringLiteral("qor couldn't read that file. It may be damaged, "
                                               "or in a format qor can't open on Linux. ") +
                                    why);
    EXPECT_TRUE(store.state().library.isEmpty());
    EXPECT_TRUE(store.undoStack().isEmpty());
  }
  ProjectStore store;
  const auto report =
      QCoro::waitFor(MediaImport::importFiles({file("ntsc.mp4"), file("zeroed.mp4")}, store,
                                              MediaImport::Placement::timelineEnd, services));
  EXPECT_EQ(report.imported, 1);
  EXPECT_EQ(report.message(), QStringLiteral("Imported 1; 1 file couldn't be read. ") + why);
  ASSERT_EQ(store.state().library.size(), 1);
  EXPECT_EQ(store.state().library.first().name, "ntsc");
}

// A movie is judged by the first picture that decodes in its opening: an
// intact one and one whose first 8.33 s do not decode are taken (the second
// with the report's clause), one with no such picture is refused by name.
TEST_F(MediaPrepare, AMovieIsJudgedByItsFirstPictureThatDecodes) {
  struct Case {
    const char* file;
    std::optional<double> firstPicture;  // seconds; none: refused
    std::optional<QString> damage;
    const char* refusal;
  };
  const Case cases[] = {
      {"ntsc.mp4", 0.0, std::nullopt, ""},
      {"opening.mp4", 250 / 30.0, QStringLiteral("the first 8 s of opening.mp4 don't decode"), ""},
      {"dead.mp4", std::nullopt, std::nullopt,
       "\"dead.mp4\" has no picture that could be decoded."},
      {"long dead.mp4", std::nullopt, std::nullopt,
       "\"long dead.mp4\" has no picture that decodes in its first 30 s."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MediaProbe::Options options;
    options.decodeFirst = true;
    const auto probed = MediaProbe::probe(dir_->filePath(c.file), options);
    const auto got = MediaImport::prepare(0, file(c.file));
    if (!c.firstPicture) {
      ASSERT_FALSE(probed);
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().kind, MediaErrorKind::NoFrame);
      EXPECT_EQ(got.error().message, c.refusal);
      continue;
    }
    ASSERT_TRUE(probed) << probed.error().message.toStdString();
    ASSERT_TRUE(probed.value().firstPictureSeconds);
    EXPECT_NEAR(*probed.value().firstPictureSeconds, *c.firstPicture, 0.01);
    ASSERT_TRUE(got) << got.error().message.toStdString();
    EXPECT_EQ(got.value().damage, c.damage);
  }
  // Without asking for the decode, nothing is said about the pictures.
  const auto opened = MediaProbe::probe(dir_->filePath("opening.mp4"));
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened.value().firstPictureSeconds);
}

// The import takes a movie with a damaged opening and its report says so;
// a folder whose only movie does not decode names that file and why.
TEST_F(MediaPrepare, TheImportReportSaysWhatDoesNotDecode) {
  MediaImport::Services services;  // the real probe, nothing in the background
  {
    ProjectStore store;
    const auto report = QCoro::waitFor(MediaImport::importFiles(
        {file("ntsc.mp4"), file("opening.mp4")}, store, std::nullopt, services));
    EXPECT_EQ(report.imported, 2);
    EXPECT_EQ(report.damaged, QStringList{"the first 8 s of opening.mp4 don't decode"});
    EXPECT_EQ(report.message(),
              QStringLiteral("Imported 2 files, but the first 8 s of opening.mp4 don't decode."));
    ASSERT_EQ(store.state().clips.size(), 2);
    EXPECT_NEAR(store.state().clips.at(1).sourceDuration, 10, 0.1);
  }
  QTemporaryDir folder;
  ASSERT_TRUE(QFile::copy(dir_->filePath("dead.mp4"), folder.filePath("dead.mp4")));
  ProjectStore store;
  const auto report = QCoro::waitFor(MediaImport::importFiles({QUrl::fromLocalFile(folder.path())},
                                                              store, std::nullopt, services));
  EXPECT_EQ(report.unreadable, 1);
  EXPECT_EQ(report.message(),
            QStringLiteral("qor couldn't read the one file it found in that folder. It may be "
                           "damaged, or in a format qor can't open on Linux. \"dead.mp4\" has no "
                           "picture that could be decoded."));
  EXPECT_TRUE(store.state().library.isEmpty());
}

// HDR pictures (HLG) and sound beyond the first track: the import's notice
// says both of real files, in batch order.
TEST_F(MediaPrepare, TheImportReportSaysHdrAndOtherSoundTracks) {
  QTemporaryDir folder;
  ASSERT_TRUE(MediaFiles::hdrMovie(folder.filePath("sunset.mp4"), "arib-std-b67"));
  ASSERT_TRUE(MediaFiles::twoSoundTrackMovie(folder.filePath("interview.mov")));
  MediaImport::Services services;
  ProjectStore store;
  const auto report = QCoro::waitFor(MediaImport::importFiles(
      {QUrl::fromLocalFile(folder.filePath("interview.mov")),
       QUrl::fromLocalFile(folder.filePath("sunset.mp4")), file("ntsc.mp4")},
      store, std::nullopt, services));
  EXPECT_EQ(report.imported, 3);
  EXPECT_EQ(report.hdr, QStringList{"sunset.mp4"});
  EXPECT_EQ(report.soundTracks,
            QStringList{"interview.mov has 2 sound tracks; qor uses the first."});
  EXPECT_EQ(report.message(),
            QStringLiteral("sunset.mp4 is HDR footage: qor shows and exports it in SDR. "
                           "interview.mov has 2 sound tracks; qor uses the first."));
}

TEST_F(MediaPrepare, HeicStillReadsBackItsPicture) {
  if (!heicWritten_) GTEST_SKIP() << "no HEVC encoder for the HEIC fixture";
  const QImage back = HeifStill::read(dir_->filePath("photo.heic"));
  ASSERT_EQ(back.size(), QSize(64, 48));
  const QColor centre = back.pixelColor(32, 24);
  EXPECT_NEAR(centre.red(), QColor(Qt::darkCyan).red(), 12);
  EXPECT_NEAR(centre.green(), QColor(Qt::darkCyan).green(), 12);
  const auto probed = MediaProbe::probe(dir_->filePath("photo.heic"));
  ASSERT_TRUE(probed);
  EXPECT_TRUE(probed.value().isImage);
  EXPECT_EQ(probed.value().size, QSize(64, 48));
}

}  // namespace
