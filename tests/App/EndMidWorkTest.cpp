// The application ended in the middle of its work, in a child of this test
// binary (QOR_END_MID_WORK_CHILD names the work, QOR_END_MID_WORK_FOLDER the
// folder the parent reads): an export writing, a proxy being made, an agent
// run streaming its reply. The parent ends the child with SIGTERM, or the
// child quits with Ctrl+Q, and the parent reads what is left: no partial
// file anywhere, and the conversation with the run's prompt, its partial
// reply and the "stopped" notice.

#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "App/QorVideoApp.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Playback/ProxyMedia.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/AppPaths.h"
#include "Platform/FileSystem.h"
#include "Platform/TerminationSignal.h"
#include "UI/MainWindow.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char* const kMidWorkMode = "QOR_END_MID_WORK_CHILD";
const char* const kMidWorkFolder = "QOR_END_MID_WORK_FOLDER";
const QString kPrompt = QStringLiteral("Trim the quiet start of the interview");
const QString kPartialReply = QStringLiteral("Looking at the first clip, the opening");

// The child catches the ending signals from static initialisation on, as
// main does before the application exists; it stands for a launch from a
// terminal, where Ctrl+C and the hang-up are not ignored (a test runner in
// a script's background would pass SIGINT on ignored).
const bool kMidWorkCaught = [] {
  if (qEnvironmentVariableIsSet(kMidWorkMode)) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    TerminationSignal::catchInProcess();
  }
  return true;
}();

void lineToParent(const QByteArray& line) {
  std::printf("%s\n", line.constData());
  std::fflush(stdout);
}

// Partial files as the exporter and the proxy maker name them.
bool isPartialFile(const QString& name) {
  return name.contains(QLatin1String(".part-")) || name.contains(QLatin1String(".partial."));
}

QStringList partialFilesUnder(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    if (isPartialFile(it.fileName())) found << it.filePath();
  }
  return found;
}

QString clipIn(const QString& folder, const QString& size, int seconds) {
  const QString path = folder + QStringLiteral("/source-%1.mp4").arg(size);
  const bool made = TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", QStringLiteral("testsrc=s=%1:r=30:d=%2").arg(size).arg(seconds), "-c:v",
       "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
  return made ? path : QString();
}

ProjectState oneClip(const QString& path, double seconds) {
  ProjectState doc;
  doc.name = QStringLiteral("Interview");
  VideoClip v;
  v.name = QStringLiteral("interview");
  v.sourceURL = QUrl::fromLocalFile(path);
  v.sourceDuration = seconds;
  doc.clips.append(v);
  return doc;
}

// A run that has put its prompt and the start of its reply in the
// transcript and streams on until something ends it.
QCoro::Task<> endlessRun(AgentSession& s, AgentSession::RunContext run) {
  s.appendEntry(AgentChatEntry::user(run.request.prompt));
  s.appendEntry(AgentChatEntry::assistant(kPartialReply));
  co_await QCoro::sleepFor(std::chrono::hours(24));
}

struct MidWorkChild {
  QProcess process;
  QByteArray out;

  MidWorkChild(const QString& mode, const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kMidWorkMode, mode);
    env.insert(kMidWorkFolder, folder);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=EndMidWorkChild.DISABLED_Run"});
  }
  ~MidWorkChild() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
    }
    // A child ended by SIGTERM leaves its private folders behind.
    if (!sandbox.isEmpty()) QDir(sandbox).removeRecursively();
  }
  bool saw(const QByteArray& line) {
    const bool seen = TestSupport::waitUntil([&] {
                        out += process.readAll();
                        return out.contains(line) || process.state() == QProcess::NotRunning;
                      }) &&
                      out.contains(line);
    const qsizetype at = out.indexOf("SANDBOX ");
    if (at >= 0 && sandbox.isEmpty())
      sandbox = QString::fromUtf8(out.mid(at + 8, out.indexOf('\n', at) - at - 8));
    return seen;
  }
  bool ended() {
    const bool done = process.waitForFinished(TestSupport::hangGuardMs());
    out += process.readAll();
    return done;
  }
  QString sandbox;  // the child's XDG folders
};

}  // namespace

