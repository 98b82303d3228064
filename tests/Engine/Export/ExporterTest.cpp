// The exporter end to end over generated media: every format written and
// verified by the probe, the time range, refusals and failures that keep
// what was at the destination, stop at each stage, one job at a time, and
// the destination rules for agents.

#include "Engine/Export/Exporter.h"
#include "Engine/Export/ExportPaths.h"
#include "Platform/AppPaths.h"
#include "Platform/Media/ExportProbe.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/types.h>

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

class ExporterTestPeer {
 public:
  static void slowDown(Exporter& e, std::chrono::milliseconds perFrame) {
    e.afterFrameForTests_ = [perFrame](int64_t) { std::this_thread::sleep_for(perFrame); };
  }
  static void setReadBudget(Exporter& e, std::chrono::milliseconds budget) {
    e.readBudget_ = budget;
  }
  static QString partialFile(const Exporter& e) { return e.pendingTemporary_; }
  static void countFrames(Exporter& e, std::shared_ptr<std::atomic<int64_t>> written) {
    e.afterFrameForTests_ = [written](int64_t) { ++*written; };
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

// Exports project() to `to` at 720p MP4, leaving the outcome in `outcome`
// (a plain function: the task must not outlive what it reads).
QCoro::Task<void> exportInto(Exporter* exporter, QUrl to, std::optional<ExportOutcome>* outcome) {
  *outcome = co_await exporter->exportProject(project(), Exporter::Format::mp4H264,
                                              Exporter::Resolution::hd720, to);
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
      // A 30 fps timeline's file states 30 fps, B-frames or not.
      EXPECT_EQ(r.fps, std::optional<double>(30.0));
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

// What ffprobe states for stream `select` ("v:0", "a:0") of `movie`.
QString probed(const QString& movie, const QString& select, const QString& entry) {
  QProcess p;
  p.start(QFileInfo(TestSupport::ffmpegPath()).dir().filePath("ffprobe"),
          {"-v", "error", "-select_streams", select, "-show_entries", "stream=" + entry, "-of",
           "default=nw=1:nk=1", movie});
  if (!p.waitForFinished(TestSupport::hangGuardMs())) return {};
  return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// A timeline that is not a whole number of frames long (a 29.97 fps clip, a
// song's length) still gives a movie at the timeline's rate: every frame
// lasts one frame, the picture ends at the count of frames, and the sound
// is padded to end with it.
TEST(Exporter, TheStatedRateIsTheTimelinesAtAnyLength) {
  struct Case {
    const char* name;
    double clipSeconds;
    std::optional<double> inPoint;
    Exporter::Format format;
    int frames;
  };
  const Case cases[] = {
      {"1.01 s to MP4", 1.01, std::nullopt, Exporter::Format::mp4H264, 31},
      {"1.01 s to MOV", 1.01, std::nullopt, Exporter::Format::movH264, 31},
      {"from 0.49 s to 2.2 s", 2.2, 0.49, Exporter::Format::mp4H264, 52},
      {"a whole 1 s", 1.0, std::nullopt, Exporter::Format::mp4H264, 30},
  };
  const QString dir = freshFolder("whole-frames");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = project();
    s.clips[0].sourceDuration = c.clipSeconds;
    s.inPoint = c.inPoint;
    Exporter exporter;
    const QUrl to =
        in(dir, QStringLiteral("w%1.%2").arg(++n).arg(Exporter::fileExtension(c.format)));
    QCoro::waitFor(exporter.exportProject(s, c.format, Exporter::Resolution::hd720, to));
    ASSERT_FALSE(exporter.lastError());
    const QString movie = to.toLocalFile();
    EXPECT_EQ(probed(movie, "v:0", "avg_frame_rate"), "30/1");
    EXPECT_EQ(probed(movie, "v:0", "nb_frames").toInt(), c.frames);
    const double picture = probed(movie, "v:0", "duration").toDouble();
    EXPECT_NEAR(picture, c.frames / 30.0, 1e-3);
    // AAC ends on a whole block of 1024 samples.
    EXPECT_NEAR(probed(movie, "a:0", "duration").toDouble(), picture, 1024.0 / 48000);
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
       in(dir + "/missing", "x.mp4"),
       "Export failed: The folder " + dir + "/missing does not exist", true},
      {"a folder where the file would go", project(), Exporter::Format::mp4H264,
       QUrl::fromLocalFile(folderInTheWay),
       "Export failed: There is a folder at " + folderInTheWay +
           ", where the file would go. Choose another name",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exporter exporter;
    // A destination that cannot take the file is refused before a frame is made.
    const auto written = std::make_shared<std::atomic<int64_t>>(0);
    ExporterTestPeer::countFrames(exporter, written);
    bool everExporting = false;
    QObject::connect(&exporter, &Exporter::changed,
                     [&] { everExporting |= exporter.isExporting(); });
    QCoro::waitFor(exporter.exportProject(c.state, c.format, Exporter::Resolution::hd720, c.to));
    ASSERT_TRUE(exporter.lastError());
    EXPECT_TRUE(exporter.lastError()->startsWith(c.error)) << exporter.lastError()->toStdString();
    EXPECT_EQ(written->load(), 0);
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

// Quitting while an export writes: the test runs again in a child of its
// binary, which starts a slow export into the folder the parent names and
// returns while it writes, the exporter left alive as the application's is
// until its end. When the application object goes, the export pool's stop
// cancels the job and waits for it; the job removes its partial file, as no
// coroutine resumes afterwards to do it. The parent sees the child end with
// nothing left in the folder.
constexpr const char* kQuitChildFolder = "QOR_EXPORT_QUIT_CHILD_FOLDER";

TEST(Exporter, QuittingWhileAJobWritesEndsItAndLeavesNoPartialFile) {
  const QString childFolder = qEnvironmentVariable(kQuitChildFolder);
  if (!childFolder.isEmpty()) {
    auto* exporter = new Exporter;  // lives to the process's end, as the app's
    ExporterTestPeer::slowDown(*exporter, std::chrono::milliseconds(100));
    auto* job = new QCoro::Task<ExportOutcome>(
        exporter->exportProject(project(), Exporter::Format::mp4H264, Exporter::Resolution::hd720,
                                in(childFolder, "quit.mp4")));
    (void)job;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return exporter->progress() > 0; }));
    ASSERT_FALSE(ExporterTestPeer::partialFile(*exporter).isEmpty());
    std::printf("quitting while exporting\n");
    std::fflush(stdout);
    return;
  }
  const QString dir = freshFolder("quit");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(kQuitChildFolder), dir);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral(
                  "--gtest_filter=Exporter.QuittingWhileAJobWritesEndsItAndLeavesNoPartialFile")});
  ASSERT_TRUE(child.waitForStarted());
  // A bound on a hang: the job writes for nine seconds unless the stop ends it.
  const bool ended = child.waitForFinished(TestSupport::hangGuardMs());
  if (!ended) {
    child.kill();
    child.waitForFinished();
  }
  const QByteArray out = child.readAll();
  ASSERT_TRUE(ended) << out.toStdString();
  ASSERT_TRUE(out.contains("quitting while exporting")) << out.toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(entries(dir).isEmpty())
      << "left behind: " << entries(dir).join(QStringLiteral(", ")).toStdString();
}

