// Dictation in the chat composer: the microphone button and the dictation
// key, the takeover in place of the field, the status line, sending while
// dictation is still under way, and the whole road on a real input device
// of a private sound server (a steady sine source) or with none at all.

#include "ChatFixture.h"
#include "DictationFixture.h"

#include "Platform/AppPaths.h"
#include "support/SoundServer.h"
#include "UI/Chat/ChatButtons.h"
#include "UI/Chat/DictationTakeover.h"
#include "UI/Chat/MicButton.h"

#include <QLabel>

namespace {

using namespace Dictation;

struct DictationComposer : ChatFixture {
  QTemporaryDir chunks;
  Routes routes;
  std::unique_ptr<ChatComposer> composer;

  void SetUp() override {
    ChatFixture::SetUp();
    composer = std::make_unique<ChatComposer>(composerServices());
    composer->resize(380, 160);
    composer->show();
  }
  void TearDown() override {
    composer.reset();
    ChatFixture::TearDown();
  }
  DictationController& dictation() { return composer->dictation(); }
  QString status() const { return composer->statusLine()->text(); }
  void key(const char* word) { hub.post(QStringLiteral("qor.dictationKey"), QString(word)); }
};

TEST_F(DictationComposer, TheKeyStartsDictationAndSendingWaitsForTheLastChunk) {
  useSynthetic(dictation(), chunks.path());
  composer->setDraft(QStringLiteral("Hello"));
  EXPECT_EQ(composer->micButton()->toolTip(), "Dictate");
  key("down");
  key("up");  // a quick tap: it keeps listening
  ASSERT_TRUE(TestSupport::waitUntil([&] { return dictation().isListening(); }));
  EXPECT_TRUE(composer->takeover()->isVisible());
  EXPECT_FALSE(composer->field()->isVisible());
  EXPECT_EQ(composer->takeover()->heard(), "Hello");
  EXPECT_EQ(status(), "listening");
  EXPECT_EQ(composer->micButton()->toolTip(), "Stop dictation");
  EXPECT_EQ(composer->micButton()->symbol(), "waveform");

  routes.backend.enqueue(kScribePath, Routes::words("world"));
  speak(dictation(), 1);
  QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
  EXPECT_TRUE(session->entries().isEmpty()) << "nothing goes before the chunk is transcribed";
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !session->entries().isEmpty(); }));
  EXPECT_EQ(session->entries().first().text, "Hello world");
  EXPECT_EQ(composer->draft(), "");
  EXPECT_EQ(dictation().committed(), "");
  EXPECT_FALSE(dictation().isListening());
  EXPECT_TRUE(composer->field()->isVisibleTo(composer.get()));
  EXPECT_FALSE(composer->takeover()->isVisibleTo(composer.get()));
  EXPECT_TRUE(chunkFiles(chunks.path()).isEmpty());
}

TEST_F(DictationComposer, AHeldKeyRecordsUntilReleaseAndTheButtonToggles) {
  useSynthetic(dictation(), chunks.path());
  key("down");
  ASSERT_TRUE(TestSupport::waitUntil([&] { return dictation().isListening(); }));
  QTest::qWait(400);
  key("hold");
  key("up");
  EXPECT_FALSE(dictation().isListening()) << "released after a hold";
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !dictation().hasPendingWork(); }));

  hub.post(QStringLiteral("qor.dictationKey"), 7);  // not a word: ignored
  EXPECT_FALSE(dictation().isListening());

  QTest::mouseClick(composer->micButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return dictation().isListening(); }));
  QTest::mouseClick(composer->micButton(), Qt::LeftButton);
  EXPECT_FALSE(dictation().isListening());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !dictation().hasPendingWork(); }));
  EXPECT_EQ(status(), "qor edits for you");
  EXPECT_EQ(routes.scribeCount(), 0);
}

TEST_F(DictationComposer, OnTheSoundServersMicrophoneAChunkComesBackIntoTheDraft) {
  SoundServer server;
  const QString why = server.start(SoundServer::Input::sine);
  if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
  const QString temp = AppPaths::privateTemporaryFolder();
  routes.backend.enqueue(kScribePath, Routes::words("heard on the wire"));
  composer->setDraft(QStringLiteral("Cut the intro."));
  QTest::mouseClick(composer->micButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return dictation().isListening(); }, 30000))
      << status().toStdString();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return dictation().level() > 0.1; }, 30000))
      << "the meter moves";
  EXPECT_EQ(QDir(temp).entryList({"qor-dictation-*.wav"}, QDir::Files).size(), 1);
  QTest::qWait(1000);
  QTest::mouseClick(composer->micButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !dictation().hasPendingWork(); }, 60000));
  ASSERT_EQ(routes.scribeCount(), 1);
  EXPECT_TRUE(routes.backend.requests(kScribePath).first().body.contains("RIFF"));
  EXPECT_EQ(composer->draft(), "Cut the intro. heard on the wire");
  EXPECT_TRUE(QDir(temp).entryList({"qor-dictation-*"}, QDir::Files).isEmpty());
}

TEST_F(DictationComposer, WithoutASoundServerTheButtonSaysThereIsNoMicrophone) {
  SoundServer::useNone();
  QTest::mouseClick(composer->micButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return dictation().hint().has_value(); }));
  EXPECT_EQ(status(), "no microphone found");
  EXPECT_FALSE(dictation().isListening());
  EXPECT_TRUE(composer->field()->isVisible());
  EXPECT_EQ(routes.scribeCount(), 0);
}

}  // namespace