// The child's side; does nothing in a normal run.
TEST(EndMidWorkChild, DISABLED_Run) {
  const QString mode = qEnvironmentVariable(kMidWorkMode);
  if (mode.isEmpty()) GTEST_SKIP();
  ASSERT_TRUE(kMidWorkCaught);
  const QString folder = qEnvironmentVariable(kMidWorkFolder);
  lineToParent("SANDBOX " + TestSupport::sandboxRoot().toUtf8());

  if (mode == u"export") {
    // Upscaled to 1080p, a minute of pictures takes far longer to write
    // than the parent takes to end the process.
    const QString clip = clipIn(folder, QStringLiteral("320x180"), 60);
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Videos")));
    QorVideoApp app(*qApp);
    Exporter& exporter = app.exporter();
    auto* job = new QCoro::Task<ExportOutcome>(exporter.exportProject(
        oneClip(clip, 60), Exporter::Format::mp4H264, Exporter::Resolution::hd1080,
        QUrl::fromLocalFile(folder + QStringLiteral("/Videos/interview.mp4"))));
    (void)job;  // lives until the process ends, as the tools' calls do
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return exporter.progress() > 0 && !partialFilesUnder(folder).isEmpty(); }));
    lineToParent("WORKING");
    TestSupport::pump(TestSupport::hangGuardMs());
    FAIL() << "no SIGTERM arrived";
  }

  if (mode == u"proxy") {
    // Above 1280 pixels on its long side: the source gets a half rendition.
    const QString clip = clipIn(folder, QStringLiteral("1920x1080"), 30);
    ASSERT_FALSE(clip.isEmpty());
    QorVideoApp app(*qApp);
    app.store().load(oneClip(clip, 30));  // the player asks for the proxies
    const QString proxies = ProxyMedia::shared().directory();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !partialFilesUnder(proxies).isEmpty(); }))
        << proxies.toStdString();
    lineToParent("WORKING");
    TestSupport::pump(TestSupport::hangGuardMs());
    FAIL() << "no SIGTERM arrived";
  }

  // "chat-term", "chat-quit": a run under way, its reply half streamed.
  ConversationStore::testing::useFolder(folder);
  QorVideoApp app(*qApp);
  MainWindow& window = app.mainWindow();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The launch's restore ends first: a document it loaded would stop the run.
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return app.persistence().launchRestore().has_value(); }));
  AgentSession& session = app.session();
  session.setRunLoop(&endlessRun);
  session.submit(kPrompt);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return session.isRunning(); }));
  lineToParent("KEY " + session.conversationKey().toUtf8());
  lineToParent("WORKING");
  if (mode == u"chat-term") {
    TestSupport::pump(TestSupport::hangGuardMs());
    FAIL() << "no SIGTERM arrived";
  }
  QTimer::singleShot(0, &window, [&window] {
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  });
  QApplication::exec();  // until Ctrl+Q quits, as the program's loop does
  lineToParent("QUIT");
}

TEST(EndMidWork, AnEndingSignalDuringAnExportOrAProxyLeavesNoPartialFile) {
  const struct {
    const char* mode;
    int signal;
  } cases[] = {{"export", SIGTERM}, {"proxy", SIGTERM}, {"export", SIGINT}, {"proxy", SIGHUP}};
  for (const auto& c : cases) {
    const QString mode = QString::fromLatin1(c.mode);
    SCOPED_TRACE(mode.toStdString() + " " + ::strsignal(c.signal));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    MidWorkChild child(mode, folder.path());
    ASSERT_TRUE(child.saw("WORKING")) << child.out.toStdString();
    ASSERT_FALSE(child.sandbox.isEmpty());
    const QStringList before = partialFilesUnder(folder.path()) + partialFilesUnder(child.sandbox);
    ASSERT_FALSE(before.isEmpty());
    ::kill(pid_t(child.process.processId()), c.signal);
    ASSERT_TRUE(child.ended()) << child.out.toStdString();
    EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.process.exitCode(), 0) << child.out.toStdString();
    const QStringList left = partialFilesUnder(folder.path()) + partialFilesUnder(child.sandbox);
    EXPECT_TRUE(left.isEmpty()) << "left behind: " << left.join(", ").toStdString();
  }
}

