// The chat's animations on a clock the test advances: each change is read
// at its start, half way and at its end, and the end is the instant look.

#include "ChatFixture.h"
#include "DictationFixture.h"

#include "UI/Chat/ChatActionPills.h"
#include "UI/Chat/ChatButtons.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/ChatHeader.h"
#include "UI/Chat/ChatOpening.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/DictationTakeover.h"
#include "UI/Chat/LeavingPicture.h"
#include "UI/Chat/MicButton.h"
#include "UI/Chat/PlatformSignInCard.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Chat/WaveTrail.h"

#include "Design/Motion.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Links/PlatformSignIn.h"
#include "Engine/Project/ProjectStore.h"
#include "support/AnimationClock.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {

double easeOutAt(double x) { return MotionCurve::easeOut().at(x, 1); }
double easeInAt(double x) { return MotionCurve::easeIn().at(x, 1); }

struct ColumnMotion : ChatFixture {
  std::unique_ptr<SuggestionEngine> ideas;
  std::unique_ptr<ChatColumn> column;

  void SetUp() override {
    ChatFixture::SetUp();
    ideas = std::make_unique<SuggestionEngine>(store, hub);
    column = std::make_unique<ChatColumn>(ChatColumn::Services{
        *session, *ui, store, hub, *ideas, stores, [] { return true; }, nullptr});
    column->resize(340, 760);
    column->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(column.get()));
  }
  void TearDown() override {
    column.reset();
    ideas.reset();
    ChatFixture::TearDown();
  }
  double leavingOpacity() const {
    const QList<QWidget*> pieces = column->leavingPieces();
    if (pieces.isEmpty()) return 0;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(pieces.first()->graphicsEffect());
    return effect ? effect->opacity() : 1;
  }
};

// Empty to conversation and back: the composer rides the spring from where
// it was to where the instant layout puts it; the opening and the starters
// fade out in 0.12 s and back in after their delays.
TEST_F(ColumnMotion, SwitchMovesOnTheSpringAndFadesTheEmptyPieces) {
  const MotionCurve spring = MotionCurve::spring(0.52, 0.86);
  const int settleMs = int(std::ceil(spring.settleSeconds() * 1000));
  for (const bool toConversation : {true, false}) {
    SCOPED_TRACE(toConversation ? "to the conversation" : "back to the empty chat");
    const auto enter = [&](bool conversation) {
      if (conversation) {
        session->appendEntry(AgentChatEntry::assistant("hello"));
      } else {
        session->clear();
      }
    };
    // Where the instant switch puts the composer, there and back (once
    // before, so that wrapped labels have settled their heights).
    enter(toConversation);
    enter(!toConversation);
    const int from = column->composer()->y();
    enter(toConversation);
    const int to = column->composer()->y();
    enter(!toConversation);
    ASSERT_EQ(column->composer()->y(), from);
    ASSERT_NE(from, to);

    AnimationClock clock;
    enter(toConversation);
    clock.advance(0);
    EXPECT_EQ(column->composer()->y(), from);
    if (toConversation) {
      ASSERT_EQ(column->leavingPieces().size(), 2);  // the opening and the starters
      EXPECT_EQ(leavingOpacity(), 1);
    } else {
      EXPECT_EQ(column->openingOpacity(), 0);
      EXPECT_EQ(column->startersOpacity(), 0);
    }

    clock.advance(60);
    if (toConversation) EXPECT_NEAR(leavingOpacity(), 1 - easeInAt(0.5), 0.02);
    clock.advanceTo(100);
    if (!toConversation) EXPECT_EQ(column->openingOpacity(), 0);  // its delay
    clock.advanceTo(260);  // half the spring's response (the composer's own
    // padding is still easing, so its place is a few pixels from the end's)
    EXPECT_NEAR(column->composer()->y(), Motion::mix(from, to, spring.at(0.26, 0)), 4.0);
    if (toConversation) {
      clock.advance(0);  // the faded pictures are gone
      EXPECT_TRUE(column->leavingPieces().isEmpty());
    } else {
      clock.advanceTo(275);  // half of the opening's 0.35 s after its 0.10 s
      EXPECT_NEAR(column->openingOpacity(), easeOutAt(0.5), 0.02);
      clock.advanceTo(350);  // half of the starters' 0.40 s after 0.15 s
      EXPECT_NEAR(column->startersOpacity(), easeOutAt(0.5), 0.02);
    }
    clock.advanceTo(520);
    // (A wrapped label may lay out a few pixels apart from one pass to the
    // next, as it does without motion.)
    EXPECT_NEAR(column->composer()->y(), to, std::abs(to - from) * 0.01 + 6);
    clock.advanceTo(std::max(settleMs, 550) + 10);
    // The end is where the layout itself puts every piece.
    const QRect end = column->composer()->geometry();
    column->layout()->invalidate();
    column->layout()->activate();
    EXPECT_EQ(column->composer()->geometry(), end);
    EXPECT_NEAR(end.y(), to, 6);
    EXPECT_EQ(column->openingOpacity(), 1);
    EXPECT_EQ(column->startersOpacity(), 1);
    EXPECT_FALSE(column->layoutMotion().isRunning());
  }
}

