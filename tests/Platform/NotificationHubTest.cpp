#include "Platform/NotificationHub.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <memory>

namespace {

QThread* mainThread() { return QCoreApplication::instance()->thread(); }

// Runs `f` on a pool thread and blocks until it is done. (A future's
// waitForFinished() may run a task that hasn't started on the waiting thread.)
void onPoolThread(const std::function<void()>& f) {
  QSemaphore done;
  QThreadPool::globalInstance()->start([&] {
    f();
    done.release();
  });
  done.acquire();
}

TEST(NotificationHub, PostOnTheMainThreadCallsObserversOfThatNameInOrderBeforeReturning) {
  NotificationHub hub;
  QStringList calls;
  hub.addObserver(QStringLiteral("qor.agentProgress"),
                  [&](const QVariant& p) { calls << QStringLiteral("first ") + p.toString(); });
  hub.addObserver(QStringLiteral("qor.agentWhisper"),
                  [&](const QVariant&) { calls << QStringLiteral("other"); });
  hub.addObserver(QStringLiteral("qor.agentProgress"),
                  [&](const QVariant& p) { calls << QStringLiteral("second ") + p.toString(); });

  hub.post(QStringLiteral("qor.agentProgress"), QStringLiteral("Reading footage…"));
  EXPECT_EQ(calls, (QStringList{QStringLiteral("first Reading footage…"),
                                QStringLiteral("second Reading footage…")}));

  calls.clear();
  hub.post(QStringLiteral("qor.nobodyListens"));
  hub.post(QStringLiteral("qor.AgentProgress"));  // names are case-sensitive
  EXPECT_TRUE(calls.isEmpty());
}

TEST(NotificationHub, PayloadArrivesAsPosted) {
  NotificationHub hub;
  QList<QVariant> seen;
  hub.addObserver(QStringLiteral("qor.bridgeEdit"), [&](const QVariant& p) { seen << p; });
  const QVariantMap edit{{QStringLiteral("tool"), QStringLiteral("split_clip")},
                         {QStringLiteral("ok"), true}};
  hub.post(QStringLiteral("qor.bridgeEdit"), edit);
  hub.post(QStringLiteral("qor.bridgeEdit"));
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].toMap(), edit);
  EXPECT_FALSE(seen[1].isValid());
}

TEST(NotificationHub, PostsFromWorkerThreadsAreDeliveredOnTheMainThread) {
  NotificationHub hub;
  QList<QThread*> ranOn;
  QStringList payloads;
  hub.addObserver(QStringLiteral("qor.transcriptReady"), [&](const QVariant& p) {
    ranOn << QThread::currentThread();
    payloads << p.toString();
  });

  QThread* poster = nullptr;
  onPoolThread([&] {
    poster = QThread::currentThread();
    hub.post(QStringLiteral("qor.transcriptReady"), QStringLiteral("pool"));
  });
  // Queued: nothing runs until the main thread's event loop turns.
  EXPECT_TRUE(ranOn.isEmpty());

  std::unique_ptr<QThread> thread(QThread::create(
      [&] { hub.post(QStringLiteral("qor.transcriptReady"), QStringLiteral("thread")); }));
  thread->start();
  thread->wait();

  ASSERT_TRUE(TestSupport::waitUntil([&] { return ranOn.size() == 2; }));
  EXPECT_NE(poster, mainThread());
  EXPECT_EQ(ranOn, (QList<QThread*>{mainThread(), mainThread()}));
  EXPECT_EQ(payloads, (QStringList{QStringLiteral("pool"), QStringLiteral("thread")}));
}

TEST(NotificationHub, SharedHubDeliversOnTheMainThreadWhoeverCreatedIt) {
  onPoolThread([] { NotificationHub::shared(); });
  QThread* ranOn = nullptr;
  const ObserverToken token = NotificationHub::shared().addObserver(
      QStringLiteral("qor.projectOpened"),
      [&](const QVariant&) { ranOn = QThread::currentThread(); });
  onPoolThread([] { NotificationHub::shared().post(QStringLiteral("qor.projectOpened")); });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return ranOn != nullptr; }));
  EXPECT_EQ(ranOn, mainThread());
  NotificationHub::shared().removeObserver(token);
}

