// Cloning the creator's voice end to end in the real window, against the
// stand-in backend: a scripted agent run calls "clone_voice_from_clip" on a
// clip spoken by espeak-ng; the consent card comes up in the chat column
// naming the clip, a real click on "Clone my voice" answers it, the stand-in
// sees the isolation request and then the clone request, and the project
// and the learned-voice registry hold the voice. Screenshots of the window
// with the card up and after the yes are saved as <build>/tests/screenshots/
// voice-clone-card.png and voice-clone-after-yes.png
// (scripts/screenshot-voice-consent.sh).

#include "Agent/Account/QorProxy.h"
#include "Agent/Executor/Tools/Generation/VoiceCloneTools.h"
#include "Agent/Model/AnthropicClient.h"
#include "Agent/Session/AgentSession.h"
#include "App/QorVideoApp.h"
#include "Design/QorButton.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/VoiceConsent.h"
#include "Platform/UserDefaults.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/VoiceConsentCard.h"
#include "UI/MainWindow.h"

#include "support/AgentTestSupport.h"
#include "support/GenerationStandIn.h"
#include "support/ModelRequests.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QGraphicsEffect>
#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

int assistantTurns(const QJsonObject& body) {
  int n = 0;
  for (const QJsonValue& m : body.value("messages").toArray())
    n += m.toObject().value("role") == QStringLiteral("assistant");
  return n;
}

void screenshot(QWidget& window, const QString& name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  QApplication::processEvents();
  QPixmap shot = window.screen()->grabWindow(0);
  if (shot.isNull()) shot = window.grab();
  EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name));
}

// Six seconds of a test picture over a line spoken by espeak-ng.
QString spokenClip(const QTemporaryDir& dir) {
  const QString espeak = QStandardPaths::findExecutable("espeak-ng");
  EXPECT_FALSE(espeak.isEmpty());
  const QString voice = dir.filePath("line.wav");
  QProcess speak;
  speak.start(espeak, {"-w", voice, "This is my own voice, for my own project."});
  EXPECT_TRUE(speak.waitForFinished(60000));
  const QString path = dir.filePath("interview.mp4");
  EXPECT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-i",
                                      voice, "-af", "apad", "-t", "6", "-c:v", "libx264", "-preset",
                                      "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path}));
  return path;
}