TEST_F(ColumnMotion, LogoHoverEasesOutOverATenthOfASecond) {
  // Wherever an earlier test left the pointer, it starts off the logo.
  QTest::mouseMove(column->header(), QPoint(column->header()->width() / 2, 4));
  AnimationClock clock;
  ChatLogoButton* logo = column->header()->logo();
  EXPECT_EQ(logo->markOpacity(), 1);
  QTest::mouseMove(logo, logo->rect().center());
  clock.advance(0);
  EXPECT_EQ(logo->markOpacity(), 1);
  clock.advance(60);
  EXPECT_NEAR(logo->markOpacity(), Motion::mix(1.0, 0.7, easeOutAt(0.5)), 0.005);
  clock.advance(60);
  EXPECT_EQ(logo->markOpacity(), 0.7);
  QTest::mouseMove(column->header(), QPoint(column->header()->width() / 2, 4));
  clock.advance(0);
  clock.advance(60);
  EXPECT_NEAR(logo->markOpacity(), Motion::mix(0.7, 1.0, easeOutAt(0.5)), 0.005);
  clock.advance(60);
  EXPECT_EQ(logo->markOpacity(), 1);
}

struct BubbleSelection : ChatFixture {
  std::unique_ptr<QWidget> window;
  ChatTranscript* view = nullptr;
  AgentChatEntry reply = AgentChatEntry::assistant("The intro is cut to three seconds now.");
  int copyShortcuts = 0;

  void SetUp() override {
    ChatFixture::SetUp();
    reply.toolChips = {"Cut", "Trim"};
    session->setEntries({AgentChatEntry::user("tighten the intro please"), reply});
    // A window whose own Copy shortcut would take Ctrl+C from the transcript.
    window = std::make_unique<QWidget>();
    auto* copy = new QAction(window.get());
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    window->addAction(copy);
    QObject::connect(copy, &QAction::triggered, [this] { ++copyShortcuts; });
    auto* column = new QVBoxLayout(window.get());
    view = new ChatTranscript(*session, stores, window.get());
    column->addWidget(view);
    window->resize(360, 500);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    QTest::qWait(20);
  }
  void TearDown() override {
    window.reset();
    ChatFixture::TearDown();
  }
  // The point of the viewport over character `at` of row `row`'s text.
  QPoint textPoint(int row, double fraction) const {
    const QRect rect = view->list()->visualRect(view->model()->index(row));
    const ChatBubbleLayout& l = view->delegate()->layout(row, rect.width());
    const QPointF line(l.textRect.left() + 1 + fraction * (l.textRect.width() - 2),
                       l.textRect.top() + 8);
    return rect.topLeft() + line.toPoint() + QPoint(0, int(ChatBubbleDelegate::kRowGap / 2));
  }
};