TEST(NotificationHub, RemovedObserversAreNotCalled) {
  NotificationHub hub;
  int calls = 0;
  const ObserverToken token =
      hub.addObserver(QStringLiteral("qor.projectReset"), [&](const QVariant&) { ++calls; });
  EXPECT_TRUE(token.isValid());
  hub.post(QStringLiteral("qor.projectReset"));
  hub.removeObserver(token);
  hub.removeObserver(token);            // twice is harmless
  hub.removeObserver(ObserverToken());  // so is an invalid token
  hub.post(QStringLiteral("qor.projectReset"));
  EXPECT_EQ(calls, 1);

  // A removal between a worker's post and its delivery wins.
  const ObserverToken late =
      hub.addObserver(QStringLiteral("qor.projectReset"), [&](const QVariant&) { ++calls; });
  onPoolThread([&] { hub.post(QStringLiteral("qor.projectReset")); });
  hub.removeObserver(late);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
}

TEST(NotificationHub, ObserversWithAContextDieWithIt) {
  NotificationHub hub;
  int calls = 0;
  auto context = std::make_unique<QObject>();
  hub.addObserver(QStringLiteral("qor.voiceLearned"), context.get(),
                  [&](const QVariant&) { ++calls; });
  hub.post(QStringLiteral("qor.voiceLearned"));
  EXPECT_EQ(calls, 1);

  // Posted from a worker while the context is alive, delivered after it died.
  onPoolThread([&] { hub.post(QStringLiteral("qor.voiceLearned")); });
  context.reset();
  QCoreApplication::processEvents();
  hub.post(QStringLiteral("qor.voiceLearned"));
  EXPECT_EQ(calls, 1);
}

TEST(NotificationHub, ManyObserversMayShareOneContext) {
  NotificationHub hub;
  int calls = 0;
  auto context = std::make_unique<QObject>();
  for (const char* name : {"qor.agentProgress", "qor.submitPrompt", "qor.agentProgress"})
    hub.addObserver(QString::fromLatin1(name), context.get(), [&](const QVariant&) { ++calls; });
  hub.post(QStringLiteral("qor.agentProgress"));
  EXPECT_EQ(calls, 2);
  context.reset();  // every observer of the context goes with it
  hub.post(QStringLiteral("qor.agentProgress"));
  hub.post(QStringLiteral("qor.submitPrompt"));
  EXPECT_EQ(calls, 2);
}

TEST(NotificationHub, ObserversMayChangeTheTableWhileADeliveryRuns) {
  NotificationHub hub;
  QStringList calls;
  ObserverToken second;
  hub.addObserver(QStringLiteral("qor.submitPrompt"), [&](const QVariant&) {
    calls << QStringLiteral("first");
    hub.removeObserver(second);
    hub.addObserver(QStringLiteral("qor.submitPrompt"),
                    [&](const QVariant&) { calls << QStringLiteral("added"); });
    hub.post(QStringLiteral("qor.composerSeed"));  // nested post
  });
  second = hub.addObserver(QStringLiteral("qor.submitPrompt"),
                           [&](const QVariant&) { calls << QStringLiteral("second"); });
  hub.addObserver(QStringLiteral("qor.composerSeed"),
                  [&](const QVariant&) { calls << QStringLiteral("nested"); });

  hub.post(QStringLiteral("qor.submitPrompt"));
  // The removed observer is skipped; the one added hears only later posts.
  EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("nested")}));
}

TEST(NotificationHub, QueuedPostsDieWithTheHub) {
  int calls = 0;
  {
    NotificationHub hub;
    hub.addObserver(QStringLiteral("qor.projectOpened"), [&](const QVariant&) { ++calls; });
    onPoolThread([&] { hub.post(QStringLiteral("qor.projectOpened")); });
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

}  // namespace
