// The exporter end to end over generated media: every format written and
// verified by the probe, the time range, refusals and failures that keep
// what was at the destination, stop at each stage, one job at a time, and
// the destination rules for agents.

#include "Engine/Export/Exporter.h"
#include "Engine/Export/ExportPaths.h"
#include "Platform/Media/ExportProbe.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <thread>

class ExporterTestPeer {
 public:
  static void slowDown(Exporter& e, std::chrono::milliseconds perFrame) {
    e.afterFrameForTests_ = [perFrame](int64_t) { std::this_thread::sleep_for(perFrame); };
  }
};

namespace {

// 3 s of 160×90 pattern at 30 fps with a 440 Hz tone, and the pattern
// alone.
QString media(const QString& name) {
  const QString path = QDir(TestSupport::sandboxRoot()).filePath(name);
  if (QFile::exists(path)) return path;
  QStringList args;
  if (name == "bars.mp4")
    args = {"-f",   "lavfi",   "-i",       "testsrc=s=160x90:r=30:d=3",
            "-f",   "lavfi",   "-i",       "sine=d=3",
            "-c:v", "libx264", "-preset",  "ultrafast",
            "-c:a", "aac",     "-shortest"};
  else if (name == "mute.mp4")
    args = {"-f",   "lavfi",   "-i",      "testsrc=s=160x90:r=30:d=3",
            "-c:v", "libx264", "-preset", "ultrafast"};
  return TestSupport::runFfmpeg(args << path) ? path : QString();
}

QString freshFolder(const QString& name) {
  const QString dir = QDir(TestSupport::sandboxRoot()).filePath(name);
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  return dir;
}

ProjectState project(const QString& clip = QStringLiteral("bars.mp4")) {
  ProjectState s;
  s.ratio = CanvasRatio::square;  // hd720 renders 720 × 720: quick to encode
  {
    VideoClip c;
    c.sourceURL = QUrl::fromLocalFile(media(clip));
    c.sourceDuration = 3;
    s.clips.append(c);
  }
  return s;
}

QUrl in(const QString& folder, const QString& name) {
  return QUrl::fromLocalFile(QDir(folder).filePath(name));
}

// Only the listed names are in the folder: no temporary or partial file.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Dirs,
                                QDir::Name);
}

TEST(Exporter, WritesEveryFormatThatTheProbePasses) {
  ASSERT_FALSE(media("bars.mp4").isEmpty());
  struct Case {
    Exporter::Format format;
    const char* name;
    std::optional<QString> videoCodec;
    QString audioCodec;
  };
  const Case cases[] = {
      {Exporter::Format::mp4H264, "a.mp4", "avc1", "aac"},
      {Exporter::Format::movH264, "b.mov", "avc1", "aac"},
      {Exporter::Format::hevc, "c.mp4", "hvc1", "aac"},
      {Exporter::Format::prores422, "d.mov", "apcn", "lpcm"},
      {Exporter::Format::audioM4A, "e.m4a", std::nullopt, "aac"},
  };
  const QString dir = freshFolder("formats");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exporter exporter;
    int changes = 0;
    QObject::connect(&exporter, &Exporter::changed, [&] { ++changes; });
    QCoro::waitFor(
        exporter.exportProject(project(), c.format, Exporter::Resolution::hd720, in(dir, c.name)));
    ASSERT_FALSE(exporter.lastError()) << exporter.lastError()->toStdString();
    EXPECT_FALSE(exporter.isExporting());
    EXPECT_FALSE(exporter.wasCancelled());
    EXPECT_EQ(exporter.progress(), 1.0);
    EXPECT_EQ(exporter.lastOutputURL(), in(dir, c.name));
    EXPECT_GE(changes, 2);

    const ExportProbe::Report r = ExportProbe::probeNow(in(dir, c.name).toLocalFile());
    EXPECT_TRUE(r.decodeOK) << r.decodeError.value_or(QString()).toStdString();
    EXPECT_NEAR(r.durationSeconds, 3.0, 0.05);
    EXPECT_EQ(r.videoCodec, c.videoCodec);
    EXPECT_EQ(r.audioCodec, c.audioCodec);
    if (c.videoCodec) {
      EXPECT_EQ(r.framesDecoded, 90);
      EXPECT_EQ(r.width, 720);
      EXPECT_EQ(r.height, 720);
    }
    ASSERT_TRUE(r.audio);
    EXPECT_NEAR(r.audio->peakDbfs, -18, 1);  // the tone is at 1/8 of full scale
    // Readable by everyone the umask allows, like any new file.
    EXPECT_TRUE(QFileInfo(in(dir, c.name).toLocalFile()).permissions() & QFile::ReadOther);
  }
  EXPECT_EQ(entries(dir), (QStringList{"a.mp4", "b.mov", "c.mp4", "d.mov", "e.m4a"}));
}

