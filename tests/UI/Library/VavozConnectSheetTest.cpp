// The Vavoz connect sheet driven with real key presses and clicks against the
// loopback stand-in: the blank-key rule, a refused key, a connection with
// its drives and event, disconnecting, opening while connected and offline;
// and its picture (saved in <build>/tests/screenshots/, a grab of the X
// screen under Xvfb: scripts/screenshot-vavoz.sh).

#include "Design/QorColors.h"
#include "Engine/Sources/Vavoz.h"
#include "Platform/Keychain/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Platform/Volumes.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"
#include "UI/Library/VavozConnectSheet.h"

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Reply = StandInBackend::Reply;

struct Fixture {
  QTemporaryDir dir;
  UserDefaults defaults{dir.filePath("defaults.conf")};
  SecretStore secrets{SecretStore::Backend::File, dir.filePath("secrets.json"),
                      Vavoz::kSecretService};
  StandInBackend backend;
  QSet<QString> mounted;
  Vavoz vavoz{options()};
  QList<std::pair<QString, QVariantMap>> events;
  std::unique_ptr<Volumes::ScopedLayout> layout;

  Fixture() {
    QDir().mkpath(dir.filePath("media/u"));
    layout = std::make_unique<Volumes::ScopedLayout>(
        Volumes::Layout{{dir.filePath("media/u")}, dir.filePath("mounts")});
  }
  Vavoz::Options options() {
    defaults.setString(Vavoz::kURLKey, backend.url().toString());
    return {.secrets = &secrets,
            .defaults = &defaults,
            .isMountPoint = [this](const QString& path) { return mounted.contains(path); }};
  }
  std::unique_ptr<VavozConnectSheet> open() {
    auto sheet = std::make_unique<VavozConnectSheet>(
        VavozConnectSheet::Services{vavoz, [this](const QString& e, const QVariantMap& p) {
                                      events.append({e, p});
                                    }});
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    return sheet;
  }
  QString mountedPath(const QString& name) {
    return QDir::cleanPath(dir.filePath("media/u")) + "/" + name;
  }
};

QStringList rows(const VavozConnectSheet& sheet, const char* objectName) {
  QStringList out;
  for (QLabel* label : sheet.driveList()->findChildren<QLabel*>(objectName)) out << label->text();
  return out;
}

TEST(VavozConnectSheet, ABlankKeyKeepsConnectDisabledAndReturnDoesNotConnect) {
  Fixture f;
  auto sheet = f.open();
  EXPECT_FALSE(sheet->isConnected());
  EXPECT_TRUE(sheet->keyBox()->isVisible());
  EXPECT_EQ(sheet->explanationLabel()->text(), VavozConnectSheet::kExplanation);
  EXPECT_FALSE(sheet->disconnectButton()->isVisible());
  for (const QString& blank : {QString(), QString("   \t "), QString("\n\n"), QString(" \r\n ")}) {
    SCOPED_TRACE(blank.toStdString());
    sheet->keyField()->setText(blank);
    EXPECT_FALSE(sheet->connectButton()->isEnabled());
  }
  sheet->keyField()->clear();
  QTest::keyClicks(sheet->keyField(), "vz_live_k");
  EXPECT_TRUE(sheet->connectButton()->isEnabled());
  QTest::keyClick(sheet->keyField(), Qt::Key_Return);
  QTest::qWait(50);
  EXPECT_TRUE(f.backend.requests().isEmpty());
  EXPECT_FALSE(sheet->isBusy());
  EXPECT_TRUE(sheet->isVisible());
}

TEST(VavozConnectSheet, ARefusedKeyShowsTheFailureAndKeepsTheField) {
  Fixture f;
  auto sheet = f.open();
  f.backend.enqueue("/workspaces", Reply::text(403, ""));
  QTest::keyClicks(sheet->keyField(), "  vz_live_bad ");
  QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
  EXPECT_TRUE(sheet->isBusy());
  EXPECT_EQ(sheet->connectButton()->text(), QString::fromUtf8("Connecting…"));
  EXPECT_FALSE(sheet->connectButton()->isEnabled());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !sheet->isBusy(); }));
  EXPECT_EQ(sheet->errorLabel()->text(), "Vavoz did not accept that API key.");
  EXPECT_TRUE(sheet->errorLabel()->isVisible());
  EXPECT_EQ(sheet->keyField()->text(), "  vz_live_bad ");
  EXPECT_EQ(sheet->connectButton()->text(), "Connect");
  EXPECT_FALSE(sheet->isConnected());
  EXPECT_EQ(f.backend.requests("/workspaces")[0].header("Authorization"), "vz_live_bad");
  EXPECT_TRUE(f.events.isEmpty());

  // A new attempt clears the error first.
  f.backend.enqueue("/workspaces", Reply::text(500, "busy"));
  QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet->errorLabel()->isVisible());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !sheet->isBusy(); }));
  EXPECT_EQ(sheet->errorLabel()->text(), "Vavoz returned 500: busy");
}

