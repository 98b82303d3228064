// The running application indexes a large library-only import into footage
// notes in the background, through its own wiring: the import's call, the
// model client on the stand-in backend, and one line in the chat.

#include "Agent/Model/AnthropicClient.h"
#include "App/QorVideoApp.h"
#include "Engine/Footage/FootageNotes.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/AppPaths.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

constexpr int kLong = 120000;  // ms: background work on a busy machine

class FootageIndexWiring : public ::testing::Test {
 protected:
  QTemporaryDir media;
  StandInBackend backend;
  AgentTestSupport::TestAccount account{AgentTestSupport::session()};
  QStringList whispers;
  ObserverToken token;

  void SetUp() override {
    backend.useAsBackend();
    AnthropicClient::setTiming(AgentTestSupport::fastTiming(5000));
    UserDefaults::standard().remove("qor.autoIndex");
    UserDefaults::standard().remove(ProjectPersistence::kLastProjectPathKey);
    QFile::remove(AppPaths::dataFile(QStringLiteral("autosave.qor")));
    backend.setHandler(ModelScript::kRoute, [](const StandInBackend::Request& r) {
      if (!r.json().contains("messages")) return StandInBackend::Reply::json(200, QJsonObject{});
      return ModelScript::reply(
          {ModelScript::text(R"({"summary":"A coloured card.","editingPriority":2})")});
    });
    token = NotificationHub::shared().addObserver(
        "qor.agentWhisper", [this](const QVariant& p) { whispers << p.toString(); });
  }
  void TearDown() override {
    NotificationHub::shared().removeObserver(token);
    AnthropicClient::setTiming({});
  }

  // `count` small pictures, each its own colour.
  QStringList cards(const QString& prefix, int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) {
      QImage card(320, 180, QImage::Format_RGB32);
      card.fill(QColor::fromHsv(i * 29 % 360, 200, 200));
      QPainter p(&card);
      p.drawText(20, 90, QString::number(i));
      p.end();
      const QString name = QStringLiteral("%1%2.png").arg(prefix).arg(i);
      EXPECT_TRUE(card.save(QDir(media.path()).filePath(name)));
      names << name;
    }
    return names;
  }
  int notesWritten(const QStringList& names) const {
    int n = 0;
    for (const QString& name : names) {
      const auto notes = FootageNotes::read(QUrl::fromLocalFile(QDir(media.path()).filePath(name)));
      n += notes && notes->intelligence ? 1 : 0;
    }
    return n;
  }
  qsizetype modelSteps() const {
    qsizetype n = 0;
    for (const auto& r : backend.requests(ModelScript::kRoute)) n += r.json().contains("messages");
    return n;
  }
};

}  // namespace

TEST_F(FootageIndexWiring, TwelveFilesImportedToTheLibraryAreIndexedWithOneChatLine) {
  const QStringList names = cards("many", 12);
  QorVideoApp app(*qApp);
  app.open(names, media.path());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !whispers.isEmpty(); }, kLong));
  EXPECT_EQ(app.store().state().library.size(), 12);
  EXPECT_TRUE(app.store().state().clips.isEmpty());  // library only
  EXPECT_EQ(notesWritten(names), 12);
  EXPECT_EQ(modelSteps(), 12);
  EXPECT_EQ(whispers, QStringList{"indexed 12 files in the background — search_footage and the "
                                  "footage notes know them now"});
}

TEST_F(FootageIndexWiring, TenFilesGoToTheTimelineAndStartNoIndexing) {
  const QStringList names = cards("few", 10);
  QorVideoApp app(*qApp);
  app.open(names, media.path());
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return app.store().state().library.size() == 10; }, kLong));
  EXPECT_TRUE(
      TestSupport::staysFalse([&] { return modelSteps() > 0 || !whispers.isEmpty(); }, 1500));
  EXPECT_EQ(notesWritten(names), 0);
}
