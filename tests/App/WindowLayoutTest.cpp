// The real window at the default size (1100 x 721) and at 1300 x 820:
// notices clear of the timeline's clips and lane headers, the go-to-time
// popover inside the canvas column, one stop control while exporting, the
// colour page's look list inside the window and answering clicks, Escape
// closing the library, a typed time scrolled into view, the projects home
// without the editor's selection chip, and the window title naming the
// project. Under Xvfb the notices and the open look list are saved as
// <build>/tests/screenshots/layout-notices-1100.png and layout-looks-1100.png.

#include "AppInEditor.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Playback/PlaybackController.h"
#include "Platform/UserDefaults.h"
#include "UI/Chat/ChatComposer.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Common/ImportNotice.h"
#include "UI/Export/ExportButton.h"
#include "UI/Inspector/ColorPage.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/LutCard.h"
#include "UI/Inspector/QorDropdown.h"
#include "UI/Inspector/VideoClipInspector.h"
#include "UI/Library/LibraryPanel.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Timeline/TimecodePill.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelineRail.h"
#include "UI/Timeline/TimelineStripView.h"
#include "UI/Timeline/TimelineToolbar.h"

#include "support/TestSupport.h"
#include "UI/Export/ExportFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>

#include <utility>

namespace {

const QSize kSizes[] = {{1100, 721}, {1300, 820}};

QRect globalRect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

QRect capsule(const ImportNotice* n) {
  const QRect c = n->capsuleRect();
  return {n->mapToGlobal(c.topLeft()), c.size()};
}

std::string text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height())
      .toStdString();
}

void saveShot(QWidget& window, const QString& name) {
  QApplication::processEvents();
  QPixmap shot = window.screen()->grabWindow(0);
  if (shot.isNull()) shot = window.grab();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  shot.save(folder + u'/' + name);
}

struct WindowLayout : ::testing::Test {
  // Past the first-run introduction, which would cover the window.
  const bool onboarded = [] {
    UserDefaults::standard().setBool(RootView::kOnboardedKey, true);
    return true;
  }();
  AppInEditor fixture;

  RootView& root() { return *qobject_cast<RootView*>(fixture.window().centralWidget()); }
  TimelineStripView& strip() {
    return *qobject_cast<TimelineStripView*>(fixture.editor().canvas()->timelineSlot()->content());
  }

  // A project of clips along V1 (no files: they draw offline).
  QList<VideoClip> loadClips(int count, double length) {
    ProjectState doc;
    doc.name = QStringLiteral("Harbour");
    for (int i = 0; i < count; ++i) {
      VideoClip clip;
      clip.name = QStringLiteral("Shot %1").arg(i + 1);
      clip.timelineStart = i * length;
      clip.sourceDuration = length;
      doc.clips.append(clip);
    }
    fixture.app.store().load(doc);
    return doc.clips;
  }

  void settle() {
    TestSupport::pump(TimelineStripView::kRefitDelayMs + 100);  // the fit after a load
  }

  // Every V1 block and the lane headers, global.
  QList<std::pair<std::string, QRect>> timelineParts() {
    QList<std::pair<std::string, QRect>> parts;
    TimelineBody& body = strip().body();
    for (const LaneItemIndex::Item& item : body.builtItems()) {
      const QRect r = body.clipRect(item).toAlignedRect();
      parts.append({"a V1 clip", QRect(body.mapToGlobal(r.topLeft()), r.size())});
    }
    parts.append({"the lane headers", globalRect(&strip().rail())});
    return parts;
  }
};

