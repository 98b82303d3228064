// Pictures of the library panel for a person to look at, saved in
// <build>/tests/screenshots/: the project grid with a selected clip
// (library-project.png), search results with a Vavoz group
// (library-results.png) and a source that is not mounted
// (library-empty-source.png). The clips are ffmpeg's test patterns.

#include "Design/QorColors.h"
#include "LibraryPanelFixture.h"
#include "UI/Library/LibraryGrid.h"
#include "UI/Library/LibraryPanel.h"
#include "UI/Library/LibraryResults.h"
#include "UI/Library/LibrarySearchField.h"
#include "UI/Library/LibraryThumbs.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

using LibraryPanelFixture::clip;
using LibraryPanelFixture::Fixture;

namespace {

QString pattern(const QString& folder, const QString& name, const QString& source) {
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".mp4");
  if (QFile::exists(path)) return path;
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-f", "lavfi", "-i", source + "=size=320x180:rate=25", "-t",
                "3", "-pix_fmt", "yuv420p", "-c:v", "mpeg4", path});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
  return path;
}

struct LibraryScreenshot : Fixture {
  QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QList<MediaAsset> clips;

  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
      GTEST_SKIP() << "no ffmpeg";
    script.realThumbnails = true;
    Fixture::SetUp();
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QorColors::bg);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.layout()->setContentsMargins(16, 16, 16, 16);
    window.resize(500, 760);
    QDir().mkpath(folder);
    const QString media = QDir::tempPath() + QStringLiteral("/library-shots");
    QDir().mkpath(media);
    const QList<QPair<QString, QString>> patterns{{"Harbour wide", "testsrc2"},
                                                  {"Bars", "smptebars"},
                                                  {"Drone over the vineyard", "mandelbrot"},
                                                  {"Colour check", "rgbtestsrc"},
                                                  {"Interview B cam", "testsrc"}};
    double length = 12.5;
    for (const auto& [name, source] : patterns) {
      const QString path = pattern(media, name, source);
      ASSERT_FALSE(path.isEmpty()) << "ffmpeg failed for " << source.toStdString();
      clips.append(clip(path, length));
      length = length * 2.3 + 1.2;
    }
  }
  void settle() {
    QTest::qWait(200);
    LibraryThumbs::pool().waitForDone();
    QTest::qWait(300);
  }
  void save(const QString& name) {
    QPixmap shot = window.screen()->grabWindow(window.winId());
    if (shot.isNull() || QGuiApplication::platformName() != QLatin1String("xcb"))
      shot = window.grab();
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name));
  }
};

}  // namespace

TEST_F(LibraryScreenshot, ProjectGrid) {
  addClips(clips);
  LibraryPanel* panel = open();
  panel->state().setSelected(panel->grid()->tiles().at(2).hit);
  settle();
  save(QStringLiteral("library-project.png"));
}

TEST_F(LibraryScreenshot, ResultsWithAVavozGroup) {
  addClips(clips);
  script.hits = {{clips[2].url, 3.5, 6.0, 0.9f, 4.0}, {clips[0].url, 65.5, 70, 0.7f, 66}};
  Vavoz::Asset a001;
  a001.id = QStringLiteral("a1");
  a001.driveID = QStringLiteral("d1");
  a001.name = QStringLiteral("A001.mov");
  a001.path = QStringLiteral("/Shoots/Day 2/A001.mov");
  Vavoz::Asset b = a001;
  b.id = QStringLiteral("a2");
  b.name = QStringLiteral("B014_harbour.mov");
  b.path = QStringLiteral("/Shoots/Day 3/Harbour/B014_harbour.mov");
  script.vavoz = {a001, b};
  LibraryPanel* panel = open();
  QTest::keyClicks(panel->searchField()->edit(), QStringLiteral("vineyard"));
  // The clip named for the vineyard, then two picture matches, then Vavoz's two.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return panel->results()->hits().size() == 5; }, 5000))
      << panel->results()->hits().size() << " " << panel->state().hits().size();
  settle();
  save(QStringLiteral("library-results.png"));
}

TEST_F(LibraryScreenshot, EmptySource) {
  addClips(clips);
  MediaSource card;
  card.kind = MediaSource::Kind::volume;
  card.name = QStringLiteral("Card A");
  card.path = QStringLiteral("/media/nobody/Card A");
  store.mutate([&](ProjectState& s) { s.sources.append(card); });
  LibraryPanel* panel = open();
  panel->state().setScope(LibraryPanelState::Scope::of(card.id));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !panel->state().scanning(); }));
  settle();
  save(QStringLiteral("library-empty-source.png"));
}
