// The canvas column's header at the widths the window allows: its items
// never overlap, none is squeezed below its size hint (the export button's
// "Stop" is drawn whole), and where the row is tight it drops labels first.
// With the connect button the first to go. With the real library, export and
// connect buttons in their slots; a picture of the
// header at the default window size (header-fit-1100.png) under Xvfb.

#include "UI/Shell/CanvasColumn.h"

#include "UI/Common/ColumnSlot.h"
#include "UI/Common/LabeledButton.h"
#include "UI/Export/ExportButton.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Library/LibraryButton.h"
#include "UI/Settings/ConnectAgentButton.h"
#include "UI/Shell/ChatResizeHandle.h"
#include "UI/Shell/EditorView.h"

#include "../Export/ExportFixture.h"
#include "ShellFixture.h"

#include <QDir>
#include <QLabel>

namespace {

// The inspector column's place, as wide as the inspector.
struct InspectorStandIn : QWidget {
  QSize sizeHint() const override { return {InspectorPanel::kWidth, 600}; }
};

struct HeaderFitTest : ShellFixture {
  CanvasColumn* column = nullptr;
  ExportButton* exportButton = nullptr;
  ConnectAgentButton* connectButton = nullptr;

  void SetUp() override {
    ShellFixture::SetUp();
    defaults.setBool(RootView::kOnboardedKey, true);
    show();
    ui->setHasEnteredEditor(true);
    column = view->editor()->canvas();
    view->editor()->inspectorSlot()->setContent(new InspectorStandIn);
    column->libraryButtonSlot()->setContent(new LibraryButton(*ui));
    exportButton = new ExportButton({store, exporter, defaults});
    column->exportButtonSlot()->setContent(exportButton);
    connectButton = new ConnectAgentButton;
    column->connectButtonSlot()->setContent(connectButton);
    column->followExporter(exporter);
  }

  // The header's shown items, and inside the progress group its parts.
  QList<QWidget*> shownIn(QWidget* parent) {
    QList<QWidget*> items;
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisible()) items << w;
    return items;
  }

  static std::string name(const QWidget* w) {
    return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
  }

  // No two of `items` meet, each lies inside `box`.
  void expectApart(QList<QWidget*> items, const QRect& box) {
    items.removeIf([](const QWidget* w) { return w->width() == 0; });  // an empty slot
    for (qsizetype i = 0; i < items.size(); ++i) {
      EXPECT_TRUE(box.contains(items[i]->geometry()))
          << name(items[i]) << " leaves its row: " << items[i]->geometry().x() << "+"
          << items[i]->width() << " in " << box.width();
      for (qsizetype j = i + 1; j < items.size(); ++j)
        EXPECT_FALSE(items[i]->geometry().intersects(items[j]->geometry()))
            << name(items[i]) << " overlaps " << name(items[j]);
    }
  }
};

TEST_F(HeaderFitTest, TheHeaderNeverOverlapsAndKeepsStopWhole) {
  const QUuid clip = addVideoClip();
  const struct {
    const char* name;
    int windowWidth;
    qreal chatWidth;
    bool chatCollapsed;
    bool inspector;
    bool exporting;
    bool connect;  // the connect button shown
    bool labels;   // every label and the progress group shown
  } cases[] = {
      {"default window, inspector, export", 1100, 320, false, true, true, false, false},
      {"default window, inspector, no export", 1100, 320, false, true, false, false, true},
      {"narrowest: widest chat and inspector, export", 1100, ChatResizeHandle::kMaxWidth, false,
       true, true, false, false},
      {"narrowest, no export", 1100, ChatResizeHandle::kMaxWidth, false, true, false, false, false},
      {"narrowest chat, inspector, export", 1100, ChatResizeHandle::kMinWidth, false, true, true,
       false, false},
      {"chat collapsed, inspector, export", 1100, 320, true, true, true, false, false},
      {"default window, no inspector", 1100, 320, false, false, false, true, true},
      {"default window, no inspector, export", 1100, 320, false, false, true, false, true},
      {"1280 wide, inspector, export", 1280, 320, false, true, true, false, true},
      {"wide window, export", 1800, 320, false, true, true, true, true},
      {"wide window, chat collapsed, export", 1800, 320, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->setChatWidth(c.chatWidth);
    ui->setIsChatCollapsed(c.chatCollapsed);
    if (c.inspector)
      ui->select({clip}, clip);
    else
      ui->deselectAll();
    ExporterTestPeer::publish(exporter, {.isExporting = c.exporting, .progress = 0.42});
    view->resize(c.windowWidth, 721);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
      return view->width() == c.windowWidth && view->editor()->isInspectorShown() == c.inspector;
    }));
    ExportTest::settle();  // the header's layout runs from posted requests

    QWidget* header = column->header();
    expectApart(shownIn(header), header->rect());
    if (column->exportProgress()->isVisible())
      expectApart(shownIn(column->exportProgress()), column->exportProgress()->rect());
    EXPECT_EQ(column->exportButtonSlot()->width(), exportButton->sizeHint().width());
    EXPECT_EQ(exportButton->width(), exportButton->sizeHint().width()) << "\"Stop\" is clipped";
    if (c.exporting) EXPECT_EQ(exportButton->labelText(), QStringLiteral("42% Stop"));
    EXPECT_EQ(connectButton->isVisible(), c.connect);
    EXPECT_EQ(column->headerFit() == 0, c.connect && c.labels);
    EXPECT_EQ(column->headerFit() <= CanvasColumn::kDropConnect, c.labels);
    if (c.labels) {
      EXPECT_TRUE(column->importButton()->isTextShown());
      if (c.exporting)
        EXPECT_TRUE(column->exportProgress()
                        ->findChild<QLabel*>(QStringLiteral("exportingWord"))
                        ->isVisible());
    }
    if (c.exporting && !column->exportProgress()->isVisible())
      EXPECT_GE(column->headerFit(), CanvasColumn::kDropExportProgress);
  }
}

// The default window with the inspector open and an export running, as a
// newcomer first sees it.
TEST_F(HeaderFitTest, PictureAtTheDefaultWindowSize) {
  const QUuid clip = addVideoClip();
  ui->select({clip}, clip);
  ExporterTestPeer::publish(exporter, {.isExporting = true, .progress = 0.42});
  view->resize(1100, 721);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return view->editor()->isInspectorShown(); }));
  ExportTest::settle();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(view->grab().save(folder + QStringLiteral("/header-fit-1100.png")));
}

}  // namespace