TEST(EndMidWork, TheStartRemovesTheProxyPartialsOfAKilledRun) {
  const QString proxies = ProxyMedia::shared().directory();
  ASSERT_TRUE(QDir().mkpath(proxies));
  const QStringList left{proxies + "/0123456789abcdef01234567.half.partial.mov",
                         proxies + "/0123456789abcdef01234567.partial.mp4"};
  const QString kept = proxies + "/0123456789abcdef01234567.mov";
  for (const QString& path : left + QStringList{kept}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("frames");
  }
  {
    QorVideoApp app(*qApp);
    for (const QString& path : left) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFile::exists(kept));
  }
  QFile::remove(kept);
}

// What ended processes left in the private folders goes at the next start:
// the copies of footage sound made for transcription and the poster cache's
// unfinished writes. A copy a live process holds (its lock) stays, however
// old, and so do the files that only look alike.
TEST(EndMidWork, TheStartRemovesTheLeftoversOfEndedProcesses) {
  const QString runtime = AppPaths::privateTemporaryFolder();
  const QString thumbs = AppPaths::dataFolder(QStringLiteral("project-thumbs"));
  ASSERT_FALSE(runtime.isEmpty());
  const QDateTime longAgo = QDateTime::currentDateTime().addDays(-2);
  auto plant = [&](const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("sound or picture");
    f.close();
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.setFileTime(longAgo, QFileDevice::FileModificationTime));
    return path;
  };
  const QStringList gone{plant(runtime + "/qor-transcribe-Ab12Cd.m4a"),
                         plant(thumbs + "/.qor-save-Xy34Zw-1234567890.jpg")};
  const QString live = plant(runtime + "/qor-transcribe-Live01.m4a");
  const std::unique_ptr<FileSystem::FileLock> held = FileSystem::FileLock::tryExclusive(live);
  ASSERT_TRUE(held);
  const QStringList kept{live, plant(runtime + "/qor-transcribe-notes.txt"),
                         plant(thumbs + "/1234567890.jpg")};
  {
    QorVideoApp app(*qApp);
    for (const QString& path : gone) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : kept) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
  }
  for (const QString& path : kept) QFile::remove(path);
}

TEST(EndMidWork, QuitOrAnEndingSignalDuringARunKeepsItsPromptAndPartialReply) {
  const struct {
    const char* mode;
    int signal;  // 0: Ctrl+Q
  } cases[] = {
      {"chat-term", SIGTERM}, {"chat-term", SIGINT}, {"chat-term", SIGHUP}, {"chat-quit", 0}};
  for (const auto& c : cases) {
    const QString mode = QString::fromLatin1(c.mode);
    SCOPED_TRACE(mode.toStdString() + " " + (c.signal ? ::strsignal(c.signal) : "Ctrl+Q"));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    MidWorkChild child(mode, folder.path());
    ASSERT_TRUE(child.saw("WORKING")) << child.out.toStdString();
    const qsizetype at = child.out.indexOf("KEY ");
    ASSERT_GE(at, 0);
    const QString key =
        QString::fromUtf8(child.out.mid(at + 4, child.out.indexOf('\n', at) - at - 4));
    if (c.signal) ::kill(pid_t(child.process.processId()), c.signal);
    ASSERT_TRUE(child.ended()) << child.out.toStdString();
    EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.process.exitCode(), 0) << child.out.toStdString();

    ConversationStore::testing::useFolder(folder.path());
    const std::optional<ConversationStore::Snapshot> saved = ConversationStore::read(key);
    ConversationStore::testing::useFolder({});
    ASSERT_TRUE(saved) << "no conversation saved for " << key.toStdString();
    ASSERT_EQ(saved->entries.size(), 3);
    EXPECT_EQ(saved->entries[0].role, QStringLiteral("user"));
    EXPECT_EQ(saved->entries[0].text, kPrompt);
    EXPECT_EQ(saved->entries[1].text, kPartialReply);
    EXPECT_EQ(saved->entries[2].text, QStringLiteral("stopped"));
    EXPECT_TRUE(saved->entries[2].isNotice);
  }
}
