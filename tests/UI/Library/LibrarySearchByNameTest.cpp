// The library search typed into its field: items whose names hold the words
// come first, picture matches after them; without the picture-search models
// names still match, the footer says once what is missing and how to get
// it, and no file is said to be still being looked at.

#include "Engine/Footage/VisualIndex.h"
#include "Engine/Footage/VisualModels.h"
#include "LibraryPanelFixture.h"
#include "Platform/UserDefaults.h"
#include "Platform/Vision/VisualSearchError.h"
#include "UI/Library/LibraryFooter.h"
#include "UI/Library/LibraryResults.h"
#include "UI/Library/LibrarySearchField.h"
#include "UI/Library/LibraryTexts.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

using LibraryPanelFixture::clip;
using LibraryPanelFixture::Fixture;

namespace {

using LibrarySearchByName = Fixture;

QStringList shownNames(const LibraryPanel& panel) {
  QStringList names;
  for (const LibraryResults::Line& line : panel.results()->lines())
    if (line.kind == LibraryResults::Line::Kind::row)
      names << panel.results()->hits().at(line.hit).name() +
                   (panel.results()->hits().at(line.hit).span ? QStringLiteral(" (picture)")
                                                              : QString());
  return names;
}

void typeQuery(LibraryPanel& panel, const QString& query) {
  QLineEdit* edit = panel.searchField()->edit();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, query);
  QTest::keyClick(edit, Qt::Key_Return);
}

TEST_F(LibrarySearchByName, NamesMatchFirstThenPictureMatches) {
  addClips({clip(QStringLiteral("/m/Beach day.mov")), clip(QStringLiteral("/m/city.mov")),
            clip(QStringLiteral("/m/BEACH night.mp4"))});
  MediaAsset still = clip(QStringLiteral("/m/beach-sign.png"));
  still.isImage = true;
  still.hasVideo = false;
  addClips({still});
  script.hits = {{QUrl::fromLocalFile(QStringLiteral("/m/city.mov")), 2.0, 4.0, 0.7f, 3.0}};
  LibraryPanel* panel = open();
  ASSERT_TRUE(panel);

  struct Case {
    const char* query;
    QStringList names;
  };
  const Case cases[] = {
      {"beach", {"Beach day", "BEACH night", "beach-sign", "city (picture)"}},
      {"night beach", {"BEACH night", "city (picture)"}},
      {"  .mp4 ", {"BEACH night", "city (picture)"}},  // the file name counts too
      {"harbour", {"city (picture)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    typeQuery(*panel, QString::fromLatin1(c.query));
    EXPECT_TRUE(TestSupport::waitUntil([&] {
      return !panel->state().searching() && shownNames(*panel) == c.names;
    })) << shownNames(*panel).join(QStringLiteral(", ")).toStdString();
  }
}

// One or two characters do not search yet: the field says how many it
// takes, and says nothing once there are enough or none.
TEST_F(LibrarySearchByName, AShortQuerySaysHowLongItMustBe) {
  LibraryPanel* panel = open();
  ASSERT_TRUE(panel);
  LibrarySearchField& field = *panel->searchField();
  struct Case {
    const char* typed;
    bool hinted;
  };
  for (const Case c : {Case{"", false}, Case{"b", true}, Case{" be ", true}, Case{"bea", false},
                       Case{"   ", false}, Case{"b e", false}}) {
    SCOPED_TRACE(c.typed);
    QLineEdit* edit = field.edit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(field.shortHint()->isVisible(), c.hinted);
    EXPECT_EQ(panel->state().isSearching(),
              !c.hinted && QString::fromLatin1(c.typed).trimmed().size() >= 3);
  }
  EXPECT_EQ(field.shortHint()->text(), LibraryTexts::kShortQueryHint);
}

// A search running while the scope's files are listed answers over the
// files listed when it started; when the listing lands it looks again, so
// its "nothing matches" does not stand until Return.
TEST_F(LibrarySearchByName, ASearchLooksAgainWhenTheScopeIsListed) {
  MediaSource folder;
  folder.name = QStringLiteral("Shoot");
  folder.path = QDir::tempPath();
  store.mutate([&](ProjectState& s) { s.sources.append(folder); });
  LibraryPanel* panel = open();
  ASSERT_TRUE(panel);
  typeQuery(*panel, QStringLiteral("harbour"));
  panel->state().setScope(LibraryPanelState::Scope::of(folder.id));
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return !panel->state().scanning() && !panel->state().searching(); }));
  EXPECT_TRUE(panel->results()->hits().isEmpty());

  MediaSources::File harbour;
  harbour.path = folder.path + QStringLiteral("/harbour.mov");
  {
    QMutexLocker lock(&script.mutex);
    script.files = {harbour};
  }
  panel->state().rescan();  // the card's files arrive
  EXPECT_TRUE(TestSupport::waitUntil([&] {
    return !panel->state().searching() && shownNames(*panel) == QStringList{"harbour.mov"};
  })) << shownNames(*panel).join(QStringLiteral(", ")).toStdString();
}

