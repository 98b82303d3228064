// The library panel driven like a user: the project grid and its empty
// state, a search with its results list, a click on a result, "Add to
// cut" making a clip on V1; the library button and its two shortcuts; the
// scope chips; a fresh panel at every opening.

#include "LibraryPanelFixture.h"
#include "UI/Common/LabeledButton.h"
#include "UI/Library/LibraryButton.h"
#include "UI/Library/LibraryFooter.h"
#include "UI/Library/LibraryGrid.h"
#include "UI/Library/LibraryPreview.h"
#include "UI/Library/LibraryResults.h"
#include "UI/Library/LibrarySearchField.h"
#include "UI/Library/ScopeChip.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QShortcut>

using LibraryPanelFixture::clip;
using LibraryPanelFixture::Fixture;

namespace {

using LibraryPanel_ = Fixture;

ScopeChip* chipNamed(LibraryPanel& panel, const QString& label) {
  for (ScopeChip* chip : panel.chips())
    if (chip->label() == label) return chip;
  return nullptr;
}

}  // namespace

TEST_F(LibraryPanel_, AnEmptyProjectSaysSo) {
  LibraryPanel* panel = open();
  ASSERT_TRUE(panel);
  EXPECT_EQ(script.warmed, 1);
  EXPECT_FALSE(panel->showsResults());
  EXPECT_EQ(panel->footer()->text(), QStringLiteral("Nothing imported yet"));
  EXPECT_EQ(panel->grid()->empty().title, QStringLiteral("Nothing here yet."));
  EXPECT_EQ(panel->grid()->empty().hint,
            QStringLiteral("Drop footage anywhere, use Import, or add a source with +."));
  ScopeChip* project = chipNamed(*panel, QStringLiteral("Project"));
  ASSERT_TRUE(project);
  EXPECT_EQ(project->countText(), std::nullopt);  // a count of 0 draws nothing
  EXPECT_EQ(panel->searchField()->edit()->placeholderText(), QStringLiteral("Search footage"));
}

TEST_F(LibraryPanel_, SearchClickAndAddToCut) {
  addClips({clip(QStringLiteral("/m/a.mov")), clip(QStringLiteral("/m/b.mov"), 75.5),
            clip(QStringLiteral("/m/c.mov"))});
  script.hits = {{QUrl::fromLocalFile(QStringLiteral("/m/b.mov")), 12.0, 15.5, 0.8f, 13.0}};
  LibraryPanel* panel = open();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->grid()->tiles().size(), 3);
  EXPECT_EQ(panel->footer()->text(), QStringLiteral("3 items in this project"));
  EXPECT_EQ(chipNamed(*panel, QStringLiteral("Project"))->countText(), QStringLiteral("3"));

  QLineEdit* edit = panel->searchField()->edit();
  QTest::keyClicks(edit, QStringLiteral("dr"));
  EXPECT_FALSE(panel->showsResults());  // two letters are no search
  QTest::keyClicks(edit, QStringLiteral("one"));
  EXPECT_TRUE(panel->showsResults());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return panel->results()->hits().size() == 1; }));
  // On a busy machine a search for a shorter prefix typed on the way can
  // answer with the same hit while the last one still runs.
  EXPECT_TRUE(TestSupport::waitUntil([&] { return !panel->searchField()->spinnerShown(); }));
  EXPECT_TRUE(panel->searchField()->clearButton()->isVisible());

  LibraryResults* results = panel->results();
  const QRect row = results->viewportRect(results->rowOf(0));
  QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return panel->state().selected().has_value(); }));
  EXPECT_EQ(panel->state().selected()->span, (LibraryHit::Span{12.0, 15.5}));
  ASSERT_TRUE(panel->preview()->isVisible());
  EXPECT_EQ(panel->preview()->detailLabel()->text(), QStringLiteral("0:12:00 – 0:15:15"));

  script.playhead = 2;
  QTest::mouseClick(panel->preview()->addButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return store.state().clips.size() == 1; }));
  const VideoClip& placed = store.state().clips.at(0);
  EXPECT_EQ(placed.track, 0);
  EXPECT_EQ(placed.sourceURL, QUrl::fromLocalFile(QStringLiteral("/m/b.mov")));
  EXPECT_DOUBLE_EQ(placed.sourceStart, 12.0);

  QTest::mouseClick(panel->searchField()->clearButton(), Qt::LeftButton);
  EXPECT_TRUE(panel->state().query().isEmpty());
  EXPECT_FALSE(panel->showsResults());
}