TEST(Exporter, WritesTheInToOutRange) {
  struct Case {
    const char* name;
    std::optional<double> inPoint, outPoint;
    int frames;
  };
  const Case cases[] = {
      {"in 1 s, out 2 s", 1.0, 2.0, 30},
      {"a negative in counts as 0", -3.0, 1.0, 30},
      {"an out past the end is the end", 2.0, 30.0, 30},
      {"in after out writes everything", 2.0, 1.0, 90},
  };
  const QString dir = freshFolder("range");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = project();
    s.inPoint = c.inPoint;
    s.outPoint = c.outPoint;
    Exporter exporter;
    const QUrl to = in(dir, QStringLiteral("r%1.mp4").arg(++n));
    QCoro::waitFor(
        exporter.exportProject(s, Exporter::Format::mp4H264, Exporter::Resolution::hd720, to));
    ASSERT_FALSE(exporter.lastError());
    const ExportProbe::Report r = ExportProbe::probeNow(to.toLocalFile());
    EXPECT_EQ(r.framesDecoded, c.frames);
    EXPECT_NEAR(r.durationSeconds, c.frames / 30.0, 0.05);
  }
}

// Refusals and failures leave an earlier file at the destination as it
// was, and no file of the exporter's own behind.
TEST(Exporter, RefusalsAndFailuresKeepWhatWasThere) {
  const QString dir = freshFolder("failures");
  const QString earlier = QDir(dir).filePath("earlier.m4a");
  {
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("an earlier export");
  }
  const QString folderInTheWay = QDir(dir).filePath("taken.mp4");
  ASSERT_TRUE(QDir().mkpath(folderInTheWay));

  struct Case {
    const char* name;
    ProjectState state;
    Exporter::Format format;
    QUrl to;
    QString error;
    bool started;
  };
  ProjectState legacyTextOnly;
  legacyTextOnly.texts.append(TextOverlay{});
  const Case cases[] = {
      {"empty timeline", ProjectState{}, Exporter::Format::mp4H264, in(dir, "x.mp4"),
       "Timeline is empty", false},
      {"legacy text overlays are no content", legacyTextOnly, Exporter::Format::mp4H264,
       in(dir, "x.mp4"), "Timeline is empty", false},
      {"sound only from a project without sound", project("mute.mp4"), Exporter::Format::audioM4A,
       QUrl::fromLocalFile(earlier), "Export failed: This project has no audio to export", true},
      {"a folder that does not exist", project(), Exporter::Format::mp4H264,
       in(dir + "/missing", "x.mp4"), "Export failed: The folder", true},
      {"the finished file cannot take the destination's place", project(),
       Exporter::Format::mp4H264, QUrl::fromLocalFile(folderInTheWay),
       "Export failed: The file could not be put at", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exporter exporter;
    bool everExporting = false;
    QObject::connect(&exporter, &Exporter::changed,
                     [&] { everExporting |= exporter.isExporting(); });
    QCoro::waitFor(exporter.exportProject(c.state, c.format, Exporter::Resolution::hd720, c.to));
    ASSERT_TRUE(exporter.lastError());
    EXPECT_TRUE(exporter.lastError()->startsWith(c.error)) << exporter.lastError()->toStdString();
    EXPECT_EQ(everExporting, c.started);
    EXPECT_FALSE(exporter.isExporting());
    EXPECT_FALSE(exporter.lastOutputURL());
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("an earlier export"));
    EXPECT_TRUE(QFileInfo(folderInTheWay).isDir());
    EXPECT_EQ(entries(dir), (QStringList{"earlier.m4a", "taken.mp4"}));
  }
}

TEST(Exporter, AFailureAfterASuccessKeepsTheEarlierOutput) {
  const QString dir = freshFolder("after-success");
  Exporter exporter;
  QCoro::waitFor(exporter.exportProject(project(), Exporter::Format::mp4H264,
                                        Exporter::Resolution::hd720, in(dir, "good.mp4")));
  ASSERT_FALSE(exporter.lastError());
  QCoro::waitFor(exporter.exportProject(project("mute.mp4"), Exporter::Format::audioM4A,
                                        Exporter::Resolution::hd720, in(dir, "bad.m4a")));
  EXPECT_TRUE(exporter.lastError());
  EXPECT_EQ(exporter.lastOutputURL(), in(dir, "good.mp4"));
}

// Stop works while the composition is built and while frames are written;
// either way nothing is left at the destination and an earlier file stays.
TEST(Exporter, StopsAtEveryStage) {
  struct Case {
    const char* name;
    bool whileBuilding;
  };
  const QString dir = freshFolder("stop");
  const QString earlier = QDir(dir).filePath("keep.mp4");
  for (const Case c : {Case{"while building", true}, Case{"while writing", false}}) {
    SCOPED_TRACE(c.name);
    {
      QFile f(earlier);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("earlier");
    }
    Exporter exporter;
    ExporterTestPeer::slowDown(exporter, std::chrono::milliseconds(30));
    auto job = exporter.exportProject(project(), Exporter::Format::mp4H264,
                                      Exporter::Resolution::hd720, QUrl::fromLocalFile(earlier));
    ASSERT_TRUE(exporter.isExporting());
    if (!c.whileBuilding) {
      ASSERT_TRUE(TestSupport::waitUntil([&] { return exporter.progress() > 0; }, 20000));
    }
    exporter.cancel();
    QCoro::waitFor(std::move(job));
    EXPECT_TRUE(exporter.wasCancelled());
    EXPECT_FALSE(exporter.lastError());
    EXPECT_FALSE(exporter.isExporting());
    EXPECT_FALSE(exporter.lastOutputURL());
    EXPECT_LT(exporter.progress(), 1.0);
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));
    EXPECT_EQ(entries(dir), QStringList{"keep.mp4"});
  }
  Exporter idle;
  idle.cancel();  // nothing runs: nothing happens
  EXPECT_FALSE(idle.wasCancelled());
}

