// The application-wide keyboard and wheel monitor, driven with real key and
// wheel events on real widgets: which keys run commands, which reach the
// focused widget, the dictation key, the guards and the wheel.

#include "UI/Keyboard/KeyboardMonitor.h"

#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Shortcuts/CommandFixture.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "support/TestSupport.h"
#include "UI/Chat/ChatTranscript.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <functional>

namespace {

using namespace EditFixtures;

// A focusable stand-in for the timeline that records the keys reaching it
// (modifier keys aside: QTest presses them before the key).
class KeyRecorder : public QWidget {
 public:
  KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    static const QList<int> modifierKeys = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt,
                                            Qt::Key_Meta};
    if (!modifierKeys.contains(event->key())) keys << event->key();
  }
};

struct KeyboardMonitorTest : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.filePath(QStringLiteral("defaults.conf"))};
  KeyBindingsStore keyBindings{defaults};
  NotificationHub hub;
  ProjectStore store;
  EditorUIState ui{defaults, ShortcutPreset::qor};
  RecordingTransport transport;
  RecordingAgent agent;
  QStringList posted;

  QWidget window;
  KeyRecorder* timeline = new KeyRecorder;
  QLineEdit* field = new QLineEdit;
  QWidget* composerBar = new QWidget;
  QTextEdit* composer = new QTextEdit;
  VideoClip clip = video(0, 4);

  KeyboardMonitor monitor{keyBindings, hub};  // last: removed first

  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(timeline);
    layout->addWidget(field);
    composerBar->setObjectName(KeyboardMonitor::kComposerIdentifier);
    (new QVBoxLayout(composerBar))->addWidget(composer);
    layout->addWidget(composerBar);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    hub.addObserver(KeyboardMonitor::kDictationNotification,
                    [this](const QVariant& v) { posted << v.toString(); });
    monitor.install({store, transport, ui, agent});
  }

  void loadClip() {
    ProjectState document;
    document.clips.append(clip);
    store.load(document);
  }
  void focus(QWidget* target) {
    target->setFocus();
    ASSERT_TRUE(target->hasFocus());
  }
};