// A drag selects, Ctrl+C copies (before the window's own Copy), Ctrl+A takes
// the whole text and Shift+Left takes one character back, for the user's
// bubble and for the reply.
TEST_F(BubbleSelection, DragSelectsAndTheKeyboardCopiesToTheClipboard) {
  const struct {
    const char* name;
    int row;
    QString text;
  } cases[] = {
      {"the user's bubble", 0, "tighten the intro please"},
      {"the reply", 1, "The intro is cut to three seconds now."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* viewport = view->list()->viewport();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mousePress(viewport, Qt::LeftButton, {}, textPoint(c.row, 0));
    QTest::mouseMove(viewport, textPoint(c.row, 0.3));
    QTest::mouseMove(viewport, textPoint(c.row, 0.6));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, textPoint(c.row, 0.6));
    const QString selected = view->delegate()->selectedText();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_TRUE(c.text.startsWith(selected)) << selected.toStdString();
    EXPECT_LT(selected.size(), c.text.size());

    QTest::keyClick(view->list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
    EXPECT_EQ(copyShortcuts, 0);

    QTest::keyClick(view->list(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view->delegate()->selectedText(), selected.chopped(1));
    QTest::keyClick(view->list(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view->list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
  }
  // A press off the text clears the selection; Ctrl+C is the window's again.
  const QRect lastRow = view->list()->visualRect(view->model()->index(1));
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
                    QPoint(lastRow.right() - 2, lastRow.bottom() - 2));
  EXPECT_TRUE(view->delegate()->selectedText().isEmpty());
  QTest::keyClick(view->list(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copyShortcuts, 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "The intro is cut to three seconds now.");
}

// Opening and closing a step trail turn its chevron, fade its list and ease
// its row's height, all in one ease-in-out of 0.16 s: half way the list is
// drawn at half its opacity and the row is half way between its heights.
TEST_F(BubbleSelection, StepTrailTurnsFadesAndEasesItsRowOverASixthOfASecond) {
  AnimationClock clock;
  const int row = 1;
  const QModelIndex index = view->model()->index(row);
  const auto rowHeight = [&] { return view->list()->visualRect(index).height(); };
  const QRect rect = view->list()->visualRect(index);
  const QPoint header =
      rect.topLeft() +
      view->delegate()->layout(row, rect.width()).trailHeaderRect.center().toPoint() +
      QPoint(0, int(ChatBubbleDelegate::kRowGap / 2));
  const int closed = rowHeight();
  // Open once to learn the open height and where the list is drawn.
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, header);
  clock.advance(0);
  clock.advance(200);
  const QRectF steps = view->delegate()->layout(row, rect.width()).stepsRect;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return rowHeight() > closed; }));
  const int open = rowHeight();
  EXPECT_GE(open - closed, int(steps.height()));
  const QRect listArea = steps.translated(rect.left(), rect.top() + ChatBubbleDelegate::kRowGap / 2)
                             .toAlignedRect()
                             .adjusted(0, 0, 0, -2);
  // How much of the list's text is drawn: pixels brighter than the back.
  const auto ink = [&] {
    const QImage picture = view->list()->viewport()->grab(listArea).toImage();
    int bright = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        bright = std::max(bright, qGray(picture.pixel(x, y)));
    return bright;
  };
  const int openInk = ink();
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, header);
  clock.advance(0);
  clock.advance(200);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return rowHeight() == closed; }));
  const int noInk = ink();
  ASSERT_GT(openInk, noInk + 20);

  for (const bool opening : {true, false}) {
    SCOPED_TRACE(opening ? "opening" : "closing");
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, header);
    EXPECT_EQ(view->delegate()->isExpanded(reply.id), opening);  // the state itself is at once
    clock.advance(0);
    EXPECT_EQ(view->delegate()->trailOpening(reply.id), opening ? 0 : 1);
    clock.advance(80);
    EXPECT_NEAR(view->delegate()->trailOpening(reply.id), 0.5, 0.01);
    const int half = (open + closed) / 2;
    EXPECT_TRUE(TestSupport::waitUntil([&] { return std::abs(rowHeight() - half) <= 1; }))
        << rowHeight() << " between " << closed << " and " << open;
    const int halfInk = ink();
    EXPECT_GT(halfInk, noInk + 5) << "the list is drawn half way";
    EXPECT_LT(halfInk, openInk - 5) << "at part of its opacity";
    clock.advance(80);
    EXPECT_EQ(view->delegate()->trailOpening(reply.id), opening ? 1 : 0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return rowHeight() == (opening ? open : closed); }));
  }
}

double easeInOutAt(double x) { return MotionCurve::easeInOut().at(x, 1); }