TEST(VavozConnectSheet, ConnectingListsTheDrivesAndDisconnectingCloses) {
  Fixture f;
  f.mounted = {f.mountedPath("Shoot")};
  auto sheet = f.open();
  f.backend.enqueue(
      "/workspaces",
      Reply::json(200,
                  QJsonArray{QJsonObject{
                      {"id", "w"},
                      {"drives", QJsonArray{QJsonObject{{"id", "d1"}, {"name", "Shoot"}},
                                            QJsonObject{{"id", "d2"}, {"name", "Archive"}}}}}}));
  QTest::keyClicks(sheet->keyField(), "vz_live_good");
  QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->isConnected() && !sheet->isBusy(); }));
  EXPECT_EQ(sheet->explanationLabel()->text(), VavozConnectSheet::kConnectedExplanation);
  EXPECT_FALSE(sheet->keyBox()->isVisible());
  EXPECT_FALSE(sheet->connectButton()->isVisible());
  EXPECT_TRUE(sheet->disconnectButton()->isVisible());
  EXPECT_EQ(rows(*sheet, "vavozDriveName"), (QStringList{"Shoot", "Archive"}));
  EXPECT_EQ(rows(*sheet, "vavozDriveState"), (QStringList{"mounted", "not mounted"}));
  ASSERT_EQ(f.events.size(), 1);
  EXPECT_EQ(f.events[0].first, "vavoz_connected");
  EXPECT_EQ(f.events[0].second, (QVariantMap{{"drives", 2}}));

  QTest::mouseClick(sheet->disconnectButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(f.vavoz.cachedKey(), std::nullopt);
  EXPECT_TRUE(f.vavoz.knownDrives().isEmpty());
  auto again = f.open();
  EXPECT_FALSE(again->isConnected());
  EXPECT_FALSE(again->driveList()->isVisible());
}

TEST(VavozConnectSheet, OpensConnectedWithTheRememberedDrivesWhenOffline) {
  Fixture f;
  ASSERT_TRUE(QCoro::waitFor(f.secrets.write(Vavoz::kSecretAccount, "vz_live_saved")));
  f.defaults.setData(Vavoz::kDrivesKey, R"([{"id":"d1","name":"Shoot"},{"id":"d2","name":"B"}])");
  QTcpServer closed;  // a port nothing answers on
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  f.defaults.setString(Vavoz::kURLKey, QString("http://127.0.0.1:%1").arg(port));
  f.mounted = {f.mountedPath("B")};
  auto sheet = f.open();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->isConnected(); }));
  // The drives' mount states are probed off this thread.
  TestSupport::waitUntil([&] {
    return sheet->disconnectButton()->isVisible() &&
           rows(*sheet, "vavozDriveState") == QStringList{"not mounted", "mounted"};
  });
  EXPECT_TRUE(sheet->disconnectButton()->isVisible());
  EXPECT_EQ(rows(*sheet, "vavozDriveName"), (QStringList{"Shoot", "B"}));
  EXPECT_EQ(rows(*sheet, "vavozDriveState"), (QStringList{"not mounted", "mounted"}));
  EXPECT_FALSE(sheet->errorLabel()->isVisible());
}

QPixmap screenOrWindow(QWidget& window) {
  QPixmap shot = window.screen()->grabWindow(window.winId());
  if (shot.isNull() || shot.toImage().pixelColor(2, 2) != QorColors::raised) shot = window.grab();
  return shot;
}

TEST(VavozScreenshot, TheSheetBeforeAndAfterConnecting) {
  Fixture f;
  f.mounted = {f.mountedPath("Harbour Shoot")};
  auto sheet = f.open();
  f.backend.enqueue("/workspaces", Reply::text(403, ""));
  QTest::keyClicks(sheet->keyField(), "vz_live_3f9a");
  QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !sheet->isBusy(); }));
  QTest::qWait(300);
  const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
  QDir().mkpath(folder);
  EXPECT_TRUE(screenOrWindow(*sheet).save(folder + "/vavoz-sheet-refused.png"));

  f.backend.enqueue(
      "/workspaces",
      Reply::json(
          200, QJsonArray{QJsonObject{
                   {"id", "w"},
                   {"drives", QJsonArray{QJsonObject{{"id", "1"}, {"name", "Harbour Shoot"}},
                                         QJsonObject{{"id", "2"}, {"name", "Archive 2023"}}}}}}));
  QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->isConnected() && !sheet->isBusy(); }));
  QTest::qWait(300);
  EXPECT_TRUE(screenOrWindow(*sheet).save(folder + "/vavoz-sheet-connected.png"));
}

}  // namespace