TEST_F(KeyboardMonitorTest, KeysRunCommandsOrReachTheFocusedWidget) {
  struct Case {
    const char* name;
    bool content;
    bool selectClip;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QList<int> reached;  // keys the timeline stand-in received
    std::function<void(KeyboardMonitorTest&)> check;
  };
  const auto none = Qt::NoModifier;
  const Case cases[] = {
      {"S toggles snapping once",
       false,
       false,
       Qt::Key_S,
       none,
       {},
       [](auto& t) { EXPECT_FALSE(t.ui.snapEnabled()); }},
      {"G has no binding and passes", false, false, Qt::Key_G, none, {Qt::Key_G}, [](auto&) {}},
      {"space on an empty project is declined and passes",
       false,
       false,
       Qt::Key_Space,
       none,
       {Qt::Key_Space},
       [](auto& t) { EXPECT_TRUE(t.transport.calls.isEmpty()); }},
      {"space with a clip plays",
       true,
       false,
       Qt::Key_Space,
       none,
       {},
       [](auto& t) { EXPECT_EQ(t.transport.calls, QStringList{"togglePlayback"}); }},
      {"Backspace deletes the selected clip",
       true,
       true,
       Qt::Key_Backspace,
       none,
       {},
       [](auto& t) { EXPECT_TRUE(t.store.state().clips.isEmpty()); }},
      {"so does Delete, the key a PC keyboard deletes with",
       true,
       true,
       Qt::Key_Delete,
       none,
       {},
       [](auto& t) { EXPECT_TRUE(t.store.state().clips.isEmpty()); }},
      {"K stops on an empty project",
       false,
       false,
       Qt::Key_K,
       none,
       {},
       [](auto& t) { EXPECT_EQ(t.transport.calls, QStringList{"pause"}); }},
      {"Ctrl+Shift+K is not the dictation key: it cuts every track",
       true,
       false,
       Qt::Key_K,
       Qt::ControlModifier | Qt::ShiftModifier,
       {},
       [](auto& t) {
         EXPECT_EQ(t.store.state().clips.size(), 2);
         EXPECT_TRUE(t.posted.isEmpty());  // dictation is off: K's release posts nothing
       }},
      {"Ctrl+K cuts at the playhead while dictation is off",
       true,
       false,
       Qt::Key_K,
       Qt::ControlModifier,
       {},
       [](auto& t) {
         ASSERT_EQ(t.store.state().clips.size(), 2);
         EXPECT_EQ(t.store.state().clips.at(1).timelineStart, 2);
         EXPECT_EQ(t.store.undoStack().size(), 1);
         EXPECT_TRUE(t.posted.isEmpty());
       }},
      {"Shift and = typed as + raises the lanes",
       false,
       false,
       Qt::Key_Plus,
       Qt::ShiftModifier,
       {},
       [](auto& t) { EXPECT_NEAR(t.ui.trackScale(), 1.15, 1e-12); }},
      {"keypad minus zooms out",
       false,
       false,
       Qt::Key_Minus,
       Qt::KeypadModifier,
       {},
       [](auto& t) { EXPECT_NEAR(t.ui.pixelsPerSecond(), 24 / 1.3, 1e-9); }},
      {"Alt+Shift+Right nudges five frames",
       true,
       true,
       Qt::Key_Right,
       Qt::AltModifier | Qt::ShiftModifier,
       {},
       [](auto& t) { EXPECT_NEAR(t.store.state().clips.at(0).timelineStart, 5.0 / 30, 1e-9); }},
      {"Alt+Left with nothing to nudge passes",
       true,
       false,
       Qt::Key_Left,
       Qt::AltModifier,
       {Qt::Key_Left},
       [](auto& t) { EXPECT_EQ(t.store.state().clips.at(0).timelineStart, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.load(ProjectState());
    if (c.content) loadClip();
    ui.deselectAll();
    ui.setSnapEnabled(true);
    ui.setTrackScale(1);
    ui.setPixelsPerSecond(24);
    transport.calls.clear();
    transport.time = 2;  // inside the clip
    posted.clear();
    timeline->keys.clear();
    if (c.selectClip) ui.select({clip.id}, clip.id);
    focus(timeline);
    QTest::keyClick(timeline, c.key, c.mods);
    EXPECT_EQ(timeline->keys, c.reached);
    c.check(*this);
  }
}

TEST_F(KeyboardMonitorTest, TypingInATextFieldIsNeverTaken) {
  loadClip();
  struct Case {
    const char* name;
    QWidget* target;
    const char* before;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* after;
    QStringList calls;
  };
  const Case cases[] = {
      {"V types a v in a field", field, "", Qt::Key_V, Qt::NoModifier, "v", {}},
      {"space types a space in a field", field, "ab", Qt::Key_Space, Qt::NoModifier, "ab ", {}},
      {"backspace edits the field, not the timeline",
       field,
       "ab",
       Qt::Key_Backspace,
       Qt::NoModifier,
       "a",
       {}},
      {"escape stays with the field", field, "ab", Qt::Key_Escape, Qt::NoModifier, "ab", {}},
      {"Alt+I is left to the field (it types the letter)",
       field,
       "ab",
       Qt::Key_I,
       Qt::AltModifier,
       "abi",
       {}},
      {"space in the empty composer plays",
       composer,
       "",
       Qt::Key_Space,
       Qt::NoModifier,
       "",
       {"togglePlayback"}},
      {"space in a composer of blanks plays",
       composer,
       "  \n",
       Qt::Key_Space,
       Qt::NoModifier,
       "  \n",
       {"togglePlayback"}},
      {"V in the empty composer types", composer, "", Qt::Key_V, Qt::NoModifier, "v", {}},
      {"space in a composer with text types",
       composer,
       "hi",
       Qt::Key_Space,
       Qt::NoModifier,
       "hi ",
       {}},
      {"Shift+space in the empty composer types",
       composer,
       "",
       Qt::Key_Space,
       Qt::ShiftModifier,
       " ",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.select({clip.id}, clip.id);
    ui.setTool(EditorUIState::Tool::razor);
    transport.calls.clear();
    const qint64 revision = store.revision();
    if (auto* line = qobject_cast<QLineEdit*>(c.target)) line->setText(c.before);
    if (auto* text = qobject_cast<QTextEdit*>(c.target)) {
      text->setPlainText(c.before);
      text->moveCursor(QTextCursor::End);
    }
    focus(c.target);
    QTest::keyClick(c.target, c.key, c.mods);
    const QString typed =
        qobject_cast<QLineEdit*>(c.target) ? field->text() : composer->toPlainText();
    EXPECT_EQ(typed, QString::fromUtf8(c.after));
    EXPECT_EQ(transport.calls, c.calls);
    EXPECT_EQ(store.revision(), revision);
    EXPECT_EQ(ui.selectedIDs(), QSet<QUuid>{clip.id});
    EXPECT_EQ(ui.tool(), EditorUIState::Tool::razor);
  }
}

// Text selected in a label (a chat card's) is copied by Ctrl+C, not the
// selected clips; a label without a selection leaves Ctrl+C to the editor.
TEST_F(KeyboardMonitorTest, ALabelsSelectedTextKeepsCopy) {
  loadClip();
  auto* label = new QLabel(QStringLiteral("Set it in /tmp/qor/defaults.conf"));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  window.layout()->addWidget(label);
  QTest::qWait(20);
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "with a selection" : "without one");
    ui.select({clip.id}, clip.id);
    ui.setClipboard({});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    focus(label);
    if (selected) label->setSelection(10, 22);
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected ? "/tmp/qor/defaults.conf" : "before");
    EXPECT_EQ(ui.clipboard().isEmpty(), selected);
  }
}

// Text selected with the mouse in a chat transcript bubble (a list that
// draws its own text, no label) is copied by Ctrl+C while clips are
// selected, and the clips are not; once a press off the text ends the
// selection, and once the selected entry leaves the transcript, Ctrl+C
// copies the clips again.
TEST_F(KeyboardMonitorTest, TheTranscriptsSelectedTextKeepsCopy) {
  ConversationStore::testing::useFolder(root.filePath(QStringLiteral("chats")));
  PlaybackController playback;
  Exporter exporter;
  TakeStores takes;
  auto session = std::make_unique<AgentSession>(store, playback, exporter);
  const QString reply = QStringLiteral("The intro is cut to three seconds now.");
  session->setEntries(
      {AgentChatEntry::user("tighten the intro"), AgentChatEntry::assistant(reply)});
  auto* transcript = new ChatTranscript(*session, takes);
  window.layout()->addWidget(transcript);
  window.resize(400, 600);
  QListView* list = transcript->list();
  const QModelIndex row = transcript->model()->index(1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return list->visualRect(row).height() > 40; }));
  // The viewport point at `fraction` along the first line of the reply.
  const auto textPoint = [&](double fraction) {
    const QRect rect = list->visualRect(row);
    const ChatBubbleLayout& l = transcript->delegate()->layout(row.row(), rect.width());
    const QPointF at(l.textRect.left() + 1 + fraction * (l.textRect.width() - 2),
                     l.textRect.top() + 8);
    return rect.topLeft() + at.toPoint() + QPoint(0, int(ChatBubbleDelegate::kRowGap / 2));
  };
  const auto copyWithClipsSelected = [&] {
    ui.select({clip.id}, clip.id);
    ui.setClipboard({});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
  };
  loadClip();

  QWidget* viewport = list->viewport();
  const auto dragAcrossTheReply = [&] {
    QTest::mousePress(viewport, Qt::LeftButton, {}, textPoint(0));
    QTest::mouseMove(viewport, textPoint(0.3));
    QTest::mouseMove(viewport, textPoint(0.6));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, textPoint(0.6));
  };
  dragAcrossTheReply();
  const QString selected = transcript->delegate()->selectedText();
  ASSERT_FALSE(selected.isEmpty());
  ASSERT_TRUE(reply.startsWith(selected)) << selected.toStdString();
  ASSERT_TRUE(list->hasFocus());
  copyWithClipsSelected();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), selected.toStdString());
  EXPECT_TRUE(ui.clipboard().isEmpty());
  // Ctrl+A takes the reply's whole text, not every clip.
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  copyWithClipsSelected();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), reply.toStdString());
  EXPECT_TRUE(ui.clipboard().isEmpty());

  const QRect lastRow = list->visualRect(row);
  QTest::mouseClick(viewport, Qt::LeftButton, {},
                    QPoint(lastRow.right() - 2, lastRow.bottom() - 2));
  ASSERT_TRUE(transcript->delegate()->selectedText().isEmpty());
  copyWithClipsSelected();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
  EXPECT_FALSE(ui.clipboard().isEmpty());

  dragAcrossTheReply();
  ASSERT_EQ(transcript->delegate()->selectedText(), selected);
  session->setEntries({AgentChatEntry::user("tighten the intro")});
  copyWithClipsSelected();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
  EXPECT_FALSE(ui.clipboard().isEmpty());

  delete transcript;
  session.reset();
  ConversationStore::flush();
  ConversationStore::testing::useFolder({});
}

