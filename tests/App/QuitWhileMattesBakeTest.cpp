// Quitting the application while person mattes bake. The test runs again in
// a child of its binary (private XDG folders, the offscreen platform) on two
// processors, as a small machine has them: the child opens a project whose
// title stands behind the person over a generated clip, waits for the bake
// to segment, plays for a moment (so the preview bakes ahead too), quits
// with Ctrl+Q and returns, so that its application object goes as the
// program's does. The parent sees the child end; a teardown that
// waits for its own dropped work never does.

#include "App/QorVideoApp.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "support/TestSupport.h"
#include "UI/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr const char* kChild = "QOR_QUIT_WHILE_BAKING_CHILD";
constexpr const char* kQuitting = "quitting with mattes baking";
constexpr double kSeconds = 60;

// 60 s of the test pattern at 640 × 360, 30 frames a second: nobody in it.
QString generatedClip(const QString& folder) {
  const QString path = folder + QStringLiteral("/pattern.mp4");
  const bool made = TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=" + QString::number(kSeconds), "-c:v",
       "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
  return made ? path : QString();
}

// The first two processors this process may run on.
QString twoProcessors() {
  QProcess p;
  p.start(QStringLiteral("taskset"),
          {QStringLiteral("-cp"), QString::number(QCoreApplication::applicationPid())});
  if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
  const QString list = QString::fromUtf8(p.readAllStandardOutput()).section(u':', 1).trimmed();
  QList<int> cpus;
  for (const QString& piece : list.split(u',', Qt::SkipEmptyParts)) {
    const QStringList ends = piece.split(u'-');
    const int from = ends.first().toInt();
    const int to = ends.last().toInt();
    for (int c = from; c <= to && cpus.size() < 2; ++c) cpus.append(c);
  }
  if (cpus.size() < 2) return {};
  return QString::number(cpus.at(0)) + u',' + QString::number(cpus.at(1));
}

TEST(QuitWhileMattesBake, TheProcessEndsWhileABakeIsUnderWay) {
  if (!qEnvironmentVariableIsSet(kChild)) {
    QProcess child;
    QStringList arguments{QStringLiteral("--gtest_filter=QuitWhileMattesBake.*")};
    const QString cpus = twoProcessors();
    if (!QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty() && !cpus.isEmpty()) {
      child.setProgram(QStringLiteral("taskset"));
      arguments.prepend(QCoreApplication::applicationFilePath());
      arguments.prepend(cpus);
      arguments.prepend(QStringLiteral("-c"));
    } else {
      child.setProgram(QCoreApplication::applicationFilePath());
    }
    child.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChild), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    const bool quitting = TestSupport::waitUntil(
        [&] {
          out += child.readAll();
          return out.contains(kQuitting) || child.state() == QProcess::NotRunning;
        },
        300000);
    ASSERT_TRUE(quitting && out.contains(kQuitting)) << out.toStdString();
    // A bound on a hang, not a measure of speed.
    const bool ended = child.waitForFinished(TestSupport::hangGuardMs(5000));
    if (!ended) {
      child.kill();
      child.waitForFinished();
    }
    out += child.readAll();
    EXPECT_TRUE(ended) << "the process never ended after Quit\n" << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return;
  }

  // The child.
  const QString folder = TestSupport::sandboxRoot() + QStringLiteral("/quit-while-baking");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString clip = generatedClip(folder);
  ASSERT_FALSE(clip.isEmpty());
  ProjectState doc;
  doc.name = QStringLiteral("Behind the person");
  VideoClip v;
  v.name = QStringLiteral("pattern");
  v.sourceURL = QUrl::fromLocalFile(clip);
  v.sourceDuration = kSeconds;
  doc.clips.append(v);
  std::optional<MotionClip> title = TextCreate::titleClip(QStringLiteral("Big title"), 0, doc);
  ASSERT_TRUE(title);
  title->spec.durationSeconds = kSeconds;
  title->behindSubject = SubjectMaskMode::person();
  doc.motions.append(*title);
  const QString project = folder + QStringLiteral("/behind.qor");
  ProjectFile::save(doc, project);

  QorVideoApp app(*qApp);
  MainWindow& window = app.mainWindow();
  window.resize(1100, 721);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  app.uiState()->setHasEnteredEditor(true);
  app.open(QStringList{project}, folder);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return app.store().loadCount() > 0; }));
  ASSERT_EQ(app.store().state().motions.size(), 1);

  // The bake is under way: frames are being segmented, most are still to
  // come, and the preview's look at its frame has asked for the seconds
  // ahead as well (unless that frame was known by then).
  SubjectMaskCache& cache = SubjectMaskCache::shared();
  const auto person = SubjectMaskMode::person();
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return SubjectMaskCache::peakSegmentations() > 0 &&
           (cache.scheduled().size() >= 2 || cache.coverage(v.sourceURL, 0, kSeconds, person) > 0);
  }));
  // Playing for a moment, as a user would before quitting: each second
  // the playhead reaches asks for the seconds ahead of it.
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  QTest::keyClick(&window, Qt::Key_Space);
  TestSupport::pump(1500);
  EXPECT_LT(cache.coverage(v.sourceURL, 0, kSeconds, person), 0.5);

  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window.isVisible());
  std::printf("%s\n", kQuitting);
  std::fflush(stdout);
}

}  // namespace