// The refusal is the second caller's alone: its outcome says so, and the
// running job's published state is left as it is.
TEST(Exporter, RefusesASecondExportWhileOneRuns) {
  const QString dir = freshFolder("second");
  Exporter exporter;
  ExporterTestPeer::slowDown(exporter, std::chrono::milliseconds(10));
  std::optional<ExportOutcome> firstOutcome;
  auto first = exportInto(&exporter, in(dir, "first.mp4"), &firstOutcome);
  ASSERT_TRUE(exporter.isExporting());
  int changes = 0;
  QObject::connect(&exporter, &Exporter::changed, [&] { changes += exporter.lastError() ? 1 : 0; });
  const ExportOutcome second = QCoro::waitFor(exporter.exportProject(
      project(), Exporter::Format::mp4H264, Exporter::Resolution::hd720, in(dir, "second.mp4")));
  EXPECT_EQ(second.status, ExportOutcome::Status::refused);
  EXPECT_EQ(second.error, QStringLiteral("Export failed: Another export is still running"));
  EXPECT_FALSE(exporter.lastError());
  EXPECT_TRUE(exporter.isExporting());
  QCoro::waitFor(std::move(first));
  ASSERT_TRUE(firstOutcome);
  EXPECT_TRUE(firstOutcome->succeeded());
  EXPECT_EQ(firstOutcome->outputURL, in(dir, "first.mp4"));
  EXPECT_EQ(changes, 0);  // no error was ever published
  EXPECT_FALSE(exporter.lastError());
  EXPECT_EQ(exporter.lastOutputURL(), in(dir, "first.mp4"));
  EXPECT_EQ(entries(dir), QStringList{"first.mp4"});

  // A view that has shown an error clears it.
  QCoro::waitFor(exporter.exportProject(ProjectState{}, Exporter::Format::mp4H264,
                                        Exporter::Resolution::hd720, in(dir, "x.mp4")));
  ASSERT_EQ(exporter.lastError(), QStringLiteral("Timeline is empty"));
  exporter.clearError();
  EXPECT_FALSE(exporter.lastError());
}