// The pill bar: a new row fades and slides up from the bar's bottom edge in
// 0.22 s; each pill's hover look eases over 0.13 s and its press to 0.96 in
// 0.1 s.
TEST_F(ChatFixture, PillBarHoverAndPressEaseOverTheirDurations) {
  AnimationClock clock;
  SuggestionEngine ideas(store, hub);
  ChatActionPills bar(*session, *ui, ideas);
  bar.resize(360, 80);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  session->setQuickReplies({"Yes", "No"});
  ASSERT_TRUE(bar.row());
  clock.advance(0);
  EXPECT_EQ(bar.rowArrival(), 0);
  clock.advance(110);
  EXPECT_NEAR(bar.rowArrival(), easeOutAt(0.5), 0.02);
  const int restTop = bar.layout()->contentsRect().top();
  EXPECT_GT(bar.row()->y(), restTop);
  // The second pill's entrance starts 0.06 s in and lasts 0.3 s.
  ActionPill* second = bar.row()->pills()[1];
  EXPECT_NEAR(second->appearance(), easeOutAt((110 - 60) / 300.0), 0.02);
  clock.advance(110);
  EXPECT_EQ(bar.rowArrival(), 1);
  EXPECT_EQ(bar.row()->y(), restTop);
  clock.advanceTo(400);
  EXPECT_EQ(second->appearance(), 1);

  ActionPill* pill = bar.row()->pills()[0];
  const QPoint centre = pill->rect().center();
  // Wherever an earlier test left the pointer, it starts off the pills.
  QTest::mouseMove(&bar, QPoint(bar.width() - 2, bar.height() - 2));
  clock.advance(0);
  clock.advance(200);
  ASSERT_EQ(pill->hoverLook(), 0);
  QTest::mouseMove(pill, centre);
  ASSERT_TRUE(pill->isHovered());
  clock.advance(0);
  EXPECT_EQ(pill->hoverLook(), 0);
  clock.advance(65);
  EXPECT_NEAR(pill->hoverLook(), 0.5, 0.01);
  clock.advance(65);
  EXPECT_EQ(pill->hoverLook(), 1);

  QTest::mousePress(pill, Qt::LeftButton, {}, centre);
  clock.advance(0);
  EXPECT_EQ(pill->pressScale(), 1);
  clock.advance(50);
  EXPECT_NEAR(pill->pressScale(), Motion::mix(1.0, 0.96, easeOutAt(0.5)), 0.002);
  clock.advance(50);
  EXPECT_EQ(pill->pressScale(), 0.96);
  // Let go outside the pill: no tap, and the scale eases back.
  QTest::mouseRelease(pill, Qt::LeftButton, {}, QPoint(-20, -20));
  clock.advance(0);
  clock.advance(100);
  EXPECT_EQ(pill->pressScale(), 1);
  EXPECT_TRUE(session->entries().isEmpty());
}

// The input bar: focus eases its border over 0.18 s, the switch out of the
// empty chat its shadow and bottom padding over 0.35 s; the send button
// eases its hover and its enabled look over 0.14 s.
TEST_F(ChatFixture, ComposerEasesFocusEmptyChatAndSendButton) {
  ui->setIsOnboardingActive(true);  // no first-run focus of its own
  ChatComposer composer(composerServices());
  composer.resize(340, 160);
  composer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&composer));
  QApplication::setActiveWindow(&composer);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&composer));
  QApplication::processEvents();
  composer.field()->clearFocus();
  QTest::mouseMove(&composer, QPoint(2, 2));  // off the send button
  AnimationClock clock;
  const struct {
    const char* name;
    std::function<void()> change;
    std::function<double()> look;
    double from, to;
    int ms;
  } cases[] = {
      {"focus", [&] { composer.field()->setFocus(); }, [&] { return composer.focusLook(); }, 0, 1,
       180},
      {"enabled send", [&] { QTest::keyClicks(composer.field(), "cut"); },
       [&] { return composer.sendButton()->enabledLook(); }, 0, 1, 140},
      {"hovered send",
       [&] { QTest::mouseMove(composer.sendButton(), composer.sendButton()->rect().center()); },
       [&] { return composer.sendButton()->hoverLook(); }, 0, 1, 140},
      {"conversation", [&] { session->appendEntry(AgentChatEntry::assistant("hi")); },
       [&] { return composer.emptyLook(); }, 1, 0, 350},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.look(), c.from);
    c.change();
    clock.advance(0);
    EXPECT_EQ(c.look(), c.from);
    clock.advance(c.ms / 2);
    EXPECT_NEAR(c.look(), Motion::mix(c.from, c.to, easeInOutAt(0.5)), 0.02);
    clock.advance(c.ms - c.ms / 2);
    EXPECT_EQ(c.look(), c.to);
  }
  // The end is the conversation's instant look: 14 px under the bar.
  EXPECT_EQ(composer.layout()->contentsMargins().bottom(), 14);
  EXPECT_EQ(composer.sendButton()->discScale(), 1.07);

  // The link pill and the reference chip fade in over 0.16 s, ease-out.
  const struct {
    const char* name;
    QWidget* piece;
    std::function<void()> attach;
  } pieces[] = {
      {"link pill", composer.linkPill(),
       [&] { composer.setAttachedLink(QUrl("https://youtu.be/abc")); }},
      {"reference chip", composer.referenceChip(),
       [&] { composer.setAttachedReference(QUrl::fromLocalFile("/tmp/shot.mov")); }},
  };
  for (const auto& p : pieces) {
    SCOPED_TRACE(p.name);
    p.attach();
    EXPECT_TRUE(p.piece->isVisibleTo(&composer));
    clock.advance(0);
    EXPECT_EQ(ChatComposer::pieceOpacity(p.piece), 0);
    clock.advance(80);
    EXPECT_NEAR(ChatComposer::pieceOpacity(p.piece), easeOutAt(0.5), 0.02);
    clock.advance(80);
    EXPECT_EQ(ChatComposer::pieceOpacity(p.piece), 1);
  }
}

