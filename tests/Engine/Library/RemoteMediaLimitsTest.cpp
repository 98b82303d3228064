// Downloads that would never end on their own: an endless body, an endless
// redirect body, a body announced larger than the cap, a trickle and a
// cancelled transfer each end within the limits the test sets, with their
// sentence and nothing left in the folder. A loopback server writes bodies
// for as long as the client reads them.

#include "Engine/Library/RemoteMedia.h"
#include "support/TestSupport.h"

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Answers by path: "/endless" (200, no length, bytes for ever), "/huge"
// (200 announcing 1 TB), "/hop" (302 to "/good" with an endless body),
// "/good" (4 KiB of media), "/trickle" (200, one byte every 20 ms).
class EndlessServer : public QObject {
 public:
  EndlessServer() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequest(socket); });
      }
    });
  }
  QString url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  int requests = 0;

 private:
  void onRequest(QTcpSocket* socket) {
    if (socket->property("answered").toBool()) return;
    QByteArray& head = heads_[socket];
    head += socket->readAll();
    if (!head.contains("\r\n\r\n")) return;
    socket->setProperty("answered", true);
    ++requests;
    const QByteArray path = head.split(' ').value(1);
    if (path == "/good") {
      socket->write(
          "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: 4096\r\n"
          "Connection: close\r\n\r\n" +
          QByteArray(4096, 'm'));
      socket->disconnectFromHost();
      return;
    }
    if (path == "/trickle") {
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n\r\n");
      auto* timer = new QTimer(socket);
      connect(timer, &QTimer::timeout, socket, [socket] { socket->write("m"); });
      timer->start(20);
      return;
    }
    if (path == "/hop")
      socket->write("HTTP/1.1 302 Found\r\nLocation: /good\r\nContent-Type: text/plain\r\n\r\n");
    else if (path == "/huge")
      socket->write(
          "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n"
          "Content-Length: 1000000000000\r\n\r\n");
    else
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n\r\n");
    pump(socket);
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket] { pump(socket); });
  }
  // Keeps a little in the socket's queue until the peer goes.
  static void pump(QTcpSocket* socket) {
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    while (socket->bytesToWrite() < 256 * 1024) socket->write(QByteArray(64 * 1024, 'm'));
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> heads_;
};

class DownloadLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.folder = folder_.path();
    options_.allowPrivate = [](const QUrl&) { return true; };
    options_.maxBytes = 512 * 1024;
  }

  // Starts the download and waits for its outcome, however long it takes
  // within the test's generous bound.
  RemoteMedia::Outcome fetch(const QString& url, const std::function<void()>& meanwhile = {}) {
    auto outcome = std::make_shared<std::optional<RemoteMedia::Outcome>>();
    auto run = [](QString link, RemoteMedia::Options options,
                  std::shared_ptr<std::optional<RemoteMedia::Outcome>> into) -> QCoro::Task<> {
      into->emplace(co_await RemoteMedia::download(link, options));
    };
    QCoro::Task<> task = run(url, options_, outcome);
    if (meanwhile) meanwhile();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return outcome->has_value(); }, 120000));
    return outcome->value_or(RemoteMedia::Outcome{});
  }
  QStringList left() const {
    return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  EndlessServer server_;
  QTemporaryDir folder_;
  RemoteMedia::Options options_;
};

TEST_F(DownloadLimits, EndlessAndOversizedBodiesStopAtTheCap) {
  for (const char* path : {"/endless", "/huge"}) {
    SCOPED_TRACE(path);
    const RemoteMedia::Outcome got = fetch(server_.url(path));
    ASSERT_TRUE(got.error);
    EXPECT_TRUE(got.error->message.startsWith("That file is larger than I can download here ("))
        << got.error->message.toStdString();
    EXPECT_TRUE(
        got.error->message.contains("at most, set by the free space in " + folder_.path() +
                                    " and the download limit), so I stopped and kept nothing."))
        << got.error->message.toStdString();
    EXPECT_TRUE(left().isEmpty()) << left().join(", ").toStdString();
  }
}

TEST_F(DownloadLimits, ARedirectsBodyIsNeverRead) {
  // The redirect's body never ends: the hop is taken from its head alone.
  const RemoteMedia::Outcome got = fetch(server_.url("/hop"));
  ASSERT_FALSE(got.error) << got.error->message.toStdString();
  EXPECT_EQ(QFileInfo(got.path).size(), 4096);
  EXPECT_EQ(left(), QStringList{"good.wav"});
}

TEST_F(DownloadLimits, ATrickleEndsAtTheDeadline) {
  options_.deadlineMs = 1500;
  const RemoteMedia::Outcome got = fetch(server_.url("/trickle"));
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->message,
            "The download did not finish within 2 seconds, so I stopped it and kept nothing. Ask "
            "the user to download the file and give you the path instead.");
  EXPECT_TRUE(left().isEmpty()) << left().join(", ").toStdString();
}

TEST_F(DownloadLimits, CancelStopsATransferInFlight) {
  const RemoteMedia::Outcome got = fetch(server_.url("/trickle"), [&] {
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server_.requests == 1; }, 60000));
    options_.cancel.cancel();  // the flag the download holds a copy of
  });
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->message, "The download was stopped; nothing was saved.");
  EXPECT_TRUE(left().isEmpty()) << left().join(", ").toStdString();

  // Raised before the start, nothing is requested.
  const RemoteMedia::Outcome early = fetch(server_.url("/good"));
  ASSERT_TRUE(early.error);
  EXPECT_EQ(server_.requests, 1);
}

}  // namespace