TEST_F(WindowLayout, NoticesCoverNoClipAndNoLaneHeader) {
  for (const QSize size : kSizes) {
    SCOPED_TRACE(text(QRect(QPoint(), size)));
    ASSERT_TRUE(fixture.show(size, true));
    loadClips(12, 5);
    fixture.app.uiState()->setHasEnteredEditor(true);
    settle();
    ASSERT_GE(strip().body().builtItems().size(), 2);

    // An import report, a project that could not be opened, a finished export.
    fixture.app.uiState()->setImportNotice(
        QStringLiteral("Imported 3 files. Couldn't import clip.mp4: none of its pictures decode."));
    TestSupport::pump(30);
    ASSERT_NE(root().notice(), nullptr);
    const QRect report = capsule(root().notice());
    EXPECT_FALSE(fixture.app.persistence()
                     .open(QDir::temp().filePath(QStringLiteral("no-such-project.qor")))
                     .ok());
    TestSupport::pump(30);
    ASSERT_NE(root().notice(), nullptr);
    const QRect failedOpen = capsule(root().notice());
    ExportOutcome done;
    done.status = ExportOutcome::Status::succeeded;
    done.outputURL = QUrl::fromLocalFile(QStringLiteral("/tmp/Harbour.mp4"));
    emit fixture.app.exporter().finished(done);
    TestSupport::pump(30);
    auto* exported = root().findChild<ImportNotice*>(QStringLiteral("exportFinishedNotice"));
    ASSERT_NE(exported, nullptr);
    ASSERT_TRUE(exported->isVisible());
    EXPECT_EQ(exported->text(), QStringLiteral("Exported \u201cHarbour.mp4\u201d"));

    const QRect window = globalRect(&root());
    const QRect canvas = globalRect(fixture.editor().canvas());
    for (const auto& [name, notice] :
         {std::pair{"the import report", report}, std::pair{"the open failure", failedOpen},
          std::pair{"the export notice", capsule(exported)}}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(window.contains(notice)) << text(notice);
      EXPECT_TRUE(canvas.contains(notice)) << text(notice) << " leaves the canvas column";
      for (const auto& [part, rect] : timelineParts())
        EXPECT_FALSE(notice.intersects(rect))
            << text(notice) << " covers " << part << " at " << text(rect);
    }
    EXPECT_FALSE(capsule(exported).intersects(capsule(root().notice())))
        << "the two notices overlap";
    if (size == kSizes[0]) saveShot(fixture.window(), QStringLiteral("layout-notices-1100.png"));

    // The timeline panel grown by hand: the notices move up with it.
    fixture.app.uiState()->setTimelinePanelHeight(360);
    TestSupport::pump(50);
    for (const auto& [part, rect] : timelineParts())
      EXPECT_FALSE(capsule(root().notice()).intersects(rect)) << "after growing: " << part;
    fixture.app.uiState()->setTimelinePanelHeight(196);
    fixture.app.uiState()->setImportNotice(std::nullopt);
    exported->deleteLater();
    TestSupport::pump(30);
  }
}

TEST_F(WindowLayout, TheGoToPopoverStaysInTheCanvasColumnAndRevealsTheTime) {
  for (const QSize size : kSizes) {
    SCOPED_TRACE(text(QRect(QPoint(), size)));
    ASSERT_TRUE(fixture.show(size, true));
    loadClips(10, 60);  // ten minutes
    fixture.app.uiState()->setHasEnteredEditor(true);
    settle();
    fixture.app.uiState()->setPixelsPerSecond(40);  // a minute is wider than the lanes
    fixture.app.playback().seek(0);
    fixture.app.uiState()->viewport().setHScroll(0);
    TestSupport::pump(30);
    TimelineBody& body = strip().body();
    const auto visible = [&](double t) {
      const QRectF area = body.mainArea();
      const double x = t * body.metrics().pps;
      return x >= body.toLanes(area.topLeft()).x() && x <= body.toLanes(area.topRight()).x();
    };
    ASSERT_FALSE(visible(480));

    TimecodePill& pill = strip().toolbar().timecodePill();
    QTest::mouseClick(&pill, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pill.isEditing(); }));
    const QRect popover = globalRect(pill.popover());
    const QRect canvas = globalRect(fixture.editor().canvas());
    EXPECT_GE(popover.left(), canvas.left()) << text(popover) << " overhangs the chat column";
    EXPECT_LE(popover.right(), canvas.right()) << text(popover);

    pill.field()->selectAll();
    QTest::keyClicks(pill.field(), QStringLiteral("8:00"));
    QTest::keyClick(pill.field(), Qt::Key_Return);
    TestSupport::pump(30);
    EXPECT_NEAR(fixture.app.playback().currentTime(), 480, 0.05);
    EXPECT_TRUE(visible(480)) << "the playhead went off screen";
  }
}

TEST_F(WindowLayout, TheHeaderShowsOneStopWhileExporting) {
  ASSERT_TRUE(fixture.show(kSizes[0], true));
  loadClips(2, 5);
  settle();
  ExporterTestPeer::publish(fixture.app.exporter(), {.isExporting = true, .progress = 0.3});
  TestSupport::pump(50);
  QWidget* header = fixture.editor().canvas()->header();
  QStringList stops;
  for (QAbstractButton* b : header->findChildren<QAbstractButton*>())
    if (b->isVisible() && (b->toolTip() == QStringLiteral("Stop this export") ||
                           b->accessibleName().contains(QStringLiteral("Stop"))))
      stops << b->objectName();
  EXPECT_EQ(stops.size(), 1) << stops.join(QStringLiteral(", ")).toStdString();
  ExporterTestPeer::publish(fixture.app.exporter(), {});
}

