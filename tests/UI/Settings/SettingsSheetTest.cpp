#include "UI/Settings/SettingsSheet.h"

#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "UI/Settings/AccountSection.h"

#include "../Home/HomeFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace {

struct SettingsSheetTest : HomeFixture {
  std::unique_ptr<KeyBindingsStore> keys;
  std::unique_ptr<SettingsSheet> sheet;
  std::optional<QString> folderAnswer;
  bool revokeAnswer = false;
  int voicesRemoved = 0;
  std::function<void()> removeVoices;  // none: counts in voicesRemoved

  void SetUp() override {
    HomeFixture::SetUp();
    keys = std::make_unique<KeyBindingsStore>(defaults);
  }
  void TearDown() override {
    sheet.reset();
    keys.reset();
    HomeFixture::TearDown();
  }

  SettingsSheet& open(QString version = QStringLiteral("2.3.1")) {
    SettingsSheet::Services s{store, *ui, *keys, defaults, &account->account()};
    s.chooseFolder = [this](QWidget*, const QString&) { return folderAnswer; };
    s.confirmRevoke = [this](QWidget*) { return revokeAnswer; };
    s.removeLearnedVoices = removeVoices ? removeVoices : [this] { ++voicesRemoved; };
    s.openURL = [](const QUrl&) {};
    s.version = version;
    sheet = std::make_unique<SettingsSheet>(s);
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    return *sheet;
  }

  void choose(SettingsSheet& s, ShortcutPreset preset) {
    for (PresetChip* chip : s.chips())
      if (chip->preset() == preset)
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
  }

  // Two clips on track 0 with a gap between them.
  void gappedPrimary() {
    VideoClip a;
    a.sourceDuration = 2;
    VideoClip b;
    b.sourceDuration = 2;
    b.timelineStart = 5;
    store.mutate([&](ProjectState& s) {
      s.clips.append(a);
      s.clips.append(b);
    });
  }
};

TEST_F(SettingsSheetTest, PresetChipsChooseTheMapAndTheMagnet) {
  gappedPrimary();
  SettingsSheet& s = open();
  ASSERT_EQ(s.chips().size(), 5);
  QStringList labels;
  for (PresetChip* chip : s.chips()) labels << chip->text();
  EXPECT_EQ(labels,
            (QStringList{"qor", "premiere pro", "final cut pro", "capcut", "davinci resolve"}));
  EXPECT_TRUE(s.chips().first()->isActive());
  ASSERT_FALSE(ui->magnetEnabled());

  // The active chip: nothing written, nothing moved.
  const qint64 revision = store.revision();
  choose(s, ShortcutPreset::qor);
  EXPECT_FALSE(defaults.contains(KeyBindingsStore::kDefaultsKey));
  EXPECT_EQ(store.revision(), revision);

  // "final cut pro": the magnet comes on and packs track 0 in one undoable step.
  choose(s, ShortcutPreset::finalCut);
  EXPECT_EQ(defaults.string(KeyBindingsStore::kDefaultsKey), QStringLiteral("finalCut"));
  EXPECT_TRUE(ui->magnetEnabled());
  EXPECT_DOUBLE_EQ(store.state().clips.at(1).timelineStart, 2);
  EXPECT_EQ(s.blurbLabel()->text(), ShortcutPresets::blurb(ShortcutPreset::finalCut));
  const qint64 packed = store.revision();

  // "capcut" right after: only the map changes.
  choose(s, ShortcutPreset::capcut);
  EXPECT_EQ(store.revision(), packed);
  EXPECT_TRUE(ui->magnetEnabled());

  store.undo();
  EXPECT_DOUBLE_EQ(store.state().clips.at(1).timelineStart, 5);

  // "qor" switches the magnet off and moves nothing.
  const qint64 before = store.revision();
  choose(s, ShortcutPreset::qor);
  EXPECT_FALSE(ui->magnetEnabled());
  EXPECT_EQ(store.revision(), before);
}

