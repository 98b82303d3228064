// The settings sheet's backend and search-by-picture blocks, clicked and
// typed into: an address is written only when it can be used, the backend's
// key goes to the secret store and never into the settings file, and the
// models install from a folder of archives checked against the pins.

#include "Agent/Account/QorBackend.h"
#include "Engine/Footage/VisualModels.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/Keychain/SecretStore.h"
#include "support/VisualInstallFixture.h"
#include "UI/Settings/BackendSection.h"
#include "UI/Settings/SettingsSheet.h"
#include "UI/Settings/VisualModelsSection.h"

#include "../Home/HomeFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

namespace {

struct SettingsFields : HomeFixture {
  std::unique_ptr<KeyBindingsStore> keys;
  std::unique_ptr<SettingsSheet> sheet;

  void SetUp() override {
    HomeFixture::SetUp();
    keys = std::make_unique<KeyBindingsStore>(defaults);
  }
  void TearDown() override {
    sheet.reset();
    keys.reset();
    HomeFixture::TearDown();
  }
  SettingsSheet& open() {
    SettingsSheet::Services s{store, *ui, *keys, defaults, &account->account()};
    s.openURL = [](const QUrl&) {};
    sheet = std::make_unique<SettingsSheet>(s);
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    return *sheet;
  }
  QByteArray settingsFile() {
    defaults.sync();
    QFile file(defaults.filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

// Clicks into the field, replaces its text and presses Return.
void retype(QLineEdit* field, const QString& text) {
  QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

TEST_F(SettingsFields, TheBackendAddressIsWrittenOnlyWhenItCanBeReached) {
  SettingsSheet& s = open();
  auto* address = s.findChild<QLineEdit*>(QStringLiteral("backendAddress"));
  auto* note = s.findChild<QLabel*>(QStringLiteral("backendNote"));
  ASSERT_TRUE(address && note);
  struct Case {
    const char* name;
    const char* typed;
    const char* stored;  // the setting afterwards
    bool refused;
  };
  const Case cases[] = {
      {"https with a host", "https://backend.example.org", "https://backend.example.org", false},
      {"a bare word has no host", "qor-backend", "https://backend.example.org", true},
      {"a scheme only", "https://", "https://backend.example.org", true},
      {"plain http to another computer", "http://backend.example.org",
       "https://backend.example.org", true},
      {"plain http to this computer", "http://127.0.0.1:54321", "http://127.0.0.1:54321", false},
      {"emptied", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    retype(address, QString::fromLatin1(c.typed));
    EXPECT_EQ(defaults.string(QorBackend::kURLKey), QString::fromLatin1(c.stored));
    EXPECT_EQ(note->text().contains(QStringLiteral("can't be the backend's address")), c.refused)
        << note->text().toStdString();
  }
}

TEST_F(SettingsFields, TheBackendKeyIsKeptAsASecretNeverInTheSettingsFile) {
  qputenv("QOR_SECRET_STORE", "file");
  if (SecretStore::standard().backend() != SecretStore::Backend::File)
    GTEST_SKIP() << "the process's secret store was chosen before this test";
  defaults.setString(QorBackend::kAnonKeyKey, QStringLiteral("old-key-in-the-clear"));
  BackendSection section({defaults});
  section.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
  QSignalSpy handled(&section, &BackendSection::keyHandled);
  retype(section.keyField(), QStringLiteral("anon-key-123"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return handled.count() == 1; }));
  EXPECT_TRUE(handled.at(0).at(0).toBool());
  EXPECT_TRUE(section.keyField()->text().isEmpty());  // never shown back
  EXPECT_EQ(section.keyField()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(settingsFile().contains("anon-key-123"));
  EXPECT_FALSE(settingsFile().contains("old-key-in-the-clear"));
  QFile secrets(SecretStore::standard().filePath());
  ASSERT_TRUE(secrets.open(QIODevice::ReadOnly));
  EXPECT_TRUE(secrets.readAll().contains(QByteArray("anon-key-123").toBase64()));
  EXPECT_EQ(QFile::permissions(SecretStore::standard().filePath()) &
                (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
  qunsetenv("QOR_BACKEND_ANON_KEY");
  EXPECT_EQ(QorBackend::anonKey(), QStringLiteral("anon-key-123"));

  // A store that refuses keeps the typed key in the field and says so.
  BackendSection refusing(
      {defaults, [](QString) -> QCoro::Task<bool> { co_return false; }, [] { return false; }});
  refusing.show();
  QSignalSpy refused(&refusing, &BackendSection::keyHandled);
  retype(refusing.keyField(), QStringLiteral("another"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return refused.count() == 1; }));
  EXPECT_FALSE(refused.at(0).at(0).toBool());
  EXPECT_EQ(refusing.keyField()->text(), QStringLiteral("another"));
  EXPECT_TRUE(refusing.note()->text().contains(QStringLiteral("couldn't be kept")));
  EXPECT_FALSE(settingsFile().contains("another"));
  QorBackend::storeKey(QString());  // the file store answers at once
  QCoreApplication::processEvents();
  EXPECT_FALSE(QorBackend::hasStoredKey());
}

TEST_F(SettingsFields, TheModelsInstallFromAChosenFolderCheckedAgainstThePins) {
  using namespace VisualInstallFixture;
  Scope scope;  // pins the fixture archives; its host is left unused
  UserDefaults::standard().remove(kURLKey);
  QTemporaryDir archives;
  for (const QString& name : names()) {
    QFile file(QDir(archives.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fixture(name));
  }
  std::optional<QString> answer = archives.path();
  VisualModelsSection section(
      {UserDefaults::standard(), [&](QWidget*) { return answer; }, nullptr});
  section.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
  EXPECT_FALSE(section.installButton()->isEnabled());  // nowhere to install from yet

  // A host the install may not use is refused, and nothing is written.
  retype(section.addressField(), QStringLiteral("http://models.example.org/"));
  EXPECT_TRUE(UserDefaults::standard().string(kURLKey).isEmpty());
  EXPECT_TRUE(section.note()->text().contains(QStringLiteral("can't be used")));
  EXPECT_TRUE(section.note()->isVisibleTo(&section));

  QTest::mouseClick(section.chooseFolderButton(), Qt::LeftButton);
  EXPECT_EQ(UserDefaults::standard().string(VisualModelsSection::kFolderKey), archives.path());
  EXPECT_FALSE(section.note()->isVisibleTo(&section));  // nothing to say: no room kept
  EXPECT_EQ(section.folderLabel()->text(), archives.path());
  ASSERT_TRUE(section.installButton()->isEnabled());
  QTest::mouseClick(section.installButton(), Qt::LeftButton);
  EXPECT_TRUE(TestSupport::waitUntil([&] {
    return section.status()->text() == QStringLiteral("Installed: search by picture is on.");
  })) << section.status()->text().toStdString();
  EXPECT_TRUE(VisualModels::isInstalled());
  EXPECT_TRUE(scope.backend.requests().isEmpty());
  EXPECT_FALSE(section.installButton()->isEnabled());
  UserDefaults::standard().remove(VisualModelsSection::kFolderKey);
}

// A build that pins no archives shows its status and, right under it, the
// converter's route: no empty note line between them.
TEST_F(SettingsFields, TheConverterRouteFollowsTheStatusWithoutAGap) {
  if (VisualModels::isInstalled()) GTEST_SKIP() << "the models are installed here";
  VisualModelsSection section({UserDefaults::standard()});
  section.resize(460, std::max(section.heightForWidth(460), section.sizeHint().height()));
  section.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
  ASSERT_FALSE(section.addressField()->isVisibleTo(&section)) << "this build pins archives";
  ASSERT_TRUE(section.route()->isVisibleTo(&section));
  EXPECT_FALSE(section.note()->isVisibleTo(&section));
  const int spacing = section.layout()->spacing();
  EXPECT_EQ(section.route()->y(), section.status()->geometry().bottom() + 1 + spacing);
}

TEST_F(SettingsFields, TheSheetOffersBothBlocks) {
  SettingsSheet& s = open();
  EXPECT_NE(s.findChild<BackendSection*>(), nullptr);
  auto* models = s.findChild<VisualModelsSection*>();
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(models->status()->text(), VisualModelsSection::statusText());
}

}  // namespace