TEST(VoiceCloneEndToEnd, TheOwnerAllowsOnTheCardAndTheProjectHoldsTheVoice) {
  ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
  StandInBackend backend;
  backend.useAsBackend();
  AgentTestSupport::TestAccount account{AgentTestSupport::session()};
  AnthropicClient::setTiming(AgentTestSupport::fastTiming(5000));
  QorProxy::clearRunToken();
  UserDefaults::standard().remove(VoiceConsent::kConsentKey);
  VoiceRegistry::shared().removeAll();
  // Straight to the editor, past the first-run introduction.
  const bool onboarded = UserDefaults::standard().boolValue(QStringLiteral("qor.onboarded"));
  UserDefaults::standard().setBool(QStringLiteral("qor.onboarded"), true);

  const TestSupport::SandboxHome home;  // the interview below may be sent
  QTemporaryDir media;
  const QString file = spokenClip(media);
  QorVideoApp app(*qApp);
  VideoClip interview;
  interview.name = "interview";
  interview.sourceURL = QUrl::fromLocalFile(file);
  interview.sourceDuration = 6;
  ProjectState start;
  start.clips = {interview};
  app.store().load(start);

  QStringList actions;  // of the sound studio's requests, in order
  QList<QByteArray> samples;
  backend.setHandler(GenerationStandIn::kAudioRoute, [&](const StandInBackend::Request& r) {
    const QString action = GenerationStandIn::action(r);
    actions << action;
    samples << GenerationStandIn::formParts(r).value(QStringLiteral("file"));
    if (action == u"clone_voice")
      return StandInBackend::Reply::json(200, QJsonObject{{"voiceId", "cloned-by-stand-in"}});
    return GenerationStandIn::audio(3.0);
  });
  QJsonObject cloned;
  backend.setHandler(ModelScript::kRoute, [&](const StandInBackend::Request& r) {
    const QJsonObject body = r.json();
    if (!body.contains("messages")) return StandInBackend::Reply::json(200, QJsonObject{});
    if (assistantTurns(body) == 0)
      return ModelScript::reply({ModelScript::text("I'll learn your voice from the interview."),
                                 ModelScript::toolUse("clone", "clone_voice_from_clip",
                                                      {{"clipId", uuidText(interview.id)}})});
    cloned = ModelRequests::lastToolResults(body).value("clone");
    return ModelScript::reply({ModelScript::text("Your voice is learned.")});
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

  // The prompt goes in as the composer hands it on (typing is the chat's
  // own tests' business); the card is answered with a real click.
  app.session().submit(QStringLiteral("Learn my voice from the interview"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !app.session().entries().isEmpty(); }));

  VoiceConsentCard* card = column->consentCard();
  // The card fully in: its fade is switched off at the end.
  const bool up = TestSupport::waitUntil([&] {
    return card->isVisible() && card->height() > 0 && !card->graphicsEffect()->isEnabled();
  });
  if (!up) screenshot(window, QStringLiteral("voice-clone-debug.png"));
  if (!up)
    for (const AgentChatEntry& e : app.session().entries())
      ADD_FAILURE() << e.text.toStdString() << " | " << e.toolChips.join(", ").toStdString();
  ASSERT_TRUE(up) << "presenting: " << VoiceConsent::shared().isPresenting()
                  << " visible: " << card->isVisible() << " column: " << column->isVisible()
                  << " height: " << card->height();
  EXPECT_EQ(card->clipLine()->text(),
            QString::fromUtf8("The sample comes from \u201cinterview\u201d."));
  EXPECT_TRUE(actions.isEmpty()) << "nothing is sent before the yes";
  QTest::qWait(100);
  screenshot(window, QStringLiteral("voice-clone-card.png"));

  QTest::mouseClick(card->cloneButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        const auto& e = app.session().entries();
        return !app.session().isRunning() && !e.isEmpty() &&
               e.last().role == AgentChatEntry::Role::assistant &&
               e.last().text.contains("learned");
      },
      120000));
  EXPECT_EQ(actions, (QStringList{"isolate", "clone_voice"}));
  ASSERT_EQ(samples.size(), 2);
  EXPECT_FALSE(samples[0].isEmpty()) << "the excerpt was uploaded for isolation";
  EXPECT_EQ(samples[1], GenerationStandIn::mp3(3.0)) << "the isolated voice was cloned";
  EXPECT_EQ(cloned.value("ok"), QJsonValue(true)) << QJsonDocument(cloned).toJson().toStdString();
  EXPECT_EQ(cloned.value("sampledSeconds").toInteger(), 6);
  EXPECT_TRUE(UserDefaults::standard().boolValue(VoiceConsent::kConsentKey));

  const ProjectState& now = app.store().state();
  ASSERT_EQ(now.voiceProfiles.size(), 1);
  EXPECT_EQ(now.voiceProfiles[0].voiceId, "cloned-by-stand-in");
  EXPECT_EQ(now.voiceProfiles[0].name, "Your voice");
  ASSERT_TRUE(VoiceRegistry::shared().yourVoice());
  EXPECT_EQ(VoiceRegistry::shared().yourVoice()->voiceId, "cloned-by-stand-in");
  EXPECT_EQ(VoiceRegistry::shared().yourVoice()->sourceNames, QStringList{"interview.mp4"});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !card->isVisible(); }));
  QTest::qWait(100);
  screenshot(window, QStringLiteral("voice-clone-after-yes.png"));

  AnthropicClient::setTiming({});
  VoiceRegistry::shared().removeAll();
  UserDefaults::standard().remove(VoiceConsent::kConsentKey);
  UserDefaults::standard().remove(ProjectPersistence::kLastProjectPathKey);
  if (!onboarded) UserDefaults::standard().remove(QStringLiteral("qor.onboarded"));
}

}  // namespace