// A call that would be refused for its own reasons (here an empty
// timeline) while a job runs is refused as busy, and publishes nothing: the
// running job's success leaves no error behind.
TEST(Exporter, AnEmptyTimelineRefusedWhileOneRunsLeavesTheRunningJobsStateAlone) {
  const QString dir = freshFolder("busy-empty");
  Exporter exporter;
  ExporterTestPeer::slowDown(exporter, std::chrono::milliseconds(10));
  std::optional<ExportOutcome> firstOutcome;
  auto first = exportInto(&exporter, in(dir, "first.mp4"), &firstOutcome);
  ASSERT_TRUE(exporter.isExporting());
  int errorsPublished = 0;
  QObject::connect(&exporter, &Exporter::changed,
                   [&] { errorsPublished += exporter.lastError() ? 1 : 0; });
  const ExportOutcome empty = QCoro::waitFor(exporter.exportProject(
      ProjectState{}, Exporter::Format::mp4H264, Exporter::Resolution::hd720, in(dir, "x.mp4")));
  EXPECT_EQ(empty.status, ExportOutcome::Status::refused);
  EXPECT_EQ(empty.error, QStringLiteral("Export failed: Another export is still running"));
  EXPECT_FALSE(exporter.lastError());
  QCoro::waitFor(std::move(first));
  ASSERT_TRUE(firstOutcome);
  EXPECT_TRUE(firstOutcome->succeeded());
  EXPECT_FALSE(exporter.lastError());
  EXPECT_EQ(exporter.lastOutcome(), firstOutcome);
  EXPECT_EQ(errorsPublished, 0);
  EXPECT_EQ(entries(dir), QStringList{"first.mp4"});
}

