// One hosted call against the loopback stand-in: whole bodies in memory and
// to a file, every attack ending within the deadline with bounded memory, a
// short sentence and no file; refusals read to their small cap; the cancel;
// and service texts cleaned. The calls run twice: with a small body (Qt's
// HTTP layer sends it) and with a large one (HostedUpload sends it), and
// each must end the same way.

#include "Platform/HostedCall.h"
#include "Platform/HostedUpload.h"
#include "support/HostedAttacks.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <optional>

namespace hostedcalltest {

using HostedAttacks::Attack;
using Reply = StandInBackend::Reply;

std::optional<Result<HostedCall::Reply>> sendNow(HostedCall::Call call) {
  std::optional<Result<HostedCall::Reply>> out;
  auto run = [&]() -> QCoro::Task<> { out.emplace(co_await HostedCall::send(std::move(call))); };
  auto task = run();
  TestSupport::waitUntil([&] { return out.has_value(); });
  return out;
}

QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The parameter: the body is large enough for HostedUpload.
struct HostedCallFixture : ::testing::TestWithParam<bool> {
  StandInBackend backend;
  QTemporaryDir dir;
  const QByteArray sent = GetParam() ? QByteArray(HostedUpload::kSmallestBody, 'x') : "{}";
  HostedCall::Call call(const QString& path, HostedCall::Kind kind = HostedCall::Kind::json) {
    HostedCall::Call c;
    c.url = backend.url().resolved(QUrl(path));
    c.body = sent;
    c.contentType = "application/json";
    c.kind = kind;
    c.service = QStringLiteral("the test service");
    return c;
  }
};

TEST_P(HostedCallFixture, WholeBodiesComeBackAndFilesAreRenamedWhenWhole) {
  const QByteArray body(300'000, 'b');
  backend.enqueue("/a", Reply::text(200, body));
  const auto inMemory = sendNow(call("/a"));
  ASSERT_TRUE(inMemory && inMemory->ok()) << inMemory->error().reason.toStdString();
  EXPECT_EQ((*inMemory)->status, 200);
  EXPECT_EQ((*inMemory)->body, body);
  // The request arrived whole, with its method and type; also as a PUT.
  ASSERT_EQ(backend.requests("/a").size(), 1);
  EXPECT_EQ(backend.requests("/a")[0].method, "POST");
  EXPECT_EQ(backend.requests("/a")[0].headers.value("content-type"), "application/json");
  EXPECT_EQ(backend.requests("/a")[0].body, sent);
  backend.enqueue("/put", Reply::text(201, "made"));
  HostedCall::Call put = call("/put");
  put.method = "PUT";
  const auto made = sendNow(put);
  ASSERT_TRUE(made && made->ok()) << made->error().reason.toStdString();
  EXPECT_EQ((*made)->status, 201);
  EXPECT_EQ((*made)->body, "made");
  ASSERT_EQ(backend.requests("/put").size(), 1);
  EXPECT_EQ(backend.requests("/put")[0].method, "PUT");
  EXPECT_EQ(backend.requests("/put")[0].body, sent);

  backend.enqueue("/b", Reply::text(200, body));
  HostedCall::Call toFile = call("/b", HostedCall::Kind::video);
  toFile.file = dir.filePath("result.mp4");
  QString lookedAt;
  toFile.acceptFile = [&lookedAt](const QString& part, CancelFlag) -> std::optional<QString> {
    lookedAt = part;
    return std::nullopt;
  };
  const auto kept = sendNow(toFile);
  ASSERT_TRUE(kept && kept->ok()) << kept->error().reason.toStdString();
  EXPECT_EQ((*kept)->file, toFile.file);
  EXPECT_EQ(lookedAt, toFile.file + ".part");
  QFile f(toFile.file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), body);
  EXPECT_EQ(filesIn(dir.path()), QStringList{"result.mp4"});

  // The check refuses: its sentence, and neither the file nor its part.
  backend.enqueue("/c", Reply::text(200, body));
  HostedCall::Call refused = call("/c", HostedCall::Kind::video);
  refused.file = dir.filePath("other.mp4");
  refused.acceptFile = [](const QString&, CancelFlag) -> std::optional<QString> {
    return QStringLiteral("That is no movie.");
  };
  const auto no = sendNow(refused);
  ASSERT_TRUE(no && !no->ok());
  EXPECT_EQ(no->error().reason, "That is no movie.");
  EXPECT_EQ(filesIn(dir.path()), QStringList{"result.mp4"});
}

TEST_P(HostedCallFixture, AttacksEndWithinTheDeadlineAndKeepNothing) {
  HostedAttacks::ShortLimits limits;
  struct Case {
    Attack attack;
    QString sentence;  // the start of the error, or of the refusal's body
  };
  const Case cases[] = {
      {Attack::hugeLengthCut, "The test service sent more than 4 MiB"},
      {Attack::cutWithinCap, "The reply of the test service was cut short (1 MiB of"},
      {Attack::endless, "The test service sent more than 4 MiB"},
      {Attack::drip, "The test service did not answer within 3 seconds"},
      {Attack::hugeJsonError, "refusal"},
      {Attack::longErrorText, "refusal"},
  };
  for (const bool toFile : {false, true}) {
    for (const Case& c : cases) {
      limits.setFor(c.attack);
      SCOPED_TRACE(std::string(HostedAttacks::nameOf(c.attack)) + (toFile ? " to a file" : ""));
      backend.enqueue("/attack", HostedAttacks::reply(c.attack, "application/octet-stream"));
      HostedCall::Call attacked = call("/attack", HostedCall::Kind::sound);
      if (toFile) attacked.file = dir.filePath("take.mp3");
      HostedAttacks::PeakMemory memory;
      QElapsedTimer clock;
      clock.start();
      const auto got = sendNow(attacked);
      ASSERT_TRUE(got.has_value());
      EXPECT_LT(clock.elapsed(), HostedAttacks::kEndWithin.count());
      EXPECT_LT(memory.growth(), HostedAttacks::kPeakGrowth);
      EXPECT_TRUE(filesIn(dir.path()).isEmpty()) << filesIn(dir.path()).join(", ").toStdString();
      if (c.sentence == "refusal") {
        // A refusal comes back as its status and at most the small cap of
        // its body.
        ASSERT_TRUE(got->ok()) << got->error().reason.toStdString();
        EXPECT_EQ((*got)->status, 500);
        EXPECT_LE((*got)->body.size(), HostedCall::kErrorBodyMaxBytes);
        EXPECT_EQ((*got)->bodyCut, c.attack == Attack::hugeJsonError);
        const QString text = HostedCall::errorOf((*got)->body);
        if (c.attack == Attack::longErrorText) {
          EXPECT_EQ(text.size(), HostedCall::kErrorTextLimit);
          EXPECT_TRUE(text.startsWith("xxx")) << text.toStdString();
          EXPECT_TRUE(text.endsWith(QChar(0x2026)));
        }
        continue;
      }
      ASSERT_FALSE(got->ok());
      EXPECT_TRUE(got->error().reason.startsWith(c.sentence)) << got->error().reason.toStdString();
      EXPECT_LT(got->error().reason.size(), 200);
      EXPECT_EQ(got->error().kind, QorError::Kind::hostedFailed);
    }
  }
}

// A body without end from a peer that writes as fast as the loopback
// takes it: what the call holds grows by Qt's read buffer (a body bound for
// a file) or by the body up to its cap (in memory), never by what the
// network layer ran ahead with, whatever the verb. Each case ends at its
// cap; the bounds are far under what an unheld reply reaches (the whole
// cap, and more) and far over what a loaded machine adds.
TEST_P(HostedCallFixture, AnEndlessBodyIsHeldToTheReadBuffer) {
  constexpr qint64 kFileCap = 512LL << 20;
  constexpr qint64 kMemoryCap = 128LL << 20;
  HostedCall::Limits l;
  l.videoBytes = kFileCap;
  l.soundBytes = kMemoryCap;
  l.deadline = std::chrono::minutes(10);
  HostedCall::setLimits(l);
  struct Restore {
    ~Restore() { HostedCall::setLimits({}); }
  } restore;
  EndlessPeer peer("video/mp4");
  struct Case {
    const char* name;
    QByteArray method;
    bool toFile;
    qint64 bound;  // of the peak growth of anonymous memory
  };
  const Case cases[] = {
      {"a POST to a file", "POST", true, 192LL << 20},
      {"a GET to a file", "GET", true, 192LL << 20},
      {"a POST in memory", "POST", false, kMemoryCap + (64LL << 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostedCall::Call endless =
        call("/endless", c.toFile ? HostedCall::Kind::video : HostedCall::Kind::sound);
    endless.url = peer.url().resolved(QUrl("/endless"));
    endless.method = c.method;
    if (c.method == "GET") endless.body.clear();
    if (c.toFile) endless.file = dir.filePath("result.mp4");
    HostedAttacks::PeakMemory memory;
    const auto got = sendNow(endless);
    const qint64 growth = memory.growth();
    ASSERT_TRUE(got && !got->ok());
    EXPECT_TRUE(got->error().reason.startsWith("The test service sent more than"))
        << got->error().reason.toStdString();
    // AddressSanitizer's quarantine keeps the freed read buffers resident
    // (a run with quarantine_size_mb=0 holds to the bounds).
    if (!TestSupport::kAddressSanitizer) EXPECT_LT(growth, c.bound) << (growth >> 20) << " MiB";
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
  }
}

TEST_P(HostedCallFixture, ACancelEndsTheCallAtOnce) {
  backend.enqueue("/held", Reply::silent());
  HostedCall::Call held = call("/held");
  held.file = dir.filePath("held.mp4");
  CancelFlag stop = held.cancel;
  QTimer::singleShot(200, [stop]() mutable { stop.cancel(); });
  const auto got = sendNow(held);
  ASSERT_TRUE(got && !got->ok());
  EXPECT_EQ(got->error().reason, "The request to the test service was stopped; nothing was kept.");
  EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

TEST_P(HostedCallFixture, NoAnswerIsAFailureToReachTheService) {
  // A port that was just free: nothing listens there.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();
  HostedCall::Call nowhere = call("/a");
  nowhere.url = QUrl(QStringLiteral("http://127.0.0.1:%1/a").arg(port));
  const auto got = sendNow(nowhere);
  ASSERT_TRUE(got && !got->ok());
  EXPECT_TRUE(got->error().reason.startsWith("Couldn't reach the test service ("))
      << got->error().reason.toStdString();
  EXPECT_EQ(got->error().kind, QorError::Kind::hostedFailed);
}

// A TLS server whose certificate no authority vouches for (made here, for
// 127.0.0.1): the call fails as unreachable and the body never reaches it.
TEST_P(HostedCallFixture, AServerWhoseCertificateCannotBeVerifiedGetsNothing) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  const QString key = dir.filePath(QStringLiteral("key.pem"));
  const QString cert = dir.filePath(QStringLiteral("cert.pem"));
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                 "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  if (!openssl.waitForStarted()) GTEST_SKIP() << "no openssl command to make a certificate";
  ASSERT_TRUE(openssl.waitForFinished(60'000));
  ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
  QFile keyFile(key);
  QFile certFile(cert);
  ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));

  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
  tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
  QSslServer server;
  server.setSslConfiguration(tls);
  qint64 received = 0;
  int connections = 0;
  // A connection is handed over only once its handshake succeeds; every
  // socket is watched from the handshake's start.
  QObject::connect(&server, &QSslServer::startedEncryptionHandshake, [&](QSslSocket* socket) {
    ++connections;
    QObject::connect(socket, &QIODevice::readyRead,
                     [&, socket] { received += socket->readAll().size(); });
  });
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));

  HostedCall::Call secure = call("/a");
  secure.url = QUrl(QStringLiteral("https://127.0.0.1:%1/a").arg(server.serverPort()));
  const auto got = sendNow(secure);
  ASSERT_TRUE(got && !got->ok());
  EXPECT_TRUE(got->error().reason.startsWith("Couldn't reach the test service ("))
      << got->error().reason.toStdString();
  EXPECT_EQ(got->error().kind, QorError::Kind::hostedFailed);
  EXPECT_GE(connections, 1) << "the call came as far as the handshake";
  EXPECT_EQ(received, 0) << "no byte of the request got through";
}

INSTANTIATE_TEST_SUITE_P(Transports, HostedCallFixture, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "largeBody" : "smallBody");
                         });

