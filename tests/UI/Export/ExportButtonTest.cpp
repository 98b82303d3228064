#include "UI/Export/ExportButton.h"

#include "ExportFixture.h"

#include "UI/Common/ImportNotice.h"
#include "UI/Common/NoticePlace.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

using namespace ExportTest;
using Published = ExporterTestPeer::Published;

struct Button : ExportViews {
  ExportButton* button = nullptr;

  void SetUp() override {
    ExportViews::SetUp();
    button = new ExportButton({store, exporter, defaults, {}, [](const QString&) {}}, &window);
    button->move(300, 20);
    button->resize(button->sizeHint());
    button->show();
    settle();
  }
};

TEST(ExportButtonPercent, WholePercentCutTowardZero) {
  const struct {
    double progress;
    QString text;
  } cases[] = {{0, "0%"}, {0.456, "45%"}, {0.999, "99%"}, {1, "100%"}, {0.009, "0%"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    EXPECT_EQ(ExportButton::percentText(c.progress), c.text);
  }
}

TEST_F(Button, EnabledWhileThereIsSomethingToExportOrAnExportRuns) {
  const struct {
    const char* name;
    std::function<void(ProjectState&)> content;
    bool exporting;
    bool enabled;
  } cases[] = {
      {"empty", [](ProjectState&) {}, false, false},
      {"legacy text overlays only", [](ProjectState& s) { s.texts.append(TextOverlay{}); }, false,
       false},
      {"a video clip", [](ProjectState& s) { s.clips.append(video(0, 2)); }, false, true},
      {"a motion clip", [](ProjectState& s) { s.motions.append(MotionClip{}); }, false, true},
      {"an audio clip", [](ProjectState& s) { s.audio.append(AudioClip{}); }, false, true},
      {"empty, but an export runs", [](ProjectState&) {}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    c.content(doc);
    store.setState(doc);
    ExporterTestPeer::publish(exporter, {.isExporting = c.exporting});
    EXPECT_EQ(button->isEnabled(), c.enabled);
  }
}

TEST_F(Button, FacesFollowTheExporter) {
  load(10);
  const struct {
    const char* name;
    Published state;
    QString label;
    QString tooltip;
  } steps[] = {
      {"idle", {}, "Export", "Export the cut"},
      {"started", {.isExporting = true}, "0% Stop", "Stop this export"},
      {"under way", {.isExporting = true, .progress = 0.456}, "45% Stop", "Stop this export"},
      {"at the end", {.isExporting = true, .progress = 1}, "100% Stop", "Stop this export"},
      {"done", {.progress = 1}, "Export", "Export the cut"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    ExporterTestPeer::publish(exporter, s.state);
    EXPECT_EQ(button->labelText(), s.label);
    EXPECT_EQ(button->toolTip(), s.tooltip);
    EXPECT_EQ(button->isExportingFace(), s.state.isExporting);
  }
}

TEST_F(Button, StopWhileExportingNeverOpensTheSheet) {
  load(10);
  ExporterTestPeer::publish(exporter, {.isExporting = true, .progress = 0.2});
  QTest::mouseClick(button, Qt::LeftButton);
  settle();
  // Still building: the exporter ignores the stop and the export goes on.
  EXPECT_FALSE(button->isPresented());
  EXPECT_TRUE(exporter.isExporting());
  EXPECT_EQ(button->labelText(), QStringLiteral("20% Stop"));
}

TEST_F(Button, IdleClickOpensTheSheetAndClosingAllowsTheNextOpen) {
  load(10);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->isPresented());
    ExportSheet* sheet = button->sheet();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(button->isPresented());
  }
}

TEST_F(Button, AFailureShowsTheAlertOnceUntilTheNextReport) {
  load(10);
  ExporterTestPeer::publish(exporter, {.isExporting = true, .progress = 0.3});
  EXPECT_EQ(button->alert(), nullptr);
  ExporterTestPeer::publish(exporter, {.progress = 0.3, .lastError = "Export failed: disk full"});
  QMessageBox* alert = button->alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->text(), ExportButton::kAlertTitle);
  // The title says it failed; the body says why, as a sentence.
  EXPECT_EQ(alert->informativeText(), QStringLiteral("Disk full."));
  EXPECT_EQ(button->labelText(), QStringLiteral("Export"));  // the idle face under it
  // The box has room for its words: at least the minimum width, and the
  // message is laid out whole at the width it got.
  EXPECT_GE(alert->width(), ExportButton::kAlertMinWidth);
  for (QLabel* label : alert->findChildren<QLabel*>()) {
    if (label->text() != alert->informativeText()) continue;
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GE(label->width(), 250);
  }

  QAbstractButton* ok = alert->button(QMessageBox::Ok);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
  QTest::mouseClick(ok, Qt::LeftButton);
  settle();
  EXPECT_EQ(button->alert(), nullptr);
  EXPECT_FALSE(exporter.lastError());  // the shown error is cleared
  button->repaint();                   // a redraw does not bring it back
  store.mutate([](ProjectState& s) { s.name = QStringLiteral("renamed"); });
  settle();
  EXPECT_EQ(button->alert(), nullptr);

  // A stopped export ends without an alert; the next failure shows again.
  ExporterTestPeer::publish(exporter, {.isExporting = true});
  ExporterTestPeer::publish(exporter, {.wasCancelled = true});
  EXPECT_EQ(button->alert(), nullptr);
  // A refusal before anything started is not said to have not finished.
  ExporterTestPeer::publish(exporter, {.lastError = "Timeline is empty", .started = false});
  ASSERT_NE(button->alert(), nullptr);
  EXPECT_EQ(button->alert()->text(), ExportButton::kRefusedTitle);
  EXPECT_EQ(button->alert()->windowTitle(), ExportButton::kRefusedTitle);
  EXPECT_EQ(button->alert()->informativeText(), QStringLiteral("Timeline is empty."));
}