TEST_F(KeyboardMonitorTest, EmptyComposerIsRecognisedByItsIdentifier) {
  QWidget named;
  named.setAccessibleName(KeyboardMonitor::kComposerIdentifier);
  auto* inside = new QTextEdit(&named);
  QTextEdit stray;
  QLineEdit line;
  line.setObjectName(KeyboardMonitor::kComposerIdentifier);
  EXPECT_TRUE(KeyboardMonitor::isEmptyComposer(composer));
  EXPECT_TRUE(KeyboardMonitor::isEmptyComposer(inside));
  EXPECT_FALSE(KeyboardMonitor::isEmptyComposer(&stray));  // no identifier
  EXPECT_FALSE(KeyboardMonitor::isEmptyComposer(&line));   // not a text view
  inside->setPlainText(" x ");
  EXPECT_FALSE(KeyboardMonitor::isEmptyComposer(inside));
}

TEST_F(KeyboardMonitorTest, DictationKeyPostsDownHoldAndUp) {
  monitor.setDictationAvailable(true);
  composer->clear();
  focus(composer);
  const auto ctrl = Qt::ControlModifier;
  QTest::keyPress(composer, Qt::Key_K, ctrl);
  EXPECT_EQ(posted, QStringList{"down"});
  // A held key: X11 repeats it as release and press pairs marked auto-repeat.
  for (int i = 0; i < 2; ++i) {
    QTest::simulateEvent(composer, false, Qt::Key_K, ctrl, QStringLiteral("k"), true);
    QTest::simulateEvent(composer, true, Qt::Key_K, ctrl, QStringLiteral("k"), true);
  }
  EXPECT_EQ(posted, (QStringList{"down", "hold", "hold"}));
  QTest::keyRelease(composer, Qt::Key_K, Qt::NoModifier);  // Ctrl let go first
  EXPECT_EQ(posted, (QStringList{"down", "hold", "hold", "up"}));
  EXPECT_TRUE(composer->toPlainText().isEmpty());
  EXPECT_TRUE(transport.calls.isEmpty());

  struct Case {
    const char* name;
    Qt::KeyboardModifiers mods;
    QStringList expected;
  };
  const Case cases[] = {
      {"Alt and Ctrl", Qt::AltModifier | Qt::ControlModifier, {"down", "up"}},
      {"Meta and Ctrl", Qt::MetaModifier | Qt::ControlModifier, {"down", "up"}},
      {"plain K stops and still reports the release", Qt::NoModifier, {"up"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    posted.clear();
    focus(timeline);
    QTest::keyClick(timeline, Qt::Key_K, c.mods);
    EXPECT_EQ(posted, c.expected);
  }
}

// Where Ctrl+K dictates, the presets that cut with it still cut at the
// playhead from the keyboard, with Ctrl+B.
TEST_F(KeyboardMonitorTest, CtrlBCutsAtThePlayheadWhileCtrlKDictates) {
  monitor.setDictationAvailable(true);
  transport.time = 2;  // inside the clip
  for (ShortcutPreset preset : {ShortcutPreset::qor, ShortcutPreset::premiere}) {
    SCOPED_TRACE(int(preset));
    keyBindings.setPreset(preset);
    loadClip();
    posted.clear();
    focus(timeline);
    QTest::keyClick(timeline, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(posted, (QStringList{"down", "up"}));
    EXPECT_EQ(store.state().clips.size(), 1);
    QTest::keyClick(timeline, Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(store.state().clips.size(), 2);
    EXPECT_EQ(store.state().clips.at(1).timelineStart, 2);
  }
}

TEST_F(KeyboardMonitorTest, GuardedWindowsKeepEveryKey) {
  monitor.setDictationAvailable(true);
  loadClip();
  {
    SCOPED_TRACE("first-run introduction presenting");
    ui.setIsOnboardingActive(true);
    focus(timeline);
    timeline->keys.clear();
    QTest::keyClick(timeline, Qt::Key_S);
    QTest::keyClick(timeline, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(timeline->keys, (QList<int>{Qt::Key_S, Qt::Key_K}));
    EXPECT_TRUE(ui.snapEnabled());
    EXPECT_EQ(posted, QStringList{"up"});  // the release is always reported; no "down"
    ui.setIsOnboardingActive(false);
  }
  {
    SCOPED_TRACE("a modal dialog over the window");
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    auto* inside = new KeyRecorder;
    (new QVBoxLayout(&sheet))->addWidget(inside);
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    focus(inside);
    QTest::keyClick(inside, Qt::Key_S);
    QTest::keyClick(inside, Qt::Key_Space);
    EXPECT_EQ(inside->keys, (QList<int>{Qt::Key_S, Qt::Key_Space}));
    EXPECT_TRUE(ui.snapEnabled());
    EXPECT_TRUE(transport.calls.isEmpty());
  }
  {
    SCOPED_TRACE("a tool window");
    QWidget panel(&window, Qt::Tool);
    auto* inside = new KeyRecorder;
    (new QVBoxLayout(&panel))->addWidget(inside);
    panel.show();
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    focus(inside);
    QTest::keyClick(inside, Qt::Key_S);
    EXPECT_EQ(inside->keys, QList<int>{Qt::Key_S});
    EXPECT_TRUE(ui.snapEnabled());
  }
}

TEST_F(KeyboardMonitorTest, UsedKeysBeatMenuShortcutsAndDeclinedOnesReachThem) {
  int triggered = 0;
  auto* selectAll = new QAction(&window);
  selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  window.addAction(selectAll);
  QObject::connect(selectAll, &QAction::triggered, [&] { ++triggered; });
  focus(timeline);

  QTest::keyClick(timeline, Qt::Key_A, Qt::ControlModifier);  // empty project: declined
  EXPECT_EQ(triggered, 1);
  EXPECT_TRUE(ui.selectedIDs().isEmpty());

  loadClip();
  QTest::keyClick(timeline, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(triggered, 1);
  EXPECT_EQ(ui.selectedIDs(), QSet<QUuid>{clip.id});
  EXPECT_TRUE(timeline->keys.isEmpty());
}

TEST_F(KeyboardMonitorTest, TheMonitorInstallsOnceAndFollowsThePreset) {
  monitor.install({store, transport, ui, agent});
  focus(timeline);
  QTest::keyClick(timeline, Qt::Key_S);
  EXPECT_FALSE(ui.snapEnabled());  // toggled once, not twice

  keyBindings.setPreset(ShortcutPreset::finalCut);
  QTest::keyClick(timeline, Qt::Key_S);
  EXPECT_FALSE(ui.snapEnabled());  // S is not bound in this map
  EXPECT_EQ(timeline->keys, QList<int>{Qt::Key_S});
  QTest::keyClick(timeline, Qt::Key_N);
  EXPECT_TRUE(ui.snapEnabled());
}

TEST_F(KeyboardMonitorTest, KeysFromTheWindowSystemTakeTheSamePaths) {
  monitor.setDictationAvailable(true);
  // Through the platform's window, as real key presses arrive: the shortcut
  // check first, then the window, then the focused widget.
  QWindow* handle = window.windowHandle();
  ASSERT_TRUE(handle);
  focus(timeline);
  QTest::keyClick(handle, Qt::Key_S);
  EXPECT_FALSE(ui.snapEnabled());  // once
  QTest::keyClick(handle, Qt::Key_G);
  EXPECT_EQ(timeline->keys, QList<int>{Qt::Key_G});

  field->clear();
  focus(field);
  QTest::keyClick(handle, Qt::Key_S);
  EXPECT_EQ(field->text(), "s");
  EXPECT_FALSE(ui.snapEnabled());

  QTest::keyClick(handle, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(posted, (QStringList{"down", "up"}));
  EXPECT_EQ(field->text(), "s");
}

// ---- Wheel -------------------------------------------------------------------

void sendWheel(QWidget* target, QPoint pixels, QPoint angle, Qt::KeyboardModifiers mods) {
  const QPointF at(10, 10);
  QWheelEvent event(at, target->mapToGlobal(at), pixels, angle, Qt::NoButton, mods,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

TEST_F(KeyboardMonitorTest, WheelScrollsAndZoomsOnlyOverTheTimeline) {
  struct Case {
    const char* name;
    bool overTimeline;
    QPoint pixels, angle;
    Qt::KeyboardModifiers mods;
    qreal hScroll, vScroll, pps, trackScale;
  };
  const auto none = Qt::NoModifier;
  const auto alt = Qt::AltModifier;
  const Case cases[] = {
      {"not over the timeline: nothing", false, {}, {0, -120}, none, 500, 100, 24, 1},
      {"a mouse wheel line scrolls 8 points", true, {}, {0, -120}, none, 500, 108, 24, 1},
      {"a wheel turned up scrolls back", true, {}, {0, 240}, none, 500, 84, 24, 1},
      {"a trackpad scrolls by its own delta", true, {-3, -5}, {-36, -60}, none, 503, 105, 24, 1},
      {"Shift turns a vertical wheel sideways",
       true,
       {},
       {0, -120},
       Qt::ShiftModifier,
       508,
       100,
       24,
       1},
      {"Alt and up zooms in one step", true, {}, {0, 360}, alt, 500, 100, 24 * 1.08, 1},
      {"Alt and down zooms out", true, {}, {0, -120}, alt, 500, 100, 24 / 1.08, 1},
      {"Alt with the wheel turned sideways by the platform",
       true,
       {},
       {120, 0},
       alt,
       500,
       100,
       24 * 1.08,
       1},
      {"Alt+Shift and up raises the lanes",
       true,
       {},
       {0, 120},
       alt | Qt::ShiftModifier,
       500,
       100,
       24,
       1.05},
      {"Alt+Shift and down lowers them",
       true,
       {},
       {0, -120},
       alt | Qt::ShiftModifier,
       500,
       100,
       24,
       1 / 1.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.isPointerOverTimeline = c.overTimeline;
    ui.setPixelsPerSecond(24);
    ui.setTrackScale(1);
    TimelineViewport& vp = ui.viewport();
    vp.viewportSize = QSizeF(400, 100);
    vp.contentSize = QSizeF(100000, 1000);
    vp.pointerX = 0;  // zoom about the viewport's left edge
    vp.setHScroll(500);
    vp.setVScroll(100);
    sendWheel(timeline, c.pixels, c.angle, c.mods);
    const qreal zoomed = 500 * c.pps / 24;  // the time at x 0 stays put
    EXPECT_NEAR(vp.hScroll(), c.pps == 24 ? c.hScroll : zoomed, 1e-6);
    EXPECT_NEAR(vp.vScroll(), c.vScroll, 1e-9);
    EXPECT_NEAR(ui.pixelsPerSecond(), c.pps, 1e-9);
    EXPECT_NEAR(ui.trackScale(), c.trackScale, 1e-12);
  }
}

TEST_F(KeyboardMonitorTest, LaneHeightByWheelStopsAtItsLimits) {
  ui.isPointerOverTimeline = true;
  const auto altShift = Qt::AltModifier | Qt::ShiftModifier;
  for (int i = 0; i < 30; ++i) sendWheel(timeline, {}, {0, -120}, altShift);
  EXPECT_EQ(ui.trackScale(), EditorUIState::kMinTrackScale);
  sendWheel(timeline, {}, {0, 0}, altShift);  // a delta of 0 counts as down
  EXPECT_EQ(ui.trackScale(), EditorUIState::kMinTrackScale);
  for (int i = 0; i < 40; ++i) sendWheel(timeline, {}, {0, 120}, altShift);
  EXPECT_EQ(ui.trackScale(), EditorUIState::kMaxTrackScale);
}

}  // namespace
