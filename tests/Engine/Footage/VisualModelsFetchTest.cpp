// The model install's fetch against hosts that answer badly: an error or a
// redirect with a long body, a body longer than pinned, a drip. A small
// server of this file writes the scripted head and then its body as fast as
// the client takes it, or a byte at a time, and counts what it handed over.

#include "Engine/Footage/VisualModels.h"
#include "support/TestSupport.h"
#include "support/VisualInstallFixture.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

using namespace VisualInstallFixture;

// Answers every connection with `head` and then `bodyBytes` bytes of 'x':
// in 256 KiB writes while less than 1 MiB waits to go out, or one byte each
// `dripMs` when that is set. Main thread.
class BadHost : public QObject {
 public:
  BadHost(QByteArray head, qint64 bodyBytes, int dripMs = 0)
      : head_(std::move(head)), bodyBytes_(bodyBytes), dripMs_(dripMs) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
  }

  QString url() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(server_.serverPort());
  }
  qint64 sent() const { return sent_; }
  bool bodyDone() const { return sent_ >= bodyBytes_; }
  int connections() const { return connections_; }
  // The client went away (or the body ended) on every connection.
  bool allClosed() const { return open_ == 0 && connections_ > 0; }

 private:
  void serve(QTcpSocket* socket) {
    ++connections_;
    ++open_;
    socket->setParent(this);
    auto pump = [this, socket] {
      if (socket->state() != QAbstractSocket::ConnectedState) return;
      while (!bodyDone() && socket->bytesToWrite() < (1 << 20)) {
        const qint64 n = std::min<qint64>(256 << 10, bodyBytes_ - sent_);
        socket->write(QByteArray(n, 'x'));
        sent_ += n;
      }
    };
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      --open_;
      socket->deleteLater();
    });
    // The request is not read: the head goes out at once.
    socket->write(head_);
    if (dripMs_ > 0) {
      auto* drip = new QTimer(socket);
      connect(drip, &QTimer::timeout, socket, [this, socket] {
        if (bodyDone() || socket->state() != QAbstractSocket::ConnectedState) return;
        socket->write("x");
        ++sent_;
      });
      drip->start(dripMs_);
    } else {
      connect(socket, &QTcpSocket::bytesWritten, socket, pump);
      pump();
    }
  }

  QTcpServer server_;
  QByteArray head_;
  qint64 bodyBytes_;
  int dripMs_;
  qint64 sent_ = 0;
  int connections_ = 0;
  int open_ = 0;
};

QByteArray head(const QByteArray& statusLine, qint64 length, const QByteArray& extra = {}) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/octet-stream\r\n" + extra +
         "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
}

QString finishInstall(QFuture<QString> future) {
  EXPECT_TRUE(TestSupport::waitUntil([&] { return future.isFinished(); }));
  return future.isFinished() ? future.result() : QStringLiteral("(still running)");
}

QStringList leftInFolder(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Only a 200 answer's body is read: any other answer, a redirect to an
// address the setting could not name, and a 200 longer than the pinned size
// are dropped at their head, while their 256 MiB body is still going out.
TEST(VisualModelsFetch, AnAnswerRefusedAtItsHeadIsNotReadOn) {
  constexpr qint64 kBody = qint64(256) << 20;
  // What the client may have taken before it dropped the connection: the
  // read buffer (4 MiB), the sockets' buffers and what the server queued.
  constexpr qint64 kAtMost = qint64(48) << 20;
  struct Case {
    const char* name;
    QByteArray head;
    QString error;
  };
  const QString failed = QStringLiteral("Could not download tokenizer.zip.");
  const Case cases[] = {
      {"a server error", head("500 Internal Server Error", kBody), failed},
      {"not found", head("404 Not Found", kBody), failed},
      {"a redirect to plain http on another computer",
       head("302 Found", kBody, "Location: http://models.example.org/tokenizer.zip\r\n"), failed},
      {"a 200 longer than the pinned size", head("200 OK", kBody),
       QStringLiteral("tokenizer.zip did not verify; it will be fetched again.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scope scope;
    BadHost host(c.head, kBody);
    UserDefaults::standard().setString(kURLKey, host.url() + kRoute);

    EXPECT_EQ(finishInstall(installAsync()), c.error);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return host.allClosed(); }));
    EXPECT_FALSE(host.bodyDone());
    EXPECT_LT(host.sent(), kAtMost);
    EXPECT_EQ(host.connections(), 1);
    EXPECT_EQ(leftInFolder(scope.folder), QStringList());
  }
}

// A redirect whose body drips is followed, or refused, at its head: the
// body is not waited for.
TEST(VisualModelsFetch, ARefusedRedirectEndsAtOnceThoughItsBodyDrips) {
  Scope scope;
  BadHost host(head("302 Found", 1000, "Location: http://models.example.org/tokenizer.zip\r\n"),
               1000, 100);
  UserDefaults::standard().setString(kURLKey, host.url() + kRoute);

  EXPECT_EQ(finishInstall(installAsync()), QStringLiteral("Could not download tokenizer.zip."));
  EXPECT_FALSE(host.bodyDone());  // 100 s of body: the fetch did not wait for it
  EXPECT_EQ(leftInFolder(scope.folder), QStringList());
}

// A body that keeps coming a byte at a time never trips the 60 s wait for
// bytes; the whole fetch's time limit ends it, and nothing is kept.
TEST(VisualModelsFetch, ADripEndsAtTheFetchTimeLimit) {
  Scope scope;
  const qint64 pinned = fixture(QStringLiteral("tokenizer.zip")).size();
  BadHost host(head("200 OK", pinned), pinned, 100);
  UserDefaults::standard().setString(kURLKey, host.url() + kRoute);
  VisualModels::testing::setFetchTimeLimit(std::chrono::seconds(2));

  const QString error = finishInstall(installAsync());
  VisualModels::testing::setFetchTimeLimit({});
  EXPECT_EQ(error,
            QStringLiteral("Could not download tokenizer.zip: the host took too long to send it."));
  EXPECT_FALSE(host.bodyDone());
  EXPECT_TRUE(TestSupport::waitUntil([&] { return host.allClosed(); }));
  EXPECT_EQ(leftInFolder(scope.folder), QStringList());
}

}  // namespace