// What goes from the composer leaves a picture where it was, fading out
// and moving down by its own height: the link pill and the reference chip
// in an ease-out of 0.16 s, the selection chip in an ease-in-out of 0.16 s;
// the takeover when listening ends and the old status line fade without
// moving in 0.18 s, and a new selection label fades in over 0.16 s.
// The piece itself is gone at once, as without motion, and so is the
// picture at the end.
TEST_F(ChatFixture, ComposerPiecesLeaveWithAFadeAndAMoveDown) {
  ProjectState project;
  for (const char* name : {"Interview", "B-roll"}) {
    VideoClip c;
    c.name = name;
    project.clips.append(c);
  }
  store.load(project);
  const QUuid first = project.clips[0].id;
  const QUuid second = project.clips[1].id;
  ui->setIsOnboardingActive(true);
  QTemporaryDir chunks;
  ChatComposer composer(composerServices());
  Dictation::useSynthetic(composer.dictation(), chunks.path());
  composer.resize(380, 220);
  composer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&composer));
  AnimationClock clock;
  composer.setAttachedLink(QUrl("https://youtu.be/abc"));
  composer.setAttachedReference(QUrl::fromLocalFile("/tmp/shot.mov"));
  ui->select({first}, first);
  ASSERT_TRUE(Dictation::startListening(composer.dictation()));
  clock.advance(0);
  clock.advance(400);  // everything has come in
  ASSERT_TRUE(LeavingPicture::on(composer).isEmpty());

  auto* selectionLabel = composer.selectionChip()->findChild<QLabel*>();
  // What comes in at the same time fades in with the same timing.
  const struct {
    const char* name;
    QWidget* piece;
    std::function<void()> change;
    MotionCurve curve;
    int ms;
    QWidget* arriving;
    bool moves = true;  // the takeover and the status line only fade
  } cases[] = {
      {"link pill", composer.linkPill(), [&] { composer.setAttachedLink(std::nullopt); },
       MotionCurve::easeOut(), 160, nullptr},
      {"reference chip", composer.referenceChip(),
       [&] { composer.setAttachedReference(std::nullopt); }, MotionCurve::easeOut(), 160, nullptr},
      {"selection label", nullptr, [&] { ui->select({second}, second); }, MotionCurve::easeInOut(),
       160, selectionLabel},
      {"selection chip", composer.selectionChip(), [&] { ui->deselectAll(); },
       MotionCurve::easeInOut(), 160, nullptr},
      {"takeover", composer.takeover(),
       [&] {
         composer.dictation().stop();
         ASSERT_TRUE(TestSupport::waitUntil([&] { return !composer.dictation().isListening(); }));
       },
       MotionCurve::easeInOut(), 180, composer.field(), false},
      {"status line", composer.statusLine(),
       [&] { ASSERT_TRUE(Dictation::startListening(composer.dictation())); },
       MotionCurve::easeInOut(), 180, composer.statusLine(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect was =
        c.piece ? QRect(c.piece->mapTo(&composer, QPoint(0, 0)), c.piece->size()) : QRect();
    c.change();
    if (c.piece && c.piece != composer.statusLine())
      EXPECT_FALSE(c.piece->isVisibleTo(&composer)) << "gone at once";
    // (Its picture is where the piece is drawn when it goes: the status
    // line may have moved with the swap before its text changes.)
    QPointer<QWidget> picture;
    for (QWidget* w : LeavingPicture::on(composer))
      if (w->size() == was.size() && w->x() == was.x()) picture = w;
    EXPECT_EQ(bool(picture), c.piece != nullptr);
    clock.advance(0);
    if (picture) {
      EXPECT_EQ(LeavingPicture::opacity(*picture), 1);
      EXPECT_EQ(LeavingPicture::dropped(*picture), 0);
    }
    if (c.arriving) EXPECT_EQ(ChatComposer::pieceOpacity(c.arriving), 0);
    clock.advance(c.ms / 2);
    const double half = c.curve.at(0.5, 1);
    if (picture) {
      EXPECT_NEAR(LeavingPicture::opacity(*picture), 1 - half, 0.02);
      EXPECT_NEAR(LeavingPicture::dropped(*picture), c.moves ? half * was.height() : 0, 1.0);
    }
    if (c.arriving) EXPECT_NEAR(ChatComposer::pieceOpacity(c.arriving), half, 0.02);
    clock.advance(c.ms - c.ms / 2);
    EXPECT_FALSE(picture) << "the picture goes at the end";
    if (c.arriving) EXPECT_EQ(ChatComposer::pieceOpacity(c.arriving), 1);
  }
  // The end is the instant look: only the field and the status line remain.
  EXPECT_TRUE(LeavingPicture::on(composer).isEmpty());
  EXPECT_FALSE(composer.linkPill()->isVisibleTo(&composer));
  EXPECT_FALSE(composer.referenceChip()->isVisibleTo(&composer));
  EXPECT_FALSE(composer.selectionChip()->isVisibleTo(&composer));
  EXPECT_EQ(composer.statusLine()->text(), "listening");
  ASSERT_TRUE(Dictation::stopAndFinish(composer.dictation()));
}

// The pill bar: the row that gives way (to another row, or to none) fades
// and slides down to the bar's bottom edge in the same 0.22 s ease-out the
// new one comes in with; the bar keeps its height until it is gone.
TEST_F(ChatFixture, PillBarLeavingRowFadesAndSlidesDown) {
  AnimationClock clock;
  SuggestionEngine ideas(store, hub);
  ChatActionPills bar(*session, *ui, ideas);
  bar.resize(360, 80);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  const struct {
    const char* name;
    QStringList next;
  } cases[] = {{"to none", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session->setQuickReplies({"Yes", "No"});
    clock.advance(0);
    clock.advance(400);
    const QPointer<ActionPillRow> old = bar.row();
    ASSERT_TRUE(old);
    const int restTop = old->y();
    const int height = bar.height();
    session->setQuickReplies(c.next);
    EXPECT_FALSE(bar.row());
    ASSERT_EQ(bar.leavingRows(), QList<ActionPillRow*>{old.data()});
    clock.advance(0);
    EXPECT_EQ(bar.leavingOpacity(), 1);
    EXPECT_EQ(old->y(), restTop);
    clock.advance(110);
    const double half = easeOutAt(0.5);
    EXPECT_NEAR(bar.leavingOpacity(), 1 - half, 0.02);
    EXPECT_NEAR(old->y(), restTop + half * (bar.height() - restTop), 1.0);
    EXPECT_EQ(bar.height(), height);
    if (bar.row()) EXPECT_NEAR(bar.rowArrival(), half, 0.02);
    clock.advance(110);
    EXPECT_FALSE(old) << "gone at the end";
    EXPECT_TRUE(bar.leavingRows().isEmpty());
    EXPECT_EQ(bar.minimumHeight(), 0);
    if (bar.row()) EXPECT_EQ(bar.rowArrival(), 1);
  }
}

// Pills are identified by their suggestion: a change of the replies keeps
// the row and the pills that stay, with their look; a new pill enters after
// its index's delay, and a removed one fades where it stands.
TEST_F(ChatFixture, PillBarKeepsThePillsThatStay) {
  AnimationClock clock;
  SuggestionEngine ideas(store, hub);
  ChatActionPills bar(*session, *ui, ideas);
  bar.resize(360, 80);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  QTest::mouseMove(&bar, QPoint(bar.width() - 2, bar.height() - 2));
  session->setQuickReplies({"Yes", "No"});
  clock.advance(0);
  clock.advance(400);
  const QPointer<ActionPillRow> row = bar.row();
  ASSERT_TRUE(row);
  const QPointer<ActionPill> yes = row->pills()[0];
  const QPointer<ActionPill> no = row->pills()[1];
  QTest::mouseMove(yes, yes->rect().center());
  // (On a real X screen the pointer's entry arrives from the server.)
  ASSERT_TRUE(TestSupport::waitUntil([&] { return yes->isHovered(); }));
  clock.advance(0);
  clock.advance(200);
  ASSERT_EQ(yes->hoverLook(), 1);
  const QPoint yesAt = yes->pos();

  session->setQuickReplies({"Yes", "No", "Maybe"});
  EXPECT_EQ(bar.row(), row.data()) << "the row stays";
  EXPECT_TRUE(bar.leavingRows().isEmpty());
  ASSERT_EQ(row->pills().size(), 3);
  EXPECT_EQ(row->pills()[0], yes.data());
  EXPECT_EQ(row->pills()[1], no.data());
  ActionPill* maybe = row->pills()[2];
  EXPECT_EQ(maybe->entranceDelayMs(), 120);
  const struct {
    int at;  // ms since the change
    double maybe;
  } moments[] = {{0, 0}, {60, 0}, {120, 0}, {270, easeOutAt(150 / 300.0)}, {420, 1}};
  int now = 0;
  for (const auto& m : moments) {
    SCOPED_TRACE(m.at);
    clock.advance(m.at - now);
    now = m.at;
    EXPECT_EQ(yes->appearance(), 1);
    EXPECT_EQ(no->appearance(), 1);
    EXPECT_TRUE(yes->isHovered());
    EXPECT_EQ(yes->hoverLook(), 1);
    EXPECT_EQ(yes->pos(), yesAt);
    EXPECT_NEAR(maybe->appearance(), m.maybe, 0.02);
  }

  // "Yes" goes: it fades out in place over 0.22 s; the others keep their look.
  session->setQuickReplies({"No", "Maybe"});
  EXPECT_EQ(bar.row(), row.data());
  EXPECT_EQ(row->pills(), (QList<ActionPill*>{no.data(), maybe}));
  EXPECT_EQ(row->leavingPills(), QList<ActionPill*>{yes.data()});
  clock.advance(0);
  clock.advance(110);
  ASSERT_TRUE(yes);
  EXPECT_NEAR(yes->appearance(), 1 - easeOutAt(0.5), 0.02);
  EXPECT_EQ(yes->pos(), yesAt);
  EXPECT_EQ(no->appearance(), 1);
  EXPECT_EQ(maybe->appearance(), 1);
  clock.advance(120);
  EXPECT_FALSE(yes) << "gone at the end";
  EXPECT_EQ(row->pills()[0]->x(), yesAt.x()) << "the first pill now starts the row";
}

// The platform sign-in card rises in and fades in over 0.22 s, ease-out,
// when a request comes, and leaves the same way when it is answered; at
// the end it is hidden as without motion.
TEST_F(ChatFixture, PlatformSignInCardRisesInAndOutOverAFifthOfASecond) {
  using namespace std::chrono_literals;
  QTemporaryDir cookies;
  PlatformSignIn signIn(hub, cookies.path());
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* card = new PlatformSignInCard(signIn, &window);
  column->addWidget(card);
  column->addStretch();
  window.resize(340, 500);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_FALSE(card->isVisible());
  AnimationClock clock;
  const VideoPlatform platform{
      "youtube", "YouTube",
      VideoPlatform::SignIn{QUrl("http://127.0.0.1:9/login"), "127.0.0.1", "SID"}};
  AudioGenFixtures::Running<bool> asked(
      signIn.request(platform, QUrl("https://youtu.be/abcdefghijk"), 240s));
  const struct {
    const char* name;
    std::function<void()> change;
    double from, to;
  } cases[] = {
      {"a request comes", [] {}, 0, 1},
      {"the user declines", [&] { card->notNowButton()->click(); }, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_TRUE(card->isVisible()) << "shown while it moves";
    clock.advance(0);
    EXPECT_EQ(card->shownProgress(), c.from);
    clock.advance(110);
    EXPECT_NEAR(card->shownProgress(), Motion::mix(c.from, c.to, easeOutAt(0.5)), 0.02);
    clock.advance(110);
    EXPECT_EQ(card->shownProgress(), c.to);
  }
  EXPECT_FALSE(card->isVisible());
  ASSERT_TRUE(asked.wait());
  EXPECT_EQ(asked.out.value, false);
}

struct MicMotion : ChatFixture {
  QTemporaryDir chunks;
  DictationController dictation;
  void SetUp() override {
    ChatFixture::SetUp();
    Dictation::useSynthetic(dictation, chunks.path());
  }
  void TearDown() override {
    if (dictation.isListening()) Dictation::stopAndFinish(dictation);
    ChatFixture::TearDown();
  }
};

// The mic button: hover over 0.14 s, the listening look over 0.18 s, the
// level over 0.09 s, and the breathing symbol back to full opacity in 0.2 s
// when listening ends.
TEST_F(MicMotion, ListeningHoverAndPulseReturnEase) {
  AnimationClock clock;
  MicButton button(&dictation);
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

  QEnterEvent enter(QPointF(12, 12), QPointF(12, 12), QPointF(12, 12));
  QApplication::sendEvent(&button, &enter);
  clock.advance(0);
  clock.advance(70);
  EXPECT_NEAR(button.hoverLook(), 0.5, 0.01);
  clock.advance(70);
  EXPECT_EQ(button.hoverLook(), 1);

  ASSERT_TRUE(Dictation::startListening(dictation));
  clock.advance(0);
  EXPECT_EQ(button.listeningLook(), 0);
  clock.advance(90);
  EXPECT_NEAR(button.listeningLook(), 0.5, 0.01);
  clock.advance(90);
  EXPECT_EQ(button.listeningLook(), 1);
  // The ring follows the meter level in an ease-out of 0.09 s.
  Dictation::speak(dictation, 0.064);
  const double level = dictation.level();
  ASSERT_GT(level, 0);
  clock.advance(0);
  EXPECT_EQ(button.shownLevel(), 0);
  clock.advance(45);
  EXPECT_NEAR(button.shownLevel(), level * easeOutAt(0.5), 0.01);
  clock.advance(45);
  EXPECT_EQ(button.shownLevel(), level);
  clock.advance(80);  // 0.35 s into the breathing: half way down
  const double breath = button.pulseOpacity();
  EXPECT_LT(breath, 0.9);

  dictation.stop();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !dictation.isListening(); }));
  clock.advance(0);
  EXPECT_NEAR(button.pulseOpacity(), breath, 1e-9);
  clock.advance(100);
  EXPECT_NEAR(button.pulseOpacity(), Motion::mix(breath, 1.0, easeOutAt(0.5)), 0.01);
  EXPECT_NEAR(button.listeningLook(), 1 - easeInOutAt(100 / 180.0), 0.01);
  clock.advance(100);
  EXPECT_EQ(button.pulseOpacity(), 1);
  clock.advance(100);
  EXPECT_EQ(button.listeningLook(), 0);
  ASSERT_TRUE(Dictation::stopAndFinish(dictation));
}

