// The settings sheet driven as a person would: errors go when their cause
// does, a browser that cannot open is said at once, the picture-search block
// offers only what this build can do, and the reduce-motion switch writes the
// user's choice and puts it in force at once.

#include "Agent/Account/QorAccount.h"
#include "Agent/Account/QorBackend.h"
#include "Design/Motion.h"
#include "Design/QorButton.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Footage/VisualModels.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/UserDefaults.h"
#include "support/AgentTestSupport.h"
#include "support/TestSupport.h"
#include "UI/Chat/ChatSignInCard.h"
#include "UI/Settings/AccountSection.h"
#include "UI/Settings/MotionSection.h"
#include "UI/Settings/SettingsSheet.h"
#include "UI/Settings/VisualModelsSection.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An opener that ends at once with `code`, as xdg-open does without a browser.
QString failingOpener(const QTemporaryDir& dir, int code) {
  const QString path = dir.filePath(QStringLiteral("opener-%1").arg(code));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write("#!/bin/sh\nexit " + QByteArray::number(code) + "\n");
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

struct SettingsFollow : ::testing::Test {
  QTemporaryDir dir;
  UserDefaults& defaults = UserDefaults::standard();  // where the backend reads its address
  ProjectStore store;
  EditorUIState ui{defaults, ShortcutPreset::qor};
  KeyBindingsStore keys{defaults};
  std::unique_ptr<AgentTestSupport::TestAccount> account;
  std::unique_ptr<SettingsSheet> sheet;

  void SetUp() override {
    qunsetenv("QOR_BACKEND_URL");
    defaults.remove(QorBackend::kURLKey);
  }
  void TearDown() override {
    sheet.reset();
    account.reset();
    qunsetenv("QOR_BACKEND_URL");
    defaults.remove(QorBackend::kURLKey);
  }
  // An account whose browser opener is `opener`, with a time limit no test
  // waits out.
  QorAccount& makeAccount(const QString& opener) {
    QorAccountOptions options;
    options.browserOpener = opener;
    // Long enough for a failing opener on a loaded machine; the answer comes
    // as soon as it has ended.
    options.browserSettle = std::chrono::milliseconds(TestSupport::hangGuardMs() / 2);
    options.signInTimeout = std::chrono::minutes(30);
    account = std::make_unique<AgentTestSupport::TestAccount>(std::nullopt, options);
    return account->account();
  }
  SettingsSheet& open() {
    SettingsSheet::Services s{store, ui, keys, defaults, &account->account()};
    s.openURL = [](const QUrl&) {};
    sheet = std::make_unique<SettingsSheet>(s);
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    return *sheet;
  }
};

// Clicks into the field, replaces its text and presses Return.
void typeInto(QLineEdit* field, const QString& text) {
  QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

TEST_F(SettingsFollow, ErrorsGoOnceTheBackendAddressIsSaved) {
  QorAccount& a = makeAccount(dir.filePath(QStringLiteral("no-opener")));
  SettingsSheet& s = open();
  ChatSignInCard card(a);  // the chat's card, up before the address is set
  card.present();
  ASSERT_FALSE(card.offersSignIn());

  AccountSection* section = s.accountSection();
  QTest::mouseClick(section->signInButton(), Qt::LeftButton);
  ASSERT_TRUE(section->errorLine()->isVisibleTo(&s));
  EXPECT_TRUE(section->errorLine()->text().startsWith(QStringLiteral("No backend address is set")));

  auto* address = s.findChild<QLineEdit*>(QStringLiteral("backendAddress"));
  auto* note = s.findChild<QLabel*>(QStringLiteral("backendNote"));
  ASSERT_TRUE(address && note);
  // A refused address says so, and Return leaves the sheet up to show it.
  typeInto(address, QStringLiteral("backend.example.org"));
  EXPECT_TRUE(s.isVisible());
  EXPECT_TRUE(note->text().contains(QStringLiteral("can't be the backend's address")));
  EXPECT_TRUE(section->errorLine()->isVisibleTo(&s));  // its cause is still there

  typeInto(address, QStringLiteral("https://backend.example.org"));
  EXPECT_TRUE(s.isVisible());
  EXPECT_EQ(defaults.string(QorBackend::kURLKey), QStringLiteral("https://backend.example.org"));
  EXPECT_FALSE(note->text().contains(QStringLiteral("can't be the backend's address")));
  EXPECT_FALSE(section->errorLine()->isVisibleTo(&s));
  EXPECT_FALSE(a.lastError().has_value());
  EXPECT_TRUE(card.offersSignIn());
  EXPECT_TRUE(card.signInButton()->isVisibleTo(&card));
  EXPECT_EQ(card.message()->text(), ChatSignInCard::kSignInText);
}

TEST_F(SettingsFollow, ABrowserThatCannotOpenIsSaidAtOnce) {
  qputenv("QOR_BACKEND_URL", "http://127.0.0.1:9");
  const struct {
    const char* name;
    QString opener;
    QString why;
  } cases[] = {
      {"no opener", dir.filePath(QStringLiteral("gone/xdg-open")),
       dir.filePath(QStringLiteral("gone/xdg-open")) +
           QStringLiteral(" isn't there or can't be run")},
      {"an opener that finds no browser", failingOpener(dir, 3),
       QStringLiteral("opener-3 found no browser to open it with")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QorAccount& a = makeAccount(c.opener);
    SettingsSheet& s = open();
    QorButton* button = s.accountSection()->signInButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // Over well before the sign-in's half hour.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !a.isBusy(); }));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->text().endsWith(QStringLiteral("Continue with Google")));
    QLabel* error = s.accountSection()->errorLine();
    EXPECT_TRUE(error->isVisibleTo(&s));
    EXPECT_TRUE(error->text().startsWith(
        QStringLiteral("qor couldn't open a browser for the sign-in: ") + c.why))
        << error->text().toStdString();
    EXPECT_FALSE(a.loopback().isListening());
    sheet.reset();
  }
}

TEST_F(SettingsFollow, PictureSearchOffersOnlyWhatThisBuildCanInstallFrom) {
  makeAccount(dir.filePath(QStringLiteral("no-opener")));
  SettingsSheet& s = open();
  auto* models = s.findChild<VisualModelsSection*>();
  ASSERT_NE(models, nullptr);
  if (VisualModels::isInstalled()) GTEST_SKIP() << "the models are installed here";
  // This build pins no archives: no host, folder or Install that could
  // never be used, and the converter's route with its command instead.
  EXPECT_FALSE(models->addressField()->isVisibleTo(&s));
  EXPECT_FALSE(models->chooseFolderButton()->isVisibleTo(&s));
  EXPECT_FALSE(models->installButton()->isVisibleTo(&s));
  EXPECT_TRUE(models->route()->isVisibleTo(&s));
  EXPECT_TRUE(models->command()->isVisibleTo(&s));
  // The command names the converter this build put beside the program (the
  // install and the build tree both do), not a folder of the sources.
  const QString script = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                         "/../share/qor-video/visual-models/convert.py");
  ASSERT_TRUE(QFileInfo(script).isFile()) << script.toStdString();
  EXPECT_EQ(VisualModelsSection::converterScript(), std::optional<QString>(script));
  EXPECT_EQ(models->command()->text(), QStringLiteral("python3 ") + script +
                                           " CHECKPOINT_FOLDER \\\n    --models " +
                                           VisualModels::directory());
  EXPECT_TRUE(models->route()->text().contains(QStringLiteral("SigLIP 2 checkpoint")));
  EXPECT_FALSE(models->route()->text().contains(QStringLiteral("source folder")));
}

TEST_F(SettingsFollow, TheReduceMotionSwitchWritesTheChoiceAndPutsItInForce) {
  makeAccount(dir.filePath(QStringLiteral("no-opener")));
  const bool wasInstant = Motion::instant();
  Motion::setInstant(false);
  const QString key = QString::fromLatin1(Motion::kReduceMotionKey);
  Motion::setReduceMotion(defaults, false);
  SettingsSheet& s = open();
  auto* motion = s.findChild<MotionSection*>();
  ASSERT_NE(motion, nullptr);
  QAbstractButton* toggle = motion->reduceSwitch();
  EXPECT_FALSE(toggle->isChecked());

  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(defaults.boolValue(key));
  EXPECT_TRUE(Motion::instant());
  AnimatedValue eased(0);
  eased.to(1, MotionTiming::easeInOut(0.3));
  EXPECT_EQ(eased.value(), 1);  // at once

  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_TRUE(defaults.contains(key));  // the user's choice, kept over the desktop's
  EXPECT_FALSE(defaults.boolValue(key, true));
  EXPECT_FALSE(Motion::instant());

  Motion::setReduceMotion(defaults, false);
  defaults.remove(key);
  Motion::setInstant(wasInstant);
}

}  // namespace

namespace {

// Pictures of the sheet at its backend and picture-search blocks and at its
// motion block, saved in <build>/tests/screenshots/ (settings-backend.png,
// settings-motion.png), and once the address is saved
// (settings-address-saved.png). Under Xvfb they are grabs of the X screen; on the
// offscreen platform, of what Qt drew.
TEST_F(SettingsFollow, PicturesOfTheBlocks) {
  QorAccount& a = makeAccount(dir.filePath(QStringLiteral("no-opener")));
  SettingsSheet& s = open();
  QTest::mouseClick(s.accountSection()->signInButton(), Qt::LeftButton);  // the address error
  ASSERT_TRUE(a.lastError().has_value());
  auto* scroll = s.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  const auto shoot = [&](QWidget* block, const QString& name) {
    scroll->ensureWidgetVisible(block, 0, 0);
    TestSupport::pump(100);  // the layouts settle, as a person sees them
    QPixmap shot = s.screen()->grabWindow(s.winId());
    if (shot.isNull() || shot.width() < 10) shot = s.grab();
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name));
  };
  shoot(s.findChild<VisualModelsSection*>(), QStringLiteral("settings-backend.png"));
  shoot(s.findChild<MotionSection*>(), QStringLiteral("settings-motion.png"));
  // The address saved: the account's error has gone.
  typeInto(s.findChild<QLineEdit*>(QStringLiteral("backendAddress")),
           QStringLiteral("https://backend.example.org"));
  shoot(s.accountSection(), QStringLiteral("settings-address-saved.png"));
}

}  // namespace
