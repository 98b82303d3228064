// The whole column: the empty state with opening and starters, the switch
// to the conversation, and the header's buttons.

#include "ChatFixture.h"

#include "UI/Chat/ChatActionPills.h"
#include "UI/Chat/ChatButtons.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/ChatHeader.h"
#include "UI/Chat/ChatOpening.h"
#include "UI/Chat/ChatQueuedPrompts.h"
#include "UI/Chat/ChatSignInCard.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Shell/ChatResizeHandle.h"

#include "Agent/Account/QorAccount.h"
#include "Design/QorButton.h"
#include "Design/QorFont.h"
#include "Platform/UserDefaults.h"
#include "support/AgentTestSupport.h"
#include "support/AnimationClock.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QScreen>
#include <QTcpServer>

namespace {

struct Column : ChatFixture {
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
    QTest::qWait(20);
  }
  void TearDown() override {
    column.reset();
    ideas.reset();
    ChatFixture::TearDown();
  }
  bool shown(QWidget* w) const { return w->isVisibleTo(column.get()); }
};

TEST_F(Column, SwitchesBetweenOpeningAndConversation) {
  EXPECT_FALSE(column->isShowingConversation());
  EXPECT_TRUE(shown(column->opening()));
  EXPECT_TRUE(shown(column->starters()));
  EXPECT_FALSE(shown(column->transcript()));
  EXPECT_FALSE(shown(column->header()->newConversation()));
  EXPECT_TRUE(shown(column->header()->hide()));
  // The opening, composer and starters stack in that order.
  EXPECT_LT(column->opening()->y(), column->composer()->y());
  EXPECT_LT(column->composer()->y(), column->starters()->y());

  session->appendEntry(AgentChatEntry::assistant("hello"));
  EXPECT_TRUE(column->isShowingConversation());
  EXPECT_FALSE(shown(column->opening()));
  EXPECT_FALSE(shown(column->starters()));
  EXPECT_TRUE(shown(column->transcript()));
  EXPECT_TRUE(shown(column->header()->newConversation()));
}

// The heading fits the column at every width the column is laid at, down
// to the narrowest a tight window lays it (beside the library and the
// inspector): it wraps where one line would be cut, 18 pt in from both
// sides, and the description stays below it.
TEST_F(Column, TheOpeningHeadingFitsAtEveryColumnWidth) {
  // Placed as the editor places it: in its slot, the slot given its width.
  QWidget window;
  auto* slot = new ColumnSlot(QStringLiteral("chat"), &window);
  ChatColumn* shown = column.release();
  slot->setContent(shown);
  window.resize(ChatResizeHandle::kMaxWidth, 760);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QLabel* title = shown->opening()->title();
  auto* line = shown->opening()->findChild<QLabel*>(QStringLiteral("qorOpeningLine"));
  ASSERT_NE(line, nullptr);
  for (const int width :
       {int(ChatResizeHandle::kMinWidth), 280, 320, int(ChatResizeHandle::kMaxWidth)}) {
    SCOPED_TRACE(width);
    slot->setGeometry(0, 0, width, 760);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->width() == width; }));
    shown->layout()->activate();
    const QRect inside = title->contentsRect();
    const int wrap = title->wordWrap() ? Qt::TextWordWrap : 0;
    const QRect needed = QFontMetrics(title->font())
                             .boundingRect(QRect(0, 0, inside.width(), 10000),
                                           wrap | Qt::AlignLeft | Qt::AlignTop, title->text());
    EXPECT_LE(needed.width(), inside.width());
    EXPECT_LE(needed.height(), inside.height());
    const QRect drawn(title->mapTo(shown, QPoint(0, 0)), title->size());
    EXPECT_GE(drawn.left(), 18);
    EXPECT_LE(drawn.right() + 1, width - 18);
    EXPECT_GE(line->mapTo(shown, QPoint(0, 0)).y(), drawn.bottom() + 1 + 9);
  }
}

TEST_F(Column, StarterSeedsTheComposerWithoutSending) {
  column->composer()->setDraft("other text");
  SuggestionChip* chip = column->starters()->chips().last();
  EXPECT_EQ(chip->text(), "Make it 9:16 and export");
  // The whole rounded rectangle is pressable, also its clear corner area.
  QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(2, chip->height() / 2));
  EXPECT_EQ(column->composer()->draft(), "Make it 9:16 and export");
  EXPECT_TRUE(column->composer()->field()->hasFocus());
  EXPECT_TRUE(session->entries().isEmpty());
}

