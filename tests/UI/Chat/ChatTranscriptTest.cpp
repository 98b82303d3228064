// The transcript list, the live trace and the queued prompts over a real
// session: following the bottom, opening a step trail with the pointer,
// the trace's rows, and the queue's cards.

#include "ChatFixture.h"

#include "UI/Chat/ChatQueuedPrompts.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/LiveTrace.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>

namespace {

struct Transcript : ChatFixture {
  std::unique_ptr<ChatTranscript> view;

  void SetUp() override {
    ChatFixture::SetUp();
    QList<AgentChatEntry> many;
    for (int i = 0; i < 2000; ++i)
      many.append(i % 2 ? AgentChatEntry::assistant(QString("reply **%1**").arg(i))
                        : AgentChatEntry::user(QString("prompt %1").arg(i)));
    session->setEntries(many);
    view = std::make_unique<ChatTranscript>(*session, stores);
    view->resize(360, 500);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  void TearDown() override {
    view.reset();
    ChatFixture::TearDown();
  }
  QScrollBar* bar() const { return view->list()->verticalScrollBar(); }
  bool atBottom() const { return bar()->maximum() > 0 && bar()->value() == bar()->maximum(); }
};

TEST_F(Transcript, FollowsTheBottomOnCountChangesAndStreamTicks) {
  EXPECT_TRUE(TestSupport::waitUntil([&] { return atBottom(); }));
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"an entry appended", [&] { session->appendEntry(AgentChatEntry::assistant("new")); }},
      {"an entry removed",
       [&] {
         auto e = session->entries();
         e.removeFirst();
         session->setEntries(e);
       }},
      {"a stream tick", [&] { session->bumpStreamTick(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bar()->setValue(0);  // the user scrolled up
    c.change();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return atBottom(); }));
  }
  EXPECT_EQ(view->model()->rowCount(), 2000);
}

TEST_F(Transcript, PressingTheTrailHeaderOpensTheStepList) {
  AgentChatEntry reply = AgentChatEntry::assistant("Done.");
  reply.toolChips = {"Cut", "Cut", "Trim"};
  session->appendEntry(reply);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return atBottom(); }));
  const int row = view->model()->rowCount() - 1;
  const QModelIndex index = view->model()->index(row);
  const QRect rect = view->list()->visualRect(index);
  const ChatBubbleLayout& closed = view->delegate()->layout(row, rect.width());
  EXPECT_EQ(closed.trailHeader, "3 edits");
  const QPoint header = rect.topLeft() + closed.trailHeaderRect.center().toPoint() +
                        QPoint(0, int(ChatBubbleDelegate::kRowGap / 2));
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, header);
  EXPECT_TRUE(view->delegate()->isExpanded(reply.id));
  EXPECT_EQ(view->delegate()->layout(row, rect.width()).steps, (QStringList{"Cut ×2", "Trim"}));

  // The opened state belongs to the entry id: a change of its text keeps it.
  reply.text = "Done, and more.";
  session->replaceEntry(row, reply);
  EXPECT_TRUE(view->delegate()->isExpanded(reply.id));
}

TEST_F(Transcript, LiveTraceShowsOnlyWhileARunHasAnAction) {
  EXPECT_FALSE(view->showsLiveTrace());
  startRun();
  session->setCurrentAction(std::nullopt);
  EXPECT_FALSE(view->liveTrace()->isVisibleTo(view.get()));
  session->setCurrentAction(QStringLiteral("Cutting"));
  EXPECT_TRUE(view->liveTrace()->isVisibleTo(view.get()));
  EXPECT_EQ(view->liveTrace()->actionText(), "Cutting");
  finishRun = true;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }));
  EXPECT_FALSE(view->liveTrace()->isVisibleTo(view.get()));
}

TEST(LiveTraceRows, NewestStepHiddenOlderFadeByAge) {
  struct Case {
    const char* name;
    QStringList steps;
    QList<LiveTrace::Row> rows;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one step", {"a"}, {}},
      {"two steps", {"a", "b"}, {{"a", 0.75}}},
      {"five steps", {"a", "b", "c", "d", "e"}, {{"b", 0.625}, {"c", 0.75}, {"d", 0.875}}},
      {"six steps", {"a", "b", "c", "d", "e", "f"}, {{"c", 0.625}, {"d", 0.75}, {"e", 0.875}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LiveTrace::rows(c.steps), c.rows);
  }
  // The sweep's band: from just before the text to just past it; 32 pt at least.
  EXPECT_EQ(LiveTrace::band(100, 0), std::make_pair(-60.0, 60.0));
  EXPECT_EQ(LiveTrace::band(100, 1), std::make_pair(100.0, 60.0));
  EXPECT_EQ(LiveTrace::band(40, 0).second, 32.0);
}

struct Queue : ChatFixture {};

TEST_F(Queue, CardsLabelTheHeadAndSendNowRunsItNext) {
  ChatQueuedPrompts view(*session);
  view.resize(360, 300);
  view.show();
  EXPECT_TRUE(view.cards().isEmpty());
  EXPECT_EQ(view.layout()->contentsMargins(), QMargins());  // no room while empty
  startRun();
  session->submit("one");
  session->submit("two");
  session->submit("three\n2\n3\n4\n5\n6\n7\n8\n9\n10");
  QTest::qWait(20);
  auto cards = view.cards();
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(view.layout()->contentsMargins(), QMargins(14, 2, 14, 0));
  EXPECT_EQ(cards[0]->label()->text(), "queued · runs next");
  EXPECT_EQ(cards[1]->label()->text(), "queued");
  EXPECT_LE(cards[2]->promptText()->maximumHeight(),
            2 * cards[2]->promptText()->fontMetrics().lineSpacing());
  EXPECT_EQ(cards[1]->sendNow()->toolTip(), "Stop the current run and send this");

  // Discarding the head gives its label to the next card.
  QTest::mouseClick(cards[0]->discard(), Qt::LeftButton);
  QTest::qWait(20);
  cards = view.cards();
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(cards[0]->promptText()->text(), "two");
  EXPECT_EQ(cards[0]->label()->text(), "queued · runs next");

  // "send now" on the second card: it moves to the head and the run stops.
  QTest::mouseClick(cards[1]->sendNow(), Qt::LeftButton);
  EXPECT_TRUE(session->isStopping());
  ASSERT_EQ(session->queued().size(), 2);
  EXPECT_TRUE(session->queued()[0].prompt.startsWith("three"));
  // After the stop, that prompt is the one that runs.
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return session->isRunning() && session->queued().size() == 1; }));
  EXPECT_EQ(session->queued()[0].prompt, "two");
}

}  // namespace
