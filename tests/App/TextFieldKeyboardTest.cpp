// A click in a text field of the editor's window, or of a sheet over it,
// gives that field the keyboard, and while the field holds it the editor's
// single-key shortcuts ("t" adds a title, space plays) stay silent: the keys
// are typed into the field. Clicks and keys go through the windows, as the
// platform delivers them, with the app's own keyboard monitor installed.

#include "AppInEditor.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Export/ExportSheet.h"
#include "UI/Inspector/TextClipInspector.h"
#include "UI/Library/LibraryButton.h"
#include "UI/Library/LibraryPanel.h"
#include "UI/Library/VavozConnectSheet.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/TypeBrowser/FontBrowser.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QWindow>

namespace {

QString fieldText(const QWidget* field) {
  if (auto* line = qobject_cast<const QLineEdit*>(field)) return line->text();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(field)) return plain->toPlainText();
  if (auto* rich = qobject_cast<const QTextEdit*>(field)) return rich->toPlainText();
  return {};
}

bool isEditableField(const QWidget* w) {
  if (auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->isReadOnly();
  return false;
}

// The editable text fields shown in `window`, in the widget tree's order.
QList<QWidget*> shownFields(QWidget* window) {
  QList<QWidget*> fields;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->window() == window && isEditableField(w) && w->isVisible() && w->isEnabled())
      fields << w;
  return fields;
}

QString describe(const QWidget* field) {
  QStringList path;
  for (const QWidget* w = field; w && !w->isWindow(); w = w->parentWidget())
    if (!w->objectName().isEmpty()) path.prepend(w->objectName());
  return QString::fromLatin1(field->metaObject()->className()) + QLatin1Char(' ') +
         path.join(QLatin1Char('/'));
}

// Scrolls `field` into its scroll areas' view, then clicks its middle
// through its window.
::testing::AssertionResult clickThroughWindow(QWidget* field) {
  QCoreApplication::processEvents();  // pending layouts give the scroll ranges
  for (QWidget* w = field->parentWidget(); w; w = w->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(field, 8, 8);
  QCoreApplication::processEvents();
  QWidget* window = field->window();
  const QPoint at = field->mapTo(window, field->rect().center());
  if (!window->rect().contains(at) || window->childAt(at) == nullptr)
    return ::testing::AssertionFailure() << "the field's middle is not in its window";
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
  return ::testing::AssertionSuccess();
}

void typeThroughWindow(QWidget* window, const char* keys) {
  for (const char* k = keys; *k; ++k) QTest::keyClick(window->windowHandle(), *k);
}

struct TextFieldKeyboard : ::testing::Test {
  AppInEditor fixture;
  QorVideoApp& app = fixture.app;
  QUuid title;

  void SetUp() override {
    UserDefaults::standard().setBool(QStringLiteral("qor.onboarded"), true);
    KeyBindingsStore::shared().setPreset(ShortcutPreset::qor);
    ASSERT_TRUE(fixture.show({1280, 800}, true));
    MainWindow& window = fixture.window();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A clip and a title; the title selected, so the text inspector shows.
    fixture.loadOneClip();
    const std::optional<MotionClip> clip =
        TextCreate::titleClip(QStringLiteral("Harbour"), 0, app.store().state());
    ASSERT_TRUE(clip);
    title = clip->id;
    app.store().mutate([&](ProjectState& s) { s.motions.append(*clip); });
    app.uiState()->select({title}, title);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return fixture.editor().isInspectorShown(); }));
  }

  qsizetype motions() { return app.store().state().motions.size(); }

  // Clicks `field`, types "t t" into it and checks where the keys went.
  void expectTyped(QWidget* field) {
    SCOPED_TRACE(describe(field).toStdString());
    QPointer<QWidget> guard(field);
    const QString before = fieldText(field);
    const qsizetype motionsBefore = motions();
    ASSERT_TRUE(clickThroughWindow(field));
    ASSERT_TRUE(guard);
    EXPECT_TRUE(field->hasFocus())
        << "the click left the keyboard with "
        << (QApplication::focusWidget() ? describe(QApplication::focusWidget()).toStdString()
                                        : std::string("nothing"));
    typeThroughWindow(field->window(), "t t");
    EXPECT_EQ(motions(), motionsBefore) << "a \"t\" added a title";
    EXPECT_FALSE(app.playback().isPlaying()) << "the space played";
    if (app.playback().isPlaying()) app.playback().pause();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(fieldText(field).contains(QStringLiteral("t t")))
        << "the field holds \"" << fieldText(field).toStdString() << "\", was \""
        << before.toStdString() << "\"";
  }
};

