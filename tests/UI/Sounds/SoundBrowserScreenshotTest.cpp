// Pictures of the sound browser, saved in <build>/tests/screenshots/: a
// folder of four sounds with one being placed (sounds-browser.png) and an
// empty folder (sounds-empty.png). Under Xvfb (scripts/screenshot-sounds.sh)
// they are grabs of real windows.

#include "Engine/Project/ProjectStore.h"
#include "support/TestSupport.h"
#include "UI/Sounds/SoundBrowserSheet.h"

#include <QAbstractButton>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void addSound(const QString& folder, const QString& name, const QString& prompt,
              AudioGen::Kind kind, int minutes, std::optional<double> length) {
  AudioGen::Sidecar s;
  s.prompt = prompt;
  s.kind = kind;
  s.lengthSec = length;
  s.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC).addSecs(minutes * 60);
  const QString path = QDir(folder).filePath(name);
  QFile audio(path);
  ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
  QFile side(AudioGen::sidecarPath(path));
  ASSERT_TRUE(side.open(QIODevice::WriteOnly));
  side.write(AudioGen::encodeSidecar(s));
}

QString shotFolder() {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return folder;
}

}  // namespace

TEST(SoundBrowserScreenshot, RowsAndTheEmptyState) {
  QTemporaryDir folder;
  addSound(folder.path(), "gen-music-a.mp3", "warm cinematic pads with low strings",
           AudioGen::Kind::music, 4, 30.4);
  addSound(folder.path(), "gen-sfx-b.mp3", "a heavy wooden door slams shut in a stone hall",
           AudioGen::Kind::sfx, 3, 2.7);
  addSound(folder.path(), "gen-vo-c.mp3",
           "Welcome back to the harbour, where the morning light falls on the boats and the gulls "
           "circle the masts",
           AudioGen::Kind::voiceover, 2, 12.9);
  addSound(folder.path(), "gen-music-d.mp3", "upbeat lo-fi groove", AudioGen::Kind::music, 1,
           std::nullopt);
  ProjectStore store;
  // An import that never answers, so the row being placed keeps its spinner.
  auto pending = std::make_shared<bool>(true);
  SoundBrowserSheet sheet({store, [] { return 0.0; }, folder.path(),
                           [](AudioGen::GeneratedAudio, ProjectStore*) -> QCoro::Task<MediaAsset> {
                             co_await QCoro::sleepFor(std::chrono::hours(1));
                             co_return MediaAsset{};
                           }});
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet.isLoaded(); }, 60000));
  ASSERT_EQ(sheet.rows().size(), 4);
  QTest::mouseClick(sheet.rows().at(1)->addButton(), Qt::LeftButton);
  // While the placement runs: the spinner, the button disabled, the others free.
  EXPECT_TRUE(sheet.rows().at(1)->showsSpinner());
  EXPECT_FALSE(sheet.rows().at(1)->addButton()->isEnabled());
  EXPECT_TRUE(sheet.isAdding(sheet.rows().at(1)->path()));
  EXPECT_TRUE(sheet.rows().at(0)->addButton()->isEnabled());
  QTest::qWait(300);
  const QImage rows = sheet.grab().toImage();
  EXPECT_TRUE(rows.save(shotFolder() + QStringLiteral("/sounds-browser.png")));
  EXPECT_EQ(rows.size(), QSize(460, 560) * sheet.devicePixelRatio());
  sheet.hide();

  QTemporaryDir none;
  SoundBrowserSheet empty({store, [] { return 0.0; }, none.path(), {}});
  empty.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return empty.isLoaded(); }, 60000));
  QTest::qWait(100);
  EXPECT_TRUE(empty.grab().toImage().save(shotFolder() + QStringLiteral("/sounds-empty.png")));
}