TEST_F(LibraryPanel_, DoubleClickOnATileAdds) {
  addClips({clip(QStringLiteral("/m/a.mov"))});
  LibraryPanel* panel = open();
  LibraryGrid* grid = panel->grid();
  const QPoint centre = grid->viewportRect(0).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
  ASSERT_TRUE(panel->state().selected());
  EXPECT_EQ(panel->state().selected()->id(), QStringLiteral("/m/a.mov|-1.0"));
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return store.state().clips.size() == 1; }));
}

TEST_F(LibraryPanel_, NoFileRowIsNotMountedAndIgnoresDoubleClicks) {
  LibraryPanel* panel = open();
  LibraryHit vavoz;
  vavoz.vavoz = LibraryHit::VavozPair{};
  vavoz.vavoz->asset.name = QStringLiteral("A001.mov");
  vavoz.vavoz->asset.path = QStringLiteral("/Shoots/Day 2/A001.mov");
  vavoz.placeholder = true;
  LibraryResults* results = panel->results();
  results->resize(400, 300);
  results->setHits({vavoz}, false, 0, false);
  int adds = 0, selects = 0;
  QObject::connect(results, &LibraryItemsView::addRequested, [&] { ++adds; });
  QObject::connect(results, &LibraryItemsView::selectRequested, [&] { ++selects; });
  ASSERT_EQ(results->lines().first().kind, LibraryResults::Line::Kind::header);
  const QPoint at = results->viewportRect(results->rowOf(0)).center();
  QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(adds, 0);
  EXPECT_EQ(selects, 0);
}

TEST_F(LibraryPanel_, ChipsOfSources) {
  MediaSource card;
  card.kind = MediaSource::Kind::volume;
  card.name = QStringLiteral("Card");
  card.path = QStringLiteral("/nowhere/Card");
  store.mutate([&](ProjectState& s) { s.sources.append(card); });
  LibraryPanel* panel = open();
  ScopeChip* chip = chipNamed(*panel, QStringLiteral("Card"));
  ASSERT_TRUE(chip);
  EXPECT_FALSE(chip->isAvailable());
  EXPECT_EQ(chip->toolTip(), QStringLiteral("Card is not mounted"));
  QTest::mouseClick(chip, Qt::LeftButton);  // still pressable
  ASSERT_TRUE(panel->state().scope().source == card.id);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !panel->state().scanning(); }));
  EXPECT_EQ(panel->footer()->text(), QStringLiteral("Not mounted"));
  EXPECT_EQ(panel->grid()->empty().title, QStringLiteral("Card isn't mounted."));
  EXPECT_EQ(panel->searchField()->edit()->placeholderText(), QStringLiteral("Search Card"));
  QTest::mouseClick(panel->footer()->button(), Qt::LeftButton);
  EXPECT_EQ(script.revealed, QStringList{card.path});

  panel->addFolder(QStringLiteral("/Volumes/Card/Shoot"));
  ASSERT_EQ(store.state().sources.size(), 2);
  EXPECT_EQ(store.state().sources.last().name, QStringLiteral("Shoot"));
  EXPECT_EQ(store.state().sources.last().path, QStringLiteral("/Volumes/Card/Shoot"));
}

