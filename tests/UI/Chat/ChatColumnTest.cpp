// The whole column: the empty state with opening and starters, the switch
// to the conversation, and the header's buttons.

#include "ChatFixture.h"

#include "UI/Chat/ChatActionPills.h"
#include "UI/Chat/ChatButtons.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/ChatHeader.h"
#include "UI/Chat/ChatOpening.h"
#include "UI/Chat/ChatQueuedPrompts.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/SuggestionEngine.h"

#include <QLabel>

namespace {

struct Column : ChatFixture {
  std::unique_ptr<SuggestionEngine> ideas;
  std::unique_ptr<ChatColumn> column;

  void SetUp() override {
    ChatFixture::SetUp();
    ideas = std::make_unique<SuggestionEngine>(store, hub);
    column = std::make_unique<ChatColumn>(
        ChatColumn::Services{*session, *ui, store, hub, *ideas, [] { return true; }, nullptr});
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

}  // namespace