TEST(HostedCallText, ServiceTextsAreCleanedAndCut) {
  struct Case {
    const char* name;
    QString in;
    QString out;
  } cases[] = {
      {"markup and entities", "<b>Quota</b> exceeded,\n try <a href='x'>later</a> &amp; again",
       "Quota exceeded, try later & again"},
      {"a script's text stays, its tags go", "<script>alert(1)</script>ok", "alert(1)ok"},
      {"bidirectional override", "a\u202Eb", "a b"},
      {"an unclosed tag", "fine <img src=", "fine"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HostedCall::cleanText(c.in), c.out);
  }
  // Cut to 200 with an ellipsis, however long the text (16 MiB here).
  const QString huge(16 << 20, u'y');
  const QString cut = HostedCall::cleanText(huge);
  EXPECT_EQ(cut.size(), HostedCall::kErrorTextLimit);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
  EXPECT_EQ(HostedCall::errorOf(R"({"error":"<i>busy</i>"})"), "busy");
  EXPECT_EQ(HostedCall::errorOf(R"({"error":{"message":"x"}})"), "");
  EXPECT_EQ(HostedCall::errorOf("not json"), "");
  EXPECT_EQ(HostedCall::sizeText(512LL << 20), "512 MiB");
  EXPECT_EQ(HostedCall::sizeText(3LL << 29), "1.5 GiB");
  EXPECT_EQ(HostedCall::sizeText(12), "12 bytes");
}

}  // namespace hostedcalltest