TEST_F(WindowLayout, TheLookListFitsTheWindowAndTakesClicks) {
  for (const QSize size : kSizes) {
    SCOPED_TRACE(text(QRect(QPoint(), size)));
    ASSERT_TRUE(fixture.show(size, true));
    const QList<VideoClip> clips = loadClips(2, 5);
    fixture.app.uiState()->select({clips[0].id}, clips[0].id);
    settle();
    auto* panel = qobject_cast<InspectorPanel*>(fixture.editor().inspectorSlot()->content());
    ASSERT_NE(panel, nullptr);
    auto* inspector = qobject_cast<VideoClipInspector*>(panel->inspector());
    ASSERT_NE(inspector, nullptr);
    QTest::mouseClick(inspector->colorPunchIn(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return inspector->shownPage() == VideoClipInspector::Page::color; }));
    QorDropdown* looks = inspector->colorPage()->lutCard()->dropdown();
    ASSERT_GE(looks->options().size(), 3);
    inspector->colorPage()->ensureWidgetVisible(looks, 0, 8);
    TestSupport::pump(30);

    QTest::mouseClick(looks, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return looks->isPresented(); }));
    TestSupport::pump(30);
    const QRect list = globalRect(looks->popup());
    const QRect window = globalRect(&fixture.window());
    EXPECT_TRUE(window.contains(list)) << text(list) << " leaves the window " << text(window);
    if (size == kSizes[0]) saveShot(fixture.window(), QStringLiteral("layout-looks-1100.png"));

    // The last look, scrolled to, takes the click.
    DropdownOption* last = looks->rows().last();
    auto* scroll = looks->popup()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(last);
    TestSupport::pump(30);
    const QRect row = globalRect(last) & globalRect(scroll->viewport());
    ASSERT_FALSE(row.isEmpty());
    EXPECT_TRUE(list.contains(row));
    const QString chosen = last->text();
    QTest::mouseClick(last, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
      for (const VideoClip& c : fixture.app.store().state().clips)
        if (c.id == clips[0].id) return c.primaryGrade().lutName == chosen;
      return false;
    }));
    fixture.app.uiState()->deselectAll();
    TestSupport::pump(30);
  }
}

TEST_F(WindowLayout, EscapeClosesTheLibrary) {
  ASSERT_TRUE(fixture.show(kSizes[0], true));
  loadClips(1, 5);
  settle();
  EditorUIState& ui = *fixture.app.uiState();
  QApplication::setActiveWindow(&fixture.window());
  for (const bool inSearchField : {true, false}) {
    SCOPED_TRACE(inSearchField ? "from the search field" : "from the window");
    ui.setIsLibraryOpen(true);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return fixture.editor().canvas()->librarySlot()->content() != nullptr; }));
    QWidget* library = fixture.editor().canvas()->librarySlot()->content();
    QLineEdit* search = library->findChild<QLineEdit*>();
    ASSERT_NE(search, nullptr);
    if (inSearchField) {
      search->setFocus();
      ASSERT_TRUE(TestSupport::waitUntil([&] { return search->hasFocus(); }));
    } else if (QWidget* focused = QApplication::focusWidget()) {
      focused->clearFocus();
    }
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget()
                                                  : static_cast<QWidget*>(&fixture.window());
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !ui.isLibraryOpen(); }, 3000))
        << "Escape went to " << target->metaObject()->className();
  }
}

TEST_F(WindowLayout, TheHomeShowsNoSelectionChip) {
  ASSERT_TRUE(fixture.show(kSizes[0], true));
  const QList<VideoClip> clips = loadClips(1, 5);
  EditorUIState& ui = *fixture.app.uiState();
  ui.select({clips[0].id}, clips[0].id);
  ui.setIsShowingProjects(true);
  TestSupport::pump(30);
  ASSERT_EQ(root().screen(), RootView::Screen::projectsHome);
  auto* composer = root().projectsHomeSlot()->findChild<ChatComposer*>();
  ASSERT_NE(composer, nullptr);
  EXPECT_FALSE(composer->selectionChip()->isVisible());
  EXPECT_FALSE(composer->selectionContext().has_value());
  // The editor's own composer still offers the selection.
  ui.setIsShowingProjects(false);
  ui.setHasEnteredEditor(true);
  TestSupport::pump(30);
  auto* editorComposer = fixture.editor().chatSlot()->findChild<ChatComposer*>();
  ASSERT_NE(editorComposer, nullptr);
  EXPECT_TRUE(editorComposer->selectionContext().has_value());
}

TEST_F(WindowLayout, TheTitleNamesTheProjectAndMarksChanges) {
  ASSERT_TRUE(fixture.show(kSizes[0], true));
  MainWindow& window = fixture.window();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("Harbour.qor"));
  ProjectState doc;
  doc.name = QStringLiteral("Harbour");
  fixture.app.store().load(doc);
  ASSERT_TRUE(fixture.app.persistence().trySaveTo(path).ok());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Harbour[*]"));
  EXPECT_FALSE(window.isWindowModified());

  fixture.app.store().mutate([](ProjectState& s) { s.name = QStringLiteral("Harbour at dusk"); });
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Harbour at dusk[*]"));
  EXPECT_TRUE(window.isWindowModified());
  // The autosave writes the project file: the mark goes.
  EXPECT_TRUE(TestSupport::waitUntil([&] { return !window.isWindowModified(); }));
}

}  // namespace