struct LibraryWithoutModels : Fixture {
  QTemporaryDir media;
  QTemporaryDir sidecars;
  std::unique_ptr<VisualIndex> index;

  void SetUp() override {
    UserDefaults::standard().remove(QStringLiteral("qor.visualModels.url"));
    UserDefaults::standard().remove(QStringLiteral("qor.visualModels.folder"));
    QDir(VisualModels::directory()).removeRecursively();
    VisualModels::testing::resume();
    VisualIndex::Services services = VisualIndex::defaultServices();
    services.directory = sidecars.path();
    index = std::make_unique<VisualIndex>(services);
    script.realVisualStatus = true;
    script.realModels = true;
    script.visualIndex = index.get();
    Fixture::SetUp();
  }
  void TearDown() override {
    Fixture::TearDown();
    index.reset();
    VisualModels::testing::resume();
  }
  MediaAsset file(const QString& name) {
    const QString path = QDir(media.path()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a movie");
    return clip(path);
  }
};

TEST_F(LibraryWithoutModels, NamesStillMatchAndTheFooterSaysOnceHowToGetTheModels) {
  ASSERT_FALSE(VisualModels::isInstalled());
  QList<MediaAsset> clips;
  for (const char* name : {"interview A.mov", "interview B.mov", "harbour.mov", "street.mov",
                           "drone 1.mov", "drone 2.mov"})
    clips << file(QString::fromLatin1(name));
  addClips(clips);
  LibraryPanel* panel = open();
  ASSERT_TRUE(panel);
  const QString missing = VisualSearchError(VisualSearchError::Kind::notConfigured).description();
  EXPECT_TRUE(missing.contains(QStringLiteral("Settings"))) << missing.toStdString();
  EXPECT_FALSE(missing.contains(QStringLiteral("docs/"))) << missing.toStdString();
  EXPECT_EQ(panel->footer()->text(), missing);

  // The first pass over the project tries the install, which fails.
  index->ensure(store.state());
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return index->status().kind == VisualIndex::Status::Kind::failed; }));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !index->isWorking(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->footer()->text(), missing);

  // Every later pass (one after each edit) asks again: nothing is tried,
  // nothing flickers.
  QSignalSpy changes(index.get(), &VisualIndex::statusChanged);
  for (int i = 0; i < 5; ++i) {
    store.mutate([](ProjectState& s) { s.library.last().name += QLatin1Char('!'); });
    index->ensure(store.state());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !index->isWorking(); }));
    QCoreApplication::processEvents();
  }
  QTest::qWait(50);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(panel->footer()->text(), missing);

  typeQuery(*panel, QStringLiteral("interview"));
  EXPECT_TRUE(TestSupport::waitUntil([&] {
    return !panel->state().searching() &&
           shownNames(*panel) == QStringList{"interview A", "interview B"};
  })) << shownNames(*panel).join(QStringLiteral(", ")).toStdString();

  typeQuery(*panel, QStringLiteral("a red car"));
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return !panel->state().searching() && panel->results()->hits().isEmpty(); }));
  EXPECT_EQ(panel->results()->emptyText(), LibraryTexts::kNoNameMatch);
  EXPECT_EQ(panel->notIndexedCount(), 0);
  EXPECT_EQ(panel->footer()->text(), missing);
}

}  // namespace
