// How an export from the sheet ends for the user on a fresh account: the
// XDG Videos folder that does not exist yet is made, the file is shown,
// and the finished notice names it and the files that could not be read.

#include "UI/Export/ExportButton.h"

#include "ExportFixture.h"

#include "UI/Common/GlyphButton.h"
#include "UI/Common/ImportNotice.h"
#include "UI/Export/ResolutionChip.h"

#include <QFile>
#include <QStandardPaths>

namespace {

using namespace ExportTest;

// HOME points at an empty folder for the test's lifetime: no Videos folder.
struct FreshHome {
  QByteArray saved = qgetenv("HOME");
  QTemporaryDir home;
  FreshHome() { qputenv("HOME", home.path().toUtf8()); }
  ~FreshHome() { qputenv("HOME", saved); }
};

TEST_F(ExportViews, AFreshAccountExportsIntoANewVideosFolderAndIsToldSo) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg command";
  const QString media = folder("media");
  const QString good = media + QStringLiteral("/good.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=160x90:r=30:d=1", "-c:v",
                                      "libx264", "-preset", "ultrafast", good}));
  const QString junk = media + QStringLiteral("/junk.mov");
  {
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
  }
  FreshHome fresh;
  UserDefaults::standard().remove(DestinationPicker::kExportDirKey);
  const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  ASSERT_TRUE(videos.startsWith(fresh.home.path())) << videos.toStdString();
  ASSERT_FALSE(QFileInfo::exists(videos));

  ProjectState doc;
  doc.name = QStringLiteral("Cut");
  doc.ratio = CanvasRatio::square;
  VideoClip clip = video(0, 1);
  clip.sourceURL = QUrl::fromLocalFile(good);
  doc.clips.append(clip);
  VideoClip broken = video(1, 1);
  broken.sourceURL = QUrl::fromLocalFile(junk);
  doc.clips.append(broken);
  store.load(doc);

  QStringList revealed;
  auto* button = new ExportButton(
      {store, exporter, defaults, {}, [&](const QString& file) { revealed << file; }}, &window);
  button->show();
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(button->isPresented());
  ExportSheet* sheet = button->sheet();
  ASSERT_EQ(sheet->destination(), videos);
  QTest::mouseClick(sheet->resolutionChips().first(), Qt::LeftButton);  // 720p: quick to encode
  QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);

  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return !revealed.isEmpty() || button->alert(); }, 120000));
  ASSERT_EQ(button->alert(), nullptr) << button->alert()->informativeText().toStdString();
  const QString file = videos + QStringLiteral("/Cut.mp4");
  EXPECT_TRUE(QFileInfo(file).isFile());
  EXPECT_EQ(revealed, QStringList{file});
  ImportNotice* notice = button->notice();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(),
            QStringLiteral("Exported \u201cCut.mp4\u201d. These files could not be read and were "
                           "left out: junk.mov"));
  EXPECT_TRUE(window.rect().contains(notice->geometry()));
  QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(button->notice(), nullptr);
}

}  // namespace