TEST_F(Column, HeaderButtons) {
  QTest::mouseClick(column->header()->logo(), Qt::LeftButton);
  EXPECT_TRUE(ui->isShowingProjects());
  EXPECT_EQ(column->header()->hide()->toolTip(), "Hide agent  Ctrl+\\");
  QTest::mouseClick(column->header()->hide(), Qt::LeftButton);
  EXPECT_TRUE(ui->isChatCollapsed());

  // "New conversation" during a run empties the transcript, keeps the run
  // and the queue, and brings the opening back.
  startRun();
  session->submit("waiting");
  ASSERT_EQ(session->queued().size(), 1);
  QTest::qWait(20);
  QTest::mouseClick(column->header()->newConversation(), Qt::LeftButton);
  EXPECT_TRUE(session->entries().isEmpty());
  EXPECT_TRUE(session->isRunning());
  EXPECT_EQ(session->queued().size(), 1);
  EXPECT_TRUE(shown(column->opening()));
  EXPECT_FALSE(shown(column->header()->newConversation()));
  QTest::qWait(20);
  // The queued card sits above the composer, above the starters.
  EXPECT_TRUE(shown(column->queue()));
  EXPECT_LT(column->queue()->y(), column->composer()->y());
}

// A prompt typed with nobody signed in stays in the field and the column
// says what is missing: with no backend address, one sentence; with one,
// the sign-in card whose button starts the account's browser sign-in. The
// first sign-in afterwards sends the prompt.
TEST_F(Column, SignedOutPromptStaysAndTheColumnSaysWhatIsMissing) {
  QorAccountOptions options;
  {
    QTcpServer probe;  // a port that was free a moment ago
    probe.listen(QHostAddress::LocalHost, 0);
    options.ports = {probe.serverPort()};
  }
  QList<QUrl> opened;
  options.openBrowser = [&](const QUrl& url) { opened << url; };
  AgentTestSupport::TestAccount account(std::nullopt, options);
  bool signedIn = false;
  column.reset();
  column = std::make_unique<ChatColumn>(ChatColumn::Services{*session, *ui, store, hub, *ideas,
                                                             stores, [&] { return signedIn; },
                                                             nullptr, &account.account()});
  column->resize(340, 760);
  column->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(column.get()));
  ChatComposer& composer = *column->composer();
  const QByteArray savedURL = qgetenv("QOR_BACKEND_URL");

  struct Case {
    const char* name;
    QByteArray backend;
    QString text;
    bool button;
  };
  const Case cases[] = {
      {"no backend address", "", ChatSignInCard::noBackendText(UserDefaults::standard().filePath()),
       false},
      {"a backend address", "http://127.0.0.1:9", ChatSignInCard::kSignInText, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qputenv("QOR_BACKEND_URL", c.backend);
    composer.setDraft(QString());
    composer.field()->setFocus();
    QTest::keyClicks(composer.field(), QStringLiteral("tighten the intro"));
    QTest::keyClick(composer.field(), Qt::Key_Return);
    EXPECT_EQ(composer.field()->toPlainText(), "tighten the intro");
    EXPECT_TRUE(session->entries().isEmpty());
    ChatSignInCard* card = column->signInCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(shown(card));
    EXPECT_EQ(card->message()->text(), c.text);
    EXPECT_EQ(shown(card->signInButton()), c.button);
    // The card sits with the column's cards: above the queue and the composer.
    EXPECT_LT(card->geometry().bottom(), composer.geometry().top());
  }

  // The button starts the browser sign-in once; the card follows the account.
  QTest::mouseClick(column->signInCard()->signInButton(), Qt::LeftButton);
  EXPECT_EQ(opened.size(), 1);
  EXPECT_TRUE(account.account().isBusy());
  EXPECT_EQ(column->signInCard()->signInButton()->text(), "Opening Google…");
  EXPECT_FALSE(column->signInCard()->signInButton()->isEnabled());

  // Closing the card leaves the prompt where it is.
  QTest::mouseClick(column->signInCard()->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(shown(column->signInCard()));
  EXPECT_EQ(composer.draft(), "tighten the intro");

  // Signed in now: the composer sends what it holds.
  signedIn = true;
  composer.signInFinished();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return session->entries().size() == 1; }));
  EXPECT_EQ(session->entries().first().text, "tighten the intro");
  EXPECT_EQ(composer.draft(), "");
  if (savedURL.isNull())
    qunsetenv("QOR_BACKEND_URL");
  else
    qputenv("QOR_BACKEND_URL", savedURL);
}

