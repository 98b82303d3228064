// The settings sheet driven as a person would: errors go when their cause
// does, a browser that cannot open is said at once, and the picture-search
// block offers only what this build can do.

#include "Agent/Account/QorAccount.h"
#include "Agent/Account/QorBackend.h"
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
#include "UI/Settings/SettingsSheet.h"
#include "UI/Settings/VisualModelsSection.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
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
    options.browserSettle = std::chrono::milliseconds(2000);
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
  EXPECT_EQ(models->command()->text(),
            QStringLiteral("python3 scripts/visual-models/convert.py CHECKPOINT_FOLDER --models ") +
                VisualModels::directory());
  EXPECT_TRUE(models->route()->text().contains(QStringLiteral("SigLIP 2 checkpoint")));
}

}  // namespace