// The time a clip's reader may take guards one read, not the clip: a clip
// whose render takes far longer than the budget is written whole, and a
// reader that does run out of time fails the export, naming the file.
TEST(Exporter, AReadBudgetBoundsEachReadNotTheClip) {
  const QString dir = freshFolder("budget");
  {
    // Without a restart per read the picture would freeze after 2 s of
    // wall time and go black a second of clip later.
    SCOPED_TRACE("a render of 5.4 s under a budget of 2 s per read");
    Exporter exporter;
    ExporterTestPeer::setReadBudget(exporter, std::chrono::milliseconds(2000));
    ExporterTestPeer::slowDown(exporter, std::chrono::milliseconds(60));
    const ExportOutcome outcome = QCoro::waitFor(exporter.exportProject(
        project(), Exporter::Format::mp4H264, Exporter::Resolution::hd720, in(dir, "long.mp4")));
    ASSERT_TRUE(outcome.succeeded()) << outcome.error.value_or(QString()).toStdString();
    const ExportProbe::Report r = ExportProbe::probeNow(in(dir, "long.mp4").toLocalFile());
    EXPECT_EQ(r.framesDecoded, 90);
    ASSERT_TRUE(r.blackStretches);
    EXPECT_TRUE(r.blackStretches->isEmpty()) << r.blackStretches->first().start;
  }
  {
    SCOPED_TRACE("a reader out of time");
    Exporter exporter;
    ExporterTestPeer::setReadBudget(exporter, std::chrono::milliseconds(0));
    const ExportOutcome outcome = QCoro::waitFor(exporter.exportProject(
        project(), Exporter::Format::mp4H264, Exporter::Resolution::hd720, in(dir, "late.mp4")));
    EXPECT_EQ(outcome.status, ExportOutcome::Status::failed);
    EXPECT_EQ(outcome.error,
              QStringLiteral("Export failed: The file bars.mp4 took too long to read"));
    EXPECT_EQ(exporter.lastError(), outcome.error);
    EXPECT_EQ(entries(dir), QStringList{"long.mp4"});
  }
}