// While listening the symbol breathes between 1 and 0.45, an ease-in-out of
// 0.7 s each way for as long as it listens; with reduce motion it holds
// still at full opacity.
TEST_F(MicMotion, TheSymbolBreathesUnlessMotionIsReduced) {
  const MotionCurve curve = MotionCurve::easeInOut();
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduce motion" : "breathing");
    AnimationClock clock;
    if (reduce) Motion::setInstant(true);  // as the setting puts it
    MicButton button(&dictation);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    ASSERT_TRUE(Dictation::startListening(dictation));
    clock.advance(0);
    const struct {
      int ms;
      double opacity;
    } moments[] = {
        {350, Motion::mix(1, 0.45, curve.at(0.35, 0.7))},  {700, 0.45},
        {1050, Motion::mix(0.45, 1, curve.at(0.35, 0.7))}, {1400, 1},
        {1750, Motion::mix(1, 0.45, curve.at(0.35, 0.7))},
    };
    for (const auto& m : moments) {
      SCOPED_TRACE(m.ms);
      clock.advanceTo(m.ms);
      EXPECT_NEAR(button.pulseOpacity(), reduce ? 1 : m.opacity, 0.01);
    }
    ASSERT_TRUE(Dictation::stopAndFinish(dictation));
    Motion::setInstant(false);
  }
}

