// The chat end to end in the real window, against a scripted model on the
// stand-in backend: typing a prompt and pressing Return runs the agent, its
// tool places a clip on the timeline, and the reply shows with its step
// trail. The conversation is saved as <build>/tests/screenshots/
// chat-conversation.png (a grab of the X screen under Xvfb, see
// scripts/screenshot.sh; of what Qt drew on the offscreen platform).

#include "Agent/Account/QorProxy.h"
#include "Agent/Model/AnthropicClient.h"
#include "Agent/Session/AgentSession.h"
#include "App/QorVideoApp.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"
#include "support/AgentTestSupport.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/MainWindow.h"

#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QScreen>
#include <QTest>

// The account and timing helpers of the agent's tests, built into this binary.
#include "support/AgentTestSupport.h"

namespace {

int assistantTurns(const QJsonObject& body) {
  int n = 0;
  for (const QJsonValue& m : body.value("messages").toArray())
    n += m.toObject().value("role") == QStringLiteral("assistant");
  return n;
}

TEST(ChatConversationScreenshot, APromptRunsTheAgentAndTheReplyShowsItsSteps) {
  StandInBackend backend;
  backend.useAsBackend();
  AgentTestSupport::TestAccount account{AgentTestSupport::session()};
  AnthropicClient::setTiming(AgentTestSupport::fastTiming(5000));
  QorProxy::clearRunToken();

  QorVideoApp app(*qApp);
  MediaAsset interview;
  interview.name = "interview";
  interview.url = QUrl::fromLocalFile("/media/interview.mov");
  interview.duration = 12;
  ProjectState start;
  start.library = {interview};
  app.store().load(start);

  backend.setHandler(ModelScript::kRoute, [&](const StandInBackend::Request& r) {
    const QJsonObject body = r.json();
    if (!body.contains("messages")) return StandInBackend::Reply::json(200, QJsonObject{});
    if (assistantTurns(body) == 0)
      return ModelScript::reply({ModelScript::text("Placing the interview first."),
                                 ModelScript::toolUse("place", "add_media_to_timeline",
                                                      {{"mediaId", uuidText(interview.id)}})});
    return ModelScript::reply({ModelScript::text(
        "Done. The **interview** is on the timeline from 0:00, with its sound linked on A1.\n"
        "- next: trim the first 3 seconds?")});
  });

  MainWindow& window = app.mainWindow();
  window.move(0, 0);
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  app.uiState()->setHasEnteredEditor(true);
  auto* column = window.findChild<ChatColumn*>();
  ASSERT_NE(column, nullptr);
  QTest::qWait(100);

  ComposerField* field = column->composer()->field();
  field->setFocus();
  QTest::keyClicks(field, "Put the interview on the timeline");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(column->composer()->draft(), "");

  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        const auto& e = app.session().entries();
        return !app.session().isRunning() && !e.isEmpty() &&
               e.last().role == AgentChatEntry::Role::assistant &&
               e.last().text.contains("on the timeline");
      },
      30000));
  // The tool edited the timeline.
  ASSERT_EQ(app.store().state().clips.size(), 1);
  EXPECT_EQ(app.store().state().clips[0].name, "interview");

  // The reply carries its step trail; pressing the header opens it.
  const auto& entries = app.session().entries();
  EXPECT_EQ(entries.first().text, "Put the interview on the timeline");
  int row = -1;  // the reply that carries the turn's steps
  for (qsizetype i = 0; i < entries.size(); ++i)
    if (entries[i].role == AgentChatEntry::Role::assistant && !entries[i].toolChips.isEmpty())
      row = int(i);
  ASSERT_GE(row, 0);
  const AgentChatEntry reply = entries[row];
  EXPECT_TRUE(column->isShowingConversation());
  ChatTranscript* transcript = column->transcript();
  QTest::qWait(200);
  const QRect rect = transcript->list()->visualRect(transcript->model()->index(row));
  const ChatBubbleLayout& layout = transcript->delegate()->layout(row, rect.width());
  ASSERT_FALSE(layout.trailHeader.isEmpty());
  QTest::mouseClick(transcript->list()->viewport(), Qt::LeftButton, {},
                    rect.topLeft() + layout.trailHeaderRect.center().toPoint() +
                        QPoint(0, int(ChatBubbleDelegate::kRowGap / 2)));
  EXPECT_TRUE(transcript->delegate()->isExpanded(reply.id));
  QTest::qWait(300);

  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  QApplication::processEvents();
  QPixmap shot = window.screen()->grabWindow(0);
  if (shot.isNull()) shot = window.grab();
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/chat-conversation.png")));

  AnthropicClient::setTiming({});
  // The next application of this process starts on its first screen again.
  UserDefaults::standard().remove(ProjectPersistence::kLastProjectPathKey);
}

}  // namespace