// The projects home's composer asks for the keyboard shortly after it is
// first shown; entered into the editor before that, it is hidden and must
// not take the keyboard (the editor's single keys would go to a field
// nobody sees), nor take it from a field clicked in the meantime.
TEST_F(TextFieldKeyboard, AHiddenOrLateComposerNeverTakesTheKeyboard) {
  MainWindow& window = fixture.window();
  auto* search = window.findChild<QLineEdit*>(QStringLiteral("librarySearchEdit"));
  app.uiState()->setIsLibraryOpen(true);
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    search = window.findChild<QLineEdit*>(QStringLiteral("librarySearchEdit"));
    return search && search->isVisible();
  }));
  ASSERT_TRUE(clickThroughWindow(search));
  ASSERT_TRUE(search->hasFocus());
  QTest::qWait(600);  // past the composers' first-show focus (350 ms, this thread's timer)
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(focused->isVisible()) << describe(focused).toStdString() << " is hidden";
  EXPECT_EQ(focused, search) << describe(focused).toStdString() << " took the keyboard";
  app.uiState()->setIsLibraryOpen(false);
}

// Every field of the editor's window: the library's search (opened by its
// button), the inspector's fields, the chat's composer.
TEST_F(TextFieldKeyboard, EveryFieldOfTheEditorWindowTakesTheKeysFromAClick) {
  MainWindow& window = fixture.window();
  CanvasColumn* canvas = fixture.editor().canvas();
  app.uiState()->setIsLibraryOpen(false);  // the setting may remember it open
  QTest::mouseClick(
      window.windowHandle(), Qt::LeftButton, {},
      canvas->libraryButtonSlot()->mapTo(&window, canvas->libraryButtonSlot()->rect().center()));
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    auto* panel = qobject_cast<LibraryPanel*>(canvas->librarySlot()->content());
    return panel && panel->isVisible();
  }));
  auto* search = window.findChild<QLineEdit*>(QStringLiteral("librarySearchEdit"));
  ASSERT_NE(search, nullptr);
  ASSERT_TRUE(shownFields(&window).contains(search));

  // The library's search first (the report's path), then the rest as found
  // afresh after each, since typing may rebuild a card.
  expectTyped(search);
  for (qsizetype i = 0;; ++i) {
    const QList<QWidget*> fields = shownFields(&window);
    if (i >= fields.size()) break;
    if (fields.at(i) == search) continue;
    expectTyped(fields.at(i));
  }
  // A click on the preview still ends the typing and gives the keys back.
  QWidget* preview = canvas->previewSlot();
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                    preview->mapTo(&window, preview->rect().center()));
  const qsizetype before = motions();
  QTest::keyClick(window.windowHandle(), 't');
  EXPECT_EQ(motions(), before + 1);
}

// The sheets over the window: export (from its button), the font browser
// of the text inspector, the Vavoz key sheet of the library.
TEST_F(TextFieldKeyboard, TheSheetsFieldsTakeTheKeysFromAClick) {
  MainWindow& window = fixture.window();
  QWidget* exportButton = fixture.editor().canvas()->exportButtonSlot()->content();
  ASSERT_NE(exportButton, nullptr);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                    exportButton->mapTo(&window, exportButton->rect().center()));
  ExportSheet* sheet = nullptr;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    sheet = window.findChild<ExportSheet*>();
    return sheet && sheet->isVisible() && QTest::qWaitForWindowExposed(sheet);
  }));
  QApplication::setActiveWindow(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  for (QWidget* field : shownFields(sheet)) expectTyped(field);
  sheet->reject();

  auto* inspector = window.findChild<TextClipInspector*>();
  ASSERT_NE(inspector, nullptr);
  inspector->setBrowsingFonts(true);
  FontBrowser* browser = inspector->fontBrowser();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(browser->window()));
  QApplication::setActiveWindow(browser->window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(browser->window()));
  expectTyped(&browser->searchField());
  inspector->setBrowsingFonts(false);

  auto* vavoz = new VavozConnectSheet({Vavoz::shared()}, &window);
  vavoz->setAttribute(Qt::WA_DeleteOnClose);
  vavoz->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(vavoz));
  QApplication::setActiveWindow(vavoz);
  ASSERT_TRUE(QTest::qWaitForWindowActive(vavoz));
  const QList<QWidget*> keyFields = shownFields(vavoz);
  EXPECT_FALSE(keyFields.isEmpty());
  for (QWidget* field : keyFields) expectTyped(field);
  vavoz->reject();
}

}  // namespace