TEST(Exporter, RefusesASecondExportWhileOneRuns) {
  const QString dir = freshFolder("second");
  Exporter exporter;
  ExporterTestPeer::slowDown(exporter, std::chrono::milliseconds(10));
  auto first = exporter.exportProject(project(), Exporter::Format::mp4H264,
                                      Exporter::Resolution::hd720, in(dir, "first.mp4"));
  ASSERT_TRUE(exporter.isExporting());
  QCoro::waitFor(exporter.exportProject(project(), Exporter::Format::mp4H264,
                                        Exporter::Resolution::hd720, in(dir, "second.mp4")));
  EXPECT_EQ(exporter.lastError(), QStringLiteral("Export failed: Another export is still running"));
  EXPECT_TRUE(exporter.isExporting());
  QCoro::waitFor(std::move(first));
  EXPECT_FALSE(exporter.lastError());
  EXPECT_EQ(exporter.lastOutputURL(), in(dir, "first.mp4"));
  EXPECT_EQ(entries(dir), QStringList{"first.mp4"});
}

TEST(Exporter, SizesNamesAndTheDefaultFolder) {
  struct Size {
    Exporter::Resolution resolution;
    QSizeF canvas, want;
  };
  for (const Size& c : {Size{Exporter::Resolution::hd720, {1440, 1080}, {960, 720}},
                        Size{Exporter::Resolution::uhd4k, {1080, 1920}, {2160, 3840}},
                        Size{Exporter::Resolution::hd1080, {1080, 1080}, {1080, 1080}},
                        Size{Exporter::Resolution::canvas, {1440, 1080}, {1440, 1080}}}) {
    SCOPED_TRACE(Exporter::rawValue(c.resolution).toStdString());
    EXPECT_EQ(Exporter::renderSize(c.resolution, c.canvas), c.want);
  }
  EXPECT_FALSE(Exporter::resolutionFromRaw(QStringLiteral("4k")));
  EXPECT_FALSE(Exporter::formatFromRaw(QStringLiteral("MP4-H264")));

  const QString chosen = freshFolder("chosen");
  UserDefaults::standard().setString(QStringLiteral("qor.exportDir"), chosen);
  EXPECT_EQ(Exporter::defaultDirectory(), chosen);
  QDir(chosen).removeRecursively();  // a saved folder that is gone: the Videos folder
  EXPECT_EQ(Exporter::defaultDirectory(),
            QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
  UserDefaults::standard().remove(QStringLiteral("qor.exportDir"));
}

// What an agent names stays inside the export folder and never replaces a
// file: the last path component, numbered as the export sheet numbers.
TEST(ExportPaths, AgentDestinationsStayInTheExportFolder) {
  const QString folder = freshFolder("agent-exports");
  UserDefaults::standard().setString(QStringLiteral("qor.exportDir"), folder);
  QFile(QDir(folder).filePath("cut.mp4")).open(QIODevice::WriteOnly);
  QFile(QDir(folder).filePath("cut 2.mp4")).open(QIODevice::WriteOnly);
  struct Case {
    const char* requested;
    Exporter::Format format;
    const char* want;
  };
  const Case cases[] = {
      {"final", Exporter::Format::mp4H264, "final.mp4"},
      {"final.mov", Exporter::Format::movH264, "final.mov"},
      {"../../etc/passwd", Exporter::Format::mp4H264, "passwd.mp4"},
      {"/tmp/elsewhere/clip.m4a", Exporter::Format::audioM4A, "clip.m4a"},
      {"..", Exporter::Format::mp4H264, "qor export.mp4"},
      {".hidden", Exporter::Format::mp4H264, "hidden.mp4"},
      {"dir\\win.mp4", Exporter::Format::mp4H264, "win.mp4"},
      {"", Exporter::Format::mp4H264, "qor export.mp4"},
      {"cut.mp4", Exporter::Format::mp4H264, "cut 3.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(ExportPaths::agentDestination(QString::fromUtf8(c.requested), c.format),
              QDir(folder).filePath(c.want));
  }
  UserDefaults::standard().remove(QStringLiteral("qor.exportDir"));

  const QString own = ExportPaths::privateTemporaryFolder();
  ASSERT_FALSE(own.isEmpty());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