// The card that says no backend is set names the settings file: its text
// is selected with the pointer and copied with Ctrl+C (before the window's
// own Copy), part of it or the whole.
TEST_F(Column, TheNoBackendCardsTextIsSelectedAndCopied) {
  const QByteArray savedURL = qgetenv("QOR_BACKEND_URL");
  qputenv("QOR_BACKEND_URL", "");
  column.reset();
  column = std::make_unique<ChatColumn>(ChatColumn::Services{
      *session, *ui, store, hub, *ideas, stores, [] { return false; }, nullptr});
  int windowCopies = 0;
  auto* copy = new QAction(column.get());
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WindowShortcut);
  column->addAction(copy);
  QObject::connect(copy, &QAction::triggered, [&] { ++windowCopies; });
  column->resize(340, 760);
  column->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(column.get()));
  QApplication::setActiveWindow(column.get());
  ChatComposer& composer = *column->composer();
  composer.field()->setFocus();
  QTest::keyClicks(composer.field(), QStringLiteral("tighten the intro"));
  QTest::keyClick(composer.field(), Qt::Key_Return);
  ASSERT_TRUE(column->signInCard());
  QLabel* message = column->signInCard()->message();
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return message->isVisible() && message->height() > 0; }));
  const QString settings = UserDefaults::standard().filePath();
  const QString text = message->text();
  ASSERT_TRUE(text.contains(settings));

  // A drag along the first line selects the start of the sentence.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  const int line = message->fontMetrics().height() / 2;
  QTest::mousePress(message, Qt::LeftButton, {}, QPoint(1, line));
  QTest::mouseMove(message, QPoint(message->width() / 3, line));
  QTest::mouseMove(message, QPoint(message->width() / 2, line));
  QTest::mouseRelease(message, Qt::LeftButton, {}, QPoint(message->width() / 2, line));
  const QString part = message->selectedText();
  ASSERT_FALSE(part.isEmpty());
  EXPECT_TRUE(text.startsWith(part)) << part.toStdString();
  EXPECT_LT(part.size(), text.size());
  QTest::keyClick(message, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), part);
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  column->grab().save(folder + QStringLiteral("/chat-no-backend-selected.png"));

  // Ctrl+A takes the whole of it, settings path and all.
  QTest::keyClick(message, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(message, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
  EXPECT_EQ(windowCopies, 0);

  if (savedURL.isNull())
    qunsetenv("QOR_BACKEND_URL");
  else
    qputenv("QOR_BACKEND_URL", savedURL);
}

// The pill bar stays while its row leaves (the replies cleared, a run
// starting): the row fades and slides down inside the bar, and the column
// hides the bar once the row is gone.
TEST_F(Column, ThePillBarStaysWhileItsRowLeaves) {
  AnimationClock clock;
  session->appendEntry(AgentChatEntry::assistant("Shall I trim the intro?"));
  const struct {
    const char* name;
    std::function<void()> leave;
  } cases[] = {
      {"the replies cleared", [&] { session->setQuickReplies({}); }},
      {"a run starting", [&] { startRun(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session->setQuickReplies({"Yes", "No"});
    clock.advance(0);
    clock.advance(400);
    ChatActionPills* bar = column->pills();
    ASSERT_TRUE(bar->row());
    ASSERT_TRUE(shown(bar));
    const int height = bar->height();
    c.leave();
    clock.advance(0);
    clock.advance(110);
    EXPECT_FALSE(bar->row());
    EXPECT_EQ(bar->leavingRows().size(), 1);
    EXPECT_TRUE(shown(bar)) << "half way out";
    EXPECT_EQ(bar->height(), height);
    EXPECT_GT(bar->leavingOpacity(), 0.2);
    EXPECT_LT(bar->leavingOpacity(), 0.8);
    clock.advance(150);
    EXPECT_TRUE(bar->leavingRows().isEmpty());
    EXPECT_FALSE(shown(bar)) << "gone at the end";
  }
  finishRun = true;
}

// Pictures of the column with a link typed into the composer and a reply's
// step trail closed and open (<build>/tests/screenshots/chat-link-trail-*.png;
// under Xvfb, grabs of the X screen), for a person to look at.
TEST_F(Column, PicturesOfATypedLinkAndAStepTrail) {
  session->appendEntry(AgentChatEntry::user("tighten the intro and warm the beach shots"));
  AgentChatEntry reply = AgentChatEntry::assistant(
      "Cut the intro to **three seconds** and warmed the two beach shots.");
  reply.toolChips = {"Trimmed clip", "Trimmed clip", "Graded clip", "Graded clip", "Moved clip"};
  reply.workedSeconds = 14;
  session->appendEntry(reply);
  ChatComposer& composer = *column->composer();
  composer.field()->setFocus();
  QTest::keyClicks(composer.field(),
                   QStringLiteral("make it feel like https://youtu.be/dQw4w9WgXcQ "));
  ASSERT_EQ(composer.attachedLink(), QUrl("https://youtu.be/dQw4w9WgXcQ"));
  QTest::keyClicks(composer.field(), QStringLiteral("please"));
  EXPECT_EQ(composer.draft(), "make it feel like please");

  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  const auto shoot = [&](const QString& name) {
    QTest::qWait(300);
    const QRect frame(column->mapToGlobal(QPoint(0, 0)), column->size());
    QPixmap shot =
        column->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull() || shot.size() != column->size() * column->devicePixelRatio())
      shot = column->grab();
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/") + name));
  };
  shoot(QStringLiteral("chat-link-trail-closed.png"));
  ChatTranscript* transcript = column->transcript();
  const int row = transcript->model()->rowCount() - 1;
  const QRect rect = transcript->list()->visualRect(transcript->model()->index(row));
  const QPoint header =
      rect.topLeft() +
      transcript->delegate()->layout(row, rect.width()).trailHeaderRect.center().toPoint() +
      QPoint(0, int(ChatBubbleDelegate::kRowGap / 2));
  QTest::mouseClick(transcript->list()->viewport(), Qt::LeftButton, {}, header);
  ASSERT_TRUE(transcript->delegate()->isExpanded(reply.id));
  shoot(QStringLiteral("chat-link-trail-open.png"));
}

// Pictures of a trail whose steps failed or were refused, a watch link's
// pill and a notice too long for one line, with reply pills under them
// (<build>/tests/screenshots/chat-failed-steps-*.png), for a person to look at.
TEST_F(Column, PicturesOfFailedStepsAndALongNotice) {
  session->appendEntry(
      AgentChatEntry::user("score it like https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s"));
  AgentChatEntry reply = AgentChatEntry::assistant("The music service refused the bed twice.");
  const QString music = QStringLiteral("Composing \u201cWarm lo-fi hip hop, 1990s boom bap\u201d");
  const QString progress = QStringLiteral("Composing 42s of music \u2014 usually under a minute");
  reply.toolChips = {"Cutting at 3.0s", music, progress, music, progress, music, "Adding a title"};
  reply.chipFailures = {"refused", "failed", "failed", "failed", "failed", "refused"};
  reply.workedSeconds = 14;
  session->appendEntry(reply);
  session->appendEntry(AgentChatEntry::assistant(
      "indexed 0 of 30 files in the background (30 not indexed: nobody is signed in \u2014 sign "
      "in under Settings, account section)",
      true));
  session->setQuickReplies({"Try the music again", "Leave it"});

  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  const auto shoot = [&](const QString& name) {
    QTest::qWait(500);
    const QRect frame(column->mapToGlobal(QPoint(0, 0)), column->size());
    QPixmap shot =
        column->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull() || shot.size() != column->size() * column->devicePixelRatio())
      shot = column->grab();
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/") + name));
  };
  ChatTranscript* transcript = column->transcript();
  const int row = transcript->model()->rowCount() - 2;
  const QRect rect = transcript->list()->visualRect(transcript->model()->index(row));
  const ChatBubbleLayout closed = transcript->delegate()->layout(row, rect.width());
  EXPECT_EQ(closed.trailHeader, "Worked for 14s \u00b7 1 step \u00b7 2 refused \u00b7 4 failed");
  // The notice wraps instead of running past the column's edge.
  const ChatBubbleLayout notice = transcript->delegate()->layout(row + 1, rect.width());
  EXPECT_GT(notice.height, 1.5 * QFontMetricsF(QorFont::qorMicro()).height());
  shoot(QStringLiteral("chat-failed-steps-closed.png"));
  const QPoint header = rect.topLeft() + closed.trailHeaderRect.center().toPoint() +
                        QPoint(0, int(ChatBubbleDelegate::kRowGap / 2));
  QTest::mouseClick(transcript->list()->viewport(), Qt::LeftButton, {}, header);
  ASSERT_TRUE(transcript->delegate()->isExpanded(reply.id));
  shoot(QStringLiteral("chat-failed-steps-open.png"));
}

}  // namespace
