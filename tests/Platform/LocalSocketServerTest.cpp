// The line transport under the MCP socket: a held line stops reading until
// it is released, a peer that goes while a line is held is reported, and the
// socket file is the owner's alone. (The MCP tests drive the rest.)

#include "Platform/LocalSocketServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>

namespace {

struct Recorder {
  std::mutex lock;
  LocalSocketServer::ConnectionPtr held;
  std::atomic<int> abandoned{0};

  LocalSocketServer::Handlers handlers() {
    LocalSocketServer::Handlers h;
    h.line = [this](const LocalSocketServer::ConnectionPtr& c, const QByteArray& line) {
      LocalSocketServer::Hold hold;
      if (line == "hold") {
        std::lock_guard g(lock);
        held = c;
        hold.held = true;
        hold.abandoned = [this] { ++abandoned; };
      } else {
        c->sendLine("echo:" + line);
      }
      return hold;
    };
    h.tooLongLine = "too long";
    return h;
  }
  LocalSocketServer::ConnectionPtr heldConnection() {
    std::lock_guard g(lock);
    return held;
  }
};

QByteArray readLine(QLocalSocket& s) {
  while (!s.canReadLine())
    if (!s.waitForReadyRead(60000)) return {};
  return s.readLine().trimmed();
}

TEST(LocalSocketServer, AHeldLineStopsReadingUntilItIsReleased) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("lines.sock"));
  Recorder recorder;
  LocalSocketServer server(recorder.handlers());
  ASSERT_EQ(server.start(path), LocalSocketServer::Outcome::listening);
  EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
            QFile::ReadOwner | QFile::WriteOwner)
      << "the owner's alone";

  QLocalSocket client;
  client.connectToServer(path);
  ASSERT_TRUE(client.waitForConnected(60000));
  client.write("a\n\nhold\nb\n");
  ASSERT_TRUE(client.waitForBytesWritten(60000));
  EXPECT_EQ(readLine(client), "echo:a") << "the empty line is skipped";
  ASSERT_TRUE(TestSupport::waitUntil([&] { return recorder.heldConnection() != nullptr; }, 60000));
  EXPECT_FALSE(client.waitForReadyRead(200)) << "b waits for the held line";
  recorder.heldConnection()->sendLine("held done");
  recorder.heldConnection()->release();
  EXPECT_EQ(readLine(client), "held done");
  EXPECT_EQ(readLine(client), "echo:b");
  EXPECT_EQ(recorder.abandoned, 0) << "released before the peer went";
  client.disconnectFromServer();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return server.connectionCount() == 0; }, 60000));
  EXPECT_EQ(recorder.abandoned, 0);
}

TEST(LocalSocketServer, APeerThatGoesWhileALineIsHeldIsReported) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("lines.sock"));
  Recorder recorder;
  LocalSocketServer server(recorder.handlers());
  ASSERT_EQ(server.start(path), LocalSocketServer::Outcome::listening);
  {
    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(60000));
    client.write("hold\n");
    ASSERT_TRUE(client.waitForBytesWritten(60000));
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return recorder.heldConnection() != nullptr; }, 60000));
  }
  ASSERT_TRUE(TestSupport::waitUntil([&] { return recorder.abandoned == 1; }, 60000));
  recorder.heldConnection()->sendLine("too late");  // closed: nothing happens
  recorder.heldConnection()->release();
  // The connection's thread reports the abandoned line before it closes and
  // leaves the count.
  EXPECT_TRUE(TestSupport::waitUntil([&] { return server.connectionCount() == 0; }, 60000));
  server.stop();
  EXPECT_FALSE(QFileInfo::exists(path)) << "stop removes the socket it bound";
}

}  // namespace