TEST_F(LibraryPanel_, ASourceListsItsFiles) {
  const QString root = QDir::tempPath();
  MediaSource folder;
  folder.name = QStringLiteral("Temp");
  folder.path = root;
  store.mutate([&](ProjectState& s) { s.sources.append(folder); });
  for (int i = 0; i < 12; ++i) {
    MediaSources::File f;
    f.path = root + QStringLiteral("/f%1.%2").arg(i).arg(i < 9 ? "mov" : "png");
    script.files.append(f);
  }
  LibraryPanel* panel = open();
  QTest::mouseClick(chipNamed(*panel, QStringLiteral("Temp")), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return panel->grid()->tiles().size() == 12; }));
  EXPECT_EQ(panel->footer()->text(), QStringLiteral("12 files · 9 video"));
  EXPECT_EQ(chipNamed(*panel, QStringLiteral("Temp"))->countText(), QStringLiteral("12"));
}

TEST_F(LibraryPanel_, ReopeningStartsAfresh) {
  MediaSource card;
  card.name = QStringLiteral("Card");
  card.path = QStringLiteral("/nowhere");
  store.mutate([&](ProjectState& s) { s.sources.append(card); });
  LibraryPanel* panel = open();
  panel->state().setScope(LibraryPanelState::Scope::of(card.id));
  QTest::keyClicks(panel->searchField()->edit(), QStringLiteral("drone"));
  ui->setIsLibraryOpen(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(host->panel());
  panel = open();
  EXPECT_TRUE(panel->state().query().isEmpty());
  EXPECT_FALSE(panel->state().scope().source);
  EXPECT_FALSE(panel->state().selected());
  EXPECT_TRUE(panel->searchField()->edit()->text().isEmpty());
}

TEST_F(LibraryPanel_, TheButtonAndItsShortcuts) {
  auto* button = new LibraryButton(*ui, &window);
  button->show();
  EXPECT_EQ(button->toolTip(), QStringLiteral("Library: footage, sources, search  Ctrl+Shift+L"));
  QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(ui->isLibraryOpen());
  EXPECT_EQ(button->toolTip(), QStringLiteral("Hide the library  Ctrl+Shift+L"));
  // The choice outlives this run.
  EXPECT_TRUE(EditorUIState().isLibraryOpen());
  QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(ui->isLibraryOpen());
  EXPECT_FALSE(host->panel());

  const int token = ui->libraryFocusToken();
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(ui->isLibraryOpen());
  EXPECT_EQ(ui->libraryFocusToken(), token + 1);
  ASSERT_TRUE(host->panel());
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return host->panel()->searchField()->edit()->hasFocus(); }));
  // Later openings by the button also focus the field.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(ui->isLibraryOpen());
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(host->panel());
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return host->panel()->searchField()->edit()->hasFocus(); }));
}

TEST_F(LibraryPanel_, TheNotIndexedCountIsWorkedOutOncePerEpoch) {
  addClips({clip(QStringLiteral("/m/a.mov")), clip(QStringLiteral("/m/b.mov"))});
  script.notIndexed = 2;
  LibraryPanel* panel = open();
  const int asked = script.notIndexedAsked;
  EXPECT_EQ(panel->footerText(), QStringLiteral("looking through 2 files…"));
  panel->repaint();
  EXPECT_EQ(panel->footerText(), QStringLiteral("looking through 2 files…"));
  EXPECT_EQ(script.notIndexedAsked, std::max(asked, 1));
  addClips({clip(QStringLiteral("/m/c.mov"))});  // another list of files: counted again
  EXPECT_EQ(script.notIndexedAsked, std::max(asked, 1) + 1);
}

TEST_F(LibraryPanel_, AMountNoticeRescansTheSource) {
  MountWatch mounts;
  script.mounts = &mounts;
  MediaSource folder;
  folder.name = QStringLiteral("Temp");
  folder.path = QDir::tempPath();
  store.mutate([&](ProjectState& s) { s.sources.append(folder); });
  LibraryPanel* panel = open();
  panel->state().setScope(LibraryPanelState::Scope::of(folder.id));
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return script.scans == 1 && !panel->state().scanning(); }));
  mounts.notice();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return script.scans == 2; }));
}