// The takeover's trail: each new trail eases its bars by index from what is
// shown in 0.08 s.
TEST_F(ChatFixture, WaveTrailEasesEachNewTrail) {
  AnimationClock clock;
  WaveTrail trail;
  trail.resize(200, 24);
  trail.show();
  trail.setTrail({0.2, 0.4}, 46);
  clock.advance(0);
  EXPECT_EQ(trail.shownTrail(), (QList<double>{0, 0}));
  clock.advance(40);
  EXPECT_NEAR(trail.shownTrail()[1], 0.4 * easeOutAt(0.5), 0.01);
  clock.advance(40);
  EXPECT_EQ(trail.shownTrail(), (QList<double>{0.2, 0.4}));
  trail.setTrail({0.6, 0.0, 1.0}, 46);
  clock.advance(0);
  clock.advance(40);
  const QList<double> half = trail.shownTrail();
  EXPECT_NEAR(half[0], Motion::mix(0.2, 0.6, easeOutAt(0.5)), 0.01);
  EXPECT_NEAR(half[1], Motion::mix(0.4, 0.0, easeOutAt(0.5)), 0.01);
  EXPECT_NEAR(half[2], easeOutAt(0.5), 0.01);
  clock.advance(40);
  EXPECT_EQ(trail.shownTrail(), (QList<double>{0.6, 0.0, 1.0}));
}

// A picture of the column half way back to the empty chat (Xvfb: a grab of
// the screen; offscreen: what Qt drew), for a person to look at.
TEST_F(ColumnMotion, PictureHalfWayBackToTheEmptyChat) {
  for (int i = 0; i < 3; ++i)
    session->appendEntry(i % 2 ? AgentChatEntry::assistant("Cut the intro to three seconds.")
                               : AgentChatEntry::user("tighten the intro"));
  AnimationClock clock;
  session->clear();
  clock.advance(0);
  clock.advanceTo(275);
  QApplication::processEvents();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  const QRect frame(column->mapToGlobal(QPoint(0, 0)), column->size());
  QPixmap shot =
      column->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (shot.isNull() || shot.size() != column->size() * column->devicePixelRatio())
    shot = column->grab();
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/chat-column-half-way.png")));
  EXPECT_GT(column->openingOpacity(), 0.3);
  EXPECT_LT(column->openingOpacity(), 0.9);
}

}  // namespace