TEST_F(SettingsSheetTest, ChangeWritesTheExportFolder) {
  QDir(files.path()).mkpath(QStringLiteral("Exports/Long folder name for the middle of the path"));
  const QString folder =
      files.filePath(QStringLiteral("Exports/Long folder name for the middle of the path"));
  SettingsSheet& s = open();
  folderAnswer = std::nullopt;  // cancelled
  QTest::mouseClick(s.changeFolderButton(), Qt::LeftButton);
  EXPECT_FALSE(defaults.contains(SettingsSheet::kExportDirKey));

  folderAnswer = folder;
  QTest::mouseClick(s.changeFolderButton(), Qt::LeftButton);
  EXPECT_EQ(defaults.string(SettingsSheet::kExportDirKey), QFileInfo(folder).absoluteFilePath());
  EXPECT_EQ(s.exportDir(), QFileInfo(folder).absoluteFilePath());
  EXPECT_EQ(s.exportDirLabel()->toolTip(), SettingsSheet::displayPath(s.exportDir()));

  // A reopened sheet starts from the stored folder.
  SettingsSheet& again = open();
  EXPECT_EQ(again.exportDir(), QFileInfo(folder).absoluteFilePath());
}

TEST_F(SettingsSheetTest, DisplayPathWritesTheHomeFolderAsTilde) {
  EXPECT_EQ(SettingsSheet::displayPath(QDir::homePath() + QStringLiteral("/Videos")),
            QStringLiteral("~/Videos"));
  EXPECT_EQ(SettingsSheet::displayPath(QStringLiteral("/srv/exports")),
            QStringLiteral("/srv/exports"));
}

TEST_F(SettingsSheetTest, RevokingVoiceConsentAsksFirst) {
  SettingsSheet& without = open();
  EXPECT_FALSE(without.voiceSection()->isVisible());

  defaults.setBool(SettingsSheet::kVoiceConsentKey, true);
  SettingsSheet& s = open();
  ASSERT_TRUE(s.voiceSection()->isVisible());
  revokeAnswer = false;
  QTest::mouseClick(s.revokeButton(), Qt::LeftButton);
  EXPECT_TRUE(defaults.boolValue(SettingsSheet::kVoiceConsentKey));
  EXPECT_EQ(voicesRemoved, 0);
  EXPECT_TRUE(s.voiceSection()->isVisible());

  revokeAnswer = true;
  QTest::mouseClick(s.revokeButton(), Qt::LeftButton);
  EXPECT_FALSE(defaults.boolValue(SettingsSheet::kVoiceConsentKey, true));
  EXPECT_EQ(voicesRemoved, 1);
  EXPECT_FALSE(s.voiceSection()->isVisible());
}

TEST_F(SettingsSheetTest, RevokingDeletesTheLearnedVoicesAndTheirSamples) {
  QTemporaryDir data;
  VoiceRegistry voices(data.path());
  GlobalVoice mine;
  mine.name = QStringLiteral("Your voice");
  mine.voiceId = QStringLiteral("cloned-1");
  ASSERT_TRUE(voices.registerVoice(mine));
  const QString sample = voices.samplesDirectory() + QStringLiteral("/sample-1740821400.m4a");
  QFile file(sample);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  ASSERT_TRUE(voices.recordSample(mine.voiceId, 30, sample, QStringLiteral("talk.mov")));
  removeVoices = [&voices] { voices.removeAll(); };  // as the application wires it

  defaults.setBool(SettingsSheet::kVoiceConsentKey, true);
  SettingsSheet& s = open();
  revokeAnswer = false;
  QTest::mouseClick(s.revokeButton(), Qt::LeftButton);
  EXPECT_EQ(voices.entries().size(), 1);
  EXPECT_TRUE(QFile::exists(sample));

  revokeAnswer = true;
  QTest::mouseClick(s.revokeButton(), Qt::LeftButton);
  EXPECT_TRUE(voices.entries().isEmpty());
  EXPECT_TRUE(VoiceRegistry(data.path()).entries().isEmpty());
  EXPECT_TRUE(QDir(voices.samplesDirectory()).isEmpty());
  EXPECT_FALSE(defaults.boolValue(SettingsSheet::kVoiceConsentKey, true));
}

TEST_F(SettingsSheetTest, FooterAndAccountAndDone) {
  SettingsSheet& dev = open(QString());
  EXPECT_EQ(dev.versionLabel()->text(), QStringLiteral("qor dev"));
  SettingsSheet& s = open();
  EXPECT_EQ(s.versionLabel()->text(), QStringLiteral("qor 2.3.1"));
  EXPECT_TRUE(s.accountSection()->signedOutContent()->isVisible());
  EXPECT_FALSE(s.accountSection()->signedInContent()->isVisible());
  bool accepted = false;
  QObject::connect(&s, &QDialog::accepted, [&] { accepted = true; });
  QTest::keyClick(&s, Qt::Key_Return);
  EXPECT_TRUE(accepted);
}

}  // namespace
