// Shared main of every test binary: gives the process its own temporary XDG
// folders before Qt reads them, then runs GoogleTest inside a QApplication
// (offscreen unless the environment says otherwise).

#include "SoundServer.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// A process that runs more than one test starts its sound daemon (with no
// devices) before the first test: the sound library connects at the first
// device query, which a test of playback may make long before a test that
// adds a device. A process that runs one test, as ctest starts each, pays
// nothing.
class EarlySoundServer : public ::testing::Environment {
 public:
  void SetUp() override {
    if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1) SoundServer::useNone();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/qor-test-XXXXXX"));
  if (!sandbox.isValid()) return 3;
  const QByteArray root = sandbox.path().toUtf8();
  for (const char* sub : {"data", "config", "cache", "tmp", "runtime"})
    QDir(sandbox.path()).mkpath(QString::fromLatin1(sub));
  // Qt insists on a private runtime folder.
  QFile::setPermissions(sandbox.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  setenv("QOR_TEST_SANDBOX", root.constData(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
  setenv("TMPDIR", (root + "/tmp").constData(), 1);
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication app(argc, argv);
  // As the application names itself: no organisation, so Qt's per-application
  // folders are $XDG_DATA_HOME/qor-video and $XDG_CONFIG_HOME/qor-video.
  QCoreApplication::setApplicationName(QStringLiteral("qor-video"));
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new EarlySoundServer);
  return RUN_ALL_TESTS();
}