// Clips whose files cannot be read are left out, and the outcome names
// them: an error when nothing readable is left, else a warning.
TEST(Exporter, NamesTheFilesItCouldNotRead) {
  const QString dir = freshFolder("unreadable");
  const QString good = media("bars.mp4");
  QFile source(good);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();
  auto write = [&](const QString& name, const QByteArray& data) {
    QFile f(QDir(dir).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return f.fileName();
  };
  QByteArray zeroedIndex = bytes;  // the index (moov) is written last
  const qsizetype moov = zeroedIndex.lastIndexOf("moov");
  ASSERT_GT(moov, 4);
  zeroedIndex.replace(moov - 4, zeroedIndex.size() - (moov - 4),
                      QByteArray(zeroedIndex.size() - (moov - 4), '\0'));
  QByteArray noise(64 * 1024, '\0');
  for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
  QStringList broken = {write("truncated.mp4", bytes.left(bytes.size() / 3)),
                        write("zeroed.mp4", zeroedIndex), write("noise.mov", noise)};
  const QString fifo = QDir(dir).filePath("fifo.mp4");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = QDir(dir).filePath("folder.mp4");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString dangling = QDir(dir).filePath("dangling.mp4");
  ASSERT_TRUE(QFile::link(QDir(dir).filePath("gone.mp4"), dangling));
  broken << fifo << folder << dangling;
  const QStringList names = {"truncated.mp4", "zeroed.mp4", "noise.mov",
                             "fifo.mp4",      "folder.mp4", "dangling.mp4"};

  ProjectState onlyBroken;
  onlyBroken.ratio = CanvasRatio::square;
  for (int i = 0; i < broken.size(); ++i) {
    VideoClip c;
    c.sourceURL = QUrl::fromLocalFile(broken[i]);
    c.sourceDuration = 1;
    c.timelineStart = i;
    onlyBroken.clips.append(c);
  }
  const QString out = freshFolder("unreadable-out");
  {
    SCOPED_TRACE("nothing readable");
    Exporter exporter;
    const ExportOutcome outcome = QCoro::waitFor(exporter.exportProject(
        onlyBroken, Exporter::Format::mp4H264, Exporter::Resolution::hd720, in(out, "none.mp4")));
    EXPECT_EQ(outcome.status, ExportOutcome::Status::failed);
    EXPECT_EQ(outcome.error,
              "Export failed: None of the project's files could be read: " + names.join(", "));
    EXPECT_EQ(exporter.lastError(), outcome.error);
    EXPECT_TRUE(entries(out).isEmpty());
  }
  {
    SCOPED_TRACE("a readable clip besides");
    ProjectState mixed = onlyBroken;
    VideoClip c;
    c.sourceURL = QUrl::fromLocalFile(good);
    c.sourceDuration = 3;
    c.track = 1;
    mixed.clips.append(c);
    AudioClip a;
    a.sourceURL = QUrl::fromLocalFile(broken[2]);
    a.sourceDuration = 1;
    mixed.audio.append(a);
    Exporter exporter;
    std::optional<ExportOutcome> announced;
    QObject::connect(&exporter, &Exporter::finished,
                     [&](const ExportOutcome& o) { announced = o; });
    const ExportOutcome outcome = QCoro::waitFor(exporter.exportProject(
        mixed, Exporter::Format::mp4H264, Exporter::Resolution::hd720, in(out, "some.mp4")));
    ASSERT_TRUE(outcome.succeeded()) << outcome.error.value_or(QString()).toStdString();
    EXPECT_EQ(outcome.unreadableFiles, names);
    EXPECT_EQ(outcome.warning,
              "These files could not be read and were left out: " + names.join(", "));
    EXPECT_EQ(announced, outcome);
    EXPECT_FALSE(exporter.lastError());
  }
}

// Partial files that killed exports left are swept when an export starts
// in their folder and at launch; a running export's partial file and names
// that merely look similar are kept.
TEST(Exporter, SweepsStalePartialFiles) {
  const QString dir = freshFolder("partials");
  auto make = [&](const QString& name) {
    QFile f(QDir(dir).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("partly written");
  };
  // As killed exports leave them.
  const QStringList stale = {".cut.part-AbC123.mp4", ".cut 2.part-x9Y8z7.mov",
                             ".song.part-000000.m4a"};
  for (const QString& name : stale) make(name);
  const QStringList lookalikes = {"cut.part-AbC123.mp4",  ".cut.part-AbC12.mp4",
                                  ".cut.part-AbC123.mkv", ".cut.part-AbC123.mp4.txt",
                                  ".cut.part-AbC_23.mp4", ".part-AbC123.mp4"};
  for (const QString& name : lookalikes) make(name);
  ASSERT_TRUE(QDir(dir).mkdir(".dir.part-AbC123.mp4"));
  ASSERT_TRUE(QFile::link(QDir(dir).filePath("cut.part-AbC123.mp4"),
                          QDir(dir).filePath(".ln.part-AbC123.mp4")));
  QStringList kept = lookalikes;
  kept << ".dir.part-AbC123.mp4"
       << ".ln.part-AbC123.mp4";

  // A running export in the folder: its partial file stays while it runs.
  Exporter running;
  ExporterTestPeer::slowDown(running, std::chrono::milliseconds(30));
  std::optional<ExportOutcome> runningOutcome;
  auto job = exportInto(&running, in(dir, "run.mp4"), &runningOutcome);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return running.progress() > 0; }, 20000));
  const QString runningPartial = QFileInfo(ExporterTestPeer::partialFile(running)).fileName();
  ASSERT_TRUE(ExportPaths::isPartialName(runningPartial)) << runningPartial.toStdString();
  for (const QString& name : stale) EXPECT_FALSE(entries(dir).contains(name)) << name.toStdString();

  // A second export into the folder sweeps again: the running one's file
  // is kept.
  make(".late.part-QwErTy.mp4");
  Exporter other;
  const ExportOutcome second = QCoro::waitFor(other.exportProject(
      project(), Exporter::Format::mp4H264, Exporter::Resolution::hd720, in(dir, "b.mp4")));
  ASSERT_TRUE(second.succeeded());
  QStringList now = entries(dir);
  EXPECT_TRUE(now.contains(runningPartial));
  EXPECT_FALSE(now.contains(".late.part-QwErTy.mp4"));
  QCoro::waitFor(std::move(job));
  ASSERT_TRUE(runningOutcome && runningOutcome->succeeded());

  // At launch: the folders of the last exports are swept.
  make(".after.part-ZZZZZZ.mp4");
  const QStringList removed = Exporter::sweepRecentFolders();
  EXPECT_EQ(removed, QStringList{QDir(dir).filePath(".after.part-ZZZZZZ.mp4")});
  QStringList want = kept;
  want << "b.mp4"
       << "run.mp4";
  want.sort();
  now = entries(dir);
  now.sort();
  EXPECT_EQ(now, want);
}