TEST_F(Button, AnExportFromTheSheetThatFailsEndsInTheAlert) {
  load(10);
  defaults.setString(DestinationPicker::kExportDirKey, folder("out"));
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(button->isPresented());
  QTest::mouseClick(button->sheet()->exportButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(button->isPresented());
  // The document's one clip names a file that is not there: nothing is
  // left to export, and the alert names it.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return button->alert() != nullptr; }, 60000));
  EXPECT_FALSE(exporter.isExporting());
  EXPECT_EQ(button->alert()->informativeText(),
            QStringLiteral("None of the project's files could be read: a.mov."));
  EXPECT_EQ(button->alert()->text(), ExportButton::kRefusedTitle);  // nothing was rendered
  EXPECT_EQ(button->notice(), nullptr);
}

// A folder chosen in the sheet that cannot take the file: the export is
// refused before anything is rendered, titled so, and the folder does not
// become the default of the next sheet.
TEST_F(Button, AFolderThatRefusesTheExportIsNotRemembered) {
  const QString out = folder("out");
  const QString file = root.filePath(QStringLiteral("note.txt"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const struct {
    const char* name;
    QString chosen;
    QString reason;
  } cases[] = {
      {"a file where the folder should be", file, file + " is a file, not a folder"},
      {"a folder that is not there", root.filePath("gone/deeper"),
       "The folder " + root.filePath("gone/deeper") + " does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(10);
    defaults.setString(DestinationPicker::kExportDirKey, out);
    auto* own = new ExportButton(
        {store, exporter, defaults,
         [&](QWidget*, const QString&) -> std::optional<QString> { return c.chosen; },
         [](const QString&) {}},
        &window);
    own->move(300, 80);
    own->resize(own->sizeHint());
    own->show();
    settle();
    QTest::mouseClick(own, Qt::LeftButton);
    ASSERT_TRUE(own->isPresented());
    ExportSheet* sheet = own->sheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::mouseClick(sheet->picker(), Qt::LeftButton);
    ASSERT_NE(sheet->picker()->menu(), nullptr);
    QAction* other = sheet->picker()->menu()->actions().last();
    ASSERT_EQ(other->text(), QStringLiteral("Other\u2026"));
    other->trigger();
    settle();  // the chooser runs once the menu has gone
    ASSERT_EQ(sheet->destination(), c.chosen);
    ASSERT_EQ(defaults.string(DestinationPicker::kExportDirKey), c.chosen);  // at once
    QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return own->alert() != nullptr; }));
    EXPECT_EQ(own->alert()->text(), ExportButton::kRefusedTitle);
    EXPECT_EQ(own->alert()->informativeText(), c.reason + ".");
    EXPECT_EQ(defaults.string(DestinationPicker::kExportDirKey), out);
    QTest::mouseClick(own->alert()->button(QMessageBox::Ok), Qt::LeftButton);
    settle();
    // The next sheet opens on the folder remembered before.
    QTest::mouseClick(own, Qt::LeftButton);
    ASSERT_TRUE(own->isPresented());
    EXPECT_EQ(own->sheet()->destination(), out);
    QTest::mouseClick(own->sheet()->cancelButton(), Qt::LeftButton);
    settle();
    delete own;
  }
}

// A notice place that keeps what it is given.
struct RecordingPlace : QWidget, NoticePlace {
  using QWidget::QWidget;
  QList<ImportNotice*> adopted;
  void adoptNotice(ImportNotice* notice) override {
    adopted.append(notice);
    notice->setParent(this);
    notice->show();
  }
};

// The finished notice goes to the nearest notice place above the button,
// however deep the button sits; with none it is shown on the window itself.
TEST_F(Button, TheFinishedNoticeGoesToTheNearestNoticePlace) {
  ExportOutcome done;
  done.status = ExportOutcome::Status::succeeded;
  done.outputURL = QUrl::fromLocalFile(QStringLiteral("/tmp/Harbour.mp4"));

  auto* outer = new RecordingPlace(&window);
  auto* inner = new RecordingPlace(outer);
  auto* row = new QWidget(inner);
  auto* placed = new ExportButton({store, exporter, defaults, {}, [](const QString&) {}}, row);
  outer->show();
  settle();
  emit exporter.finished(done);
  settle();

  ImportNotice* notice = placed->notice();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), QStringLiteral("Exported \u201cHarbour.mp4\u201d"));
  EXPECT_EQ(inner->adopted, QList<ImportNotice*>{notice});
  EXPECT_TRUE(outer->adopted.isEmpty());
  EXPECT_EQ(notice->parentWidget(), inner);

  // The button of the fixture has no place above it: its notice is the
  // window's own, shown at the window's foot.
  ASSERT_NE(button->notice(), nullptr);
  EXPECT_EQ(button->notice()->parentWidget(), &window);
  EXPECT_TRUE(button->notice()->isVisible());
  EXPECT_TRUE(window.rect().contains(button->notice()->geometry()));
  EXPECT_FALSE(inner->adopted.contains(button->notice()));
}

}  // namespace