// Renders into the private temporary folder (the agent's measured renders)
// never push the user's own export folders out of the recent list, and that
// folder is swept at launch all the same.
TEST(Exporter, ThePrivateTemporaryFolderKeepsOutOfTheRecentFolders) {
  const QString own = AppPaths::privateTemporaryFolder();
  ASSERT_FALSE(own.isEmpty());
  const QString key = QStringLiteral("qor.recentExportDirs");
  const QStringList users = {freshFolder("recent-a"), freshFolder("recent-b")};
  UserDefaults::standard().setStringList(key, users);

  Exporter exporter;
  const QString target = QDir(own).filePath("measured.mp4");
  const ExportOutcome outcome = QCoro::waitFor(
      exporter.exportProject(project(), Exporter::Format::mp4H264, Exporter::Resolution::hd720,
                             QUrl::fromLocalFile(target)));
  ASSERT_TRUE(outcome.succeeded()) << outcome.error.value_or(QString()).toStdString();
  EXPECT_EQ(UserDefaults::standard().stringList(key), users);

  const QString stale = QDir(own).filePath(".measured.part-AbC123.mp4");
  QFile f(stale);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("partly written");
  f.close();
  EXPECT_EQ(Exporter::sweepRecentFolders(), QStringList{stale});
  EXPECT_FALSE(QFileInfo::exists(stale));
  QFile::remove(target);
  UserDefaults::standard().remove(key);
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

// Why a destination cannot take the file, said before anything renders; a
// free name or an earlier file in a writable folder is fine, and the check
// leaves nothing behind.
TEST(ExportPaths, DestinationProblemsSayWhy) {
  const QString dir = freshFolder("destinations");
  const QString file = QDir(dir).filePath("earlier.mp4");
  QFile(file).open(QIODevice::WriteOnly);
  const QString folder = QDir(dir).filePath("taken.mp4");
  QDir().mkpath(folder);
  const QString locked = QDir(dir).filePath("locked");
  QDir().mkpath(locked);
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
  const bool root = ::geteuid() == 0;  // permissions don't stop root

  struct Case {
    const char* name;
    QString destination;
    std::optional<QString> problem;
  };
  const Case cases[] = {
      {"a free name", QDir(dir).filePath("new.mp4"), std::nullopt},
      {"an earlier file is replaced", file, std::nullopt},
      {"a folder in the way", folder,
       "There is a folder at " + folder + ", where the file would go. Choose another name"},
      {"the folder is missing", dir + "/gone/new.mp4",
       "The folder " + dir + "/gone does not exist"},
      {"two folders are missing", dir + "/gone/deeper/new.mp4",
       "The folder " + dir + "/gone/deeper does not exist"},
      {"a file where a folder should be", file + "/new.mp4", file + " is a file, not a folder"},
      {"a file further up", file + "/sub/new.mp4", file + " is a file, not a folder"},
      {"a folder this user may not write to", locked + "/new.mp4",
       root ? std::nullopt
            : std::optional<QString>("The folder " + locked + " cannot be written: ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> problem = ExportPaths::destinationProblem(c.destination);
    ASSERT_EQ(problem.has_value(), c.problem.has_value()) << problem.value_or("").toStdString();
    if (problem) {
      EXPECT_TRUE(problem->startsWith(*c.problem)) << problem->toStdString();
      if (problem->endsWith(QLatin1String(": ")))  // the system's reason follows
        ADD_FAILURE() << "no reason given";
    }
  }
  EXPECT_EQ(entries(dir), (QStringList{"earlier.mp4", "locked", "taken.mp4"}));
  EXPECT_TRUE(QDir(locked).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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

  const QString own = AppPaths::privateTemporaryFolder();
  ASSERT_FALSE(own.isEmpty());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
