#include "Agent/Account/LoopbackAuth.h"
#include "Agent/Account/QorAccount.h"
#include "Agent/Account/QorBackend.h"
#include "Platform/UserDefaults.h"
#include "support/AgentTestSupport.h"
#include "support/OtherUser.h"
#include "support/StandInBackend.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <vector>

using AgentTestSupport::TestAccount;

namespace {

// Ports that were free a moment ago.
QList<quint16> freePorts(int count) {
  std::vector<std::unique_ptr<QTcpServer>> servers;
  QList<quint16> ports;
  for (int i = 0; i < count; ++i) {
    servers.push_back(std::make_unique<QTcpServer>());
    servers.back()->listen(QHostAddress::LocalHost, 0);
    ports.append(servers.back()->serverPort());
  }
  return ports;
}

struct Piece {
  QByteArray bytes;
  int delayMs = 0;
};

// Sends `pieces` to the listener and returns whatever it answered before
// closing the connection (or before `waitMs`).
QByteArray exchange(quint16 port, const QList<Piece>& pieces, int waitMs = 2000) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(1000)) return "(no connection)";
  QByteArray answer;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
  for (const Piece& p : pieces) {
    if (p.delayMs) TestSupport::pump(p.delayMs);
    socket.write(p.bytes);
    socket.flush();
  }
  TestSupport::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                         waitMs);
  return answer;
}

QByteArray jwt(const QJsonObject& claims) {
  const auto enc = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
  return QByteArray("{\"alg\":\"HS256\"}").toBase64(enc) + '.' +
         QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(enc) + ".signature";
}

// A GET of `query` as a browser on this machine sends it to the listener.
QByteArray callbackRequest(quint16 port, const QByteArray& query, const QByteArray& headers = {}) {
  return "GET /auth?" + query + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
         "\r\n" + headers + "\r\n";
}

// The "state" the sign-in request sent out in the callback page's address.
QByteArray stateSentIn(const QUrl& authorize) {
  const QUrl callback(QUrlQuery(authorize).queryItemValue("redirect_to", QUrl::FullyDecoded));
  return QUrlQuery(callback).queryItemValue("state").toLatin1();
}

const QByteArray kRefused =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: "
    "close\r\n\r\n";

const QByteArray kReply =
    "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: https://qor.example\r\nContent-Type: "
    "text/plain\r\n"
    "Content-Length: 2\r\nConnection: close\r\n\r\nok";

class SignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    backend.useAsBackend();
    qputenv("QOR_WEB_URL", "https://qor.example/");
  }
  void TearDown() override { qunsetenv("QOR_WEB_URL"); }

  QorAccountOptions options(int timeoutMs = 5000) {
    QorAccountOptions o;
    o.ports = freePorts(3);
    o.signInTimeout = std::chrono::milliseconds(timeoutMs);
    o.openBrowser = [this](const QUrl& url) { opened << url; };
    return o;
  }

  StandInBackend backend;
  QList<QUrl> opened;
};

}  // namespace

TEST(LoopbackRequest, ResultTextOfARequest) {
  struct Case {
    const char* name;
    QByteArray request;
    std::optional<QString> text;
  };
  const Case cases[] = {
      {"GET with query", "GET /auth?access_token=a%20b&x=1 HTTP/1.1\r\nHost: x\r\n\r\n",
       "access_token=a%20b&x=1"},
      {"GET without query", "GET /auth HTTP/1.1\r\n\r\n", ""},
      {"head not finished", "GET /auth?a=1 HTTP/1.1\r\nHost: x\r\n", std::nullopt},
      {"POST body", "POST /auth HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello+more", "hello"},
      {"POST body still arriving", "POST /auth HTTP/1.1\r\ncontent-length: 10\r\n\r\nabcd",
       std::nullopt},
      {"POST without length", "POST /auth HTTP/1.1\r\n\r\nabc", ""},
      {"POST with empty length", "POST /auth HTTP/1.1\r\nContent-Length:\r\n\r\nabc", ""},
      {"POST with negative length", "POST /auth HTTP/1.1\r\nContent-Length: -4\r\n\r\nabc", ""},
      {"longer word", "GET /authorize?a=1 HTTP/1.1\r\n\r\n", ""},
      {"deeper path", "GET /auth/x?a=1 HTTP/1.1\r\n\r\n", ""},
      {"other method", "PUT /auth?a=1 HTTP/1.1\r\n\r\n", ""},
      {"lower-case method", "get /auth?a=1 HTTP/1.1\r\n\r\n", ""},
      {"one word", "GET\r\n\r\n", ""},
      {"head not UTF-8", "GET /auth?\xff\xfe HTTP/1.1\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoopbackAuth::fragmentFromHTTP(c.request), c.text);
  }
}

TEST_F(SignIn, BrowserRoundTripThroughTheListener) {
  TestAccount t(std::nullopt, options());
  QorAccount& account = t.account();
  account.startGoogleSignIn();
  EXPECT_TRUE(account.isBusy());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].path(), "/auth/v1/authorize");
  const QUrlQuery query(opened[0]);
  EXPECT_EQ(query.queryItemValue("provider"), "google");
  const QByteArray state = stateSentIn(opened[0]);
  EXPECT_EQ(state.size(), 43);  // 32 random bytes
  EXPECT_EQ(query.queryItemValue("redirect_to", QUrl::FullyDecoded),
            "https://qor.example/auth/desktop-callback?dst=qor-video&state=" + state +
                "&port=" + QString::number(account.loopback().port()));
  ASSERT_TRUE(account.loopback().isListening());
  const quint16 port = account.loopback().port();

  const QByteArray token = jwt(QJsonObject{{"sub", "user-42"}, {"email", "ada@example.org"}});
  const QByteArray answer = exchange(
      port,
      {{callbackRequest(
          port, "access_token=" + token + "&refresh_token=r%2B1&expires_in=soon&state=" + state,
          "Origin: https://qor.example\r\n")}});
  EXPECT_EQ(answer, kReply);
  ASSERT_TRUE(account.session());
  EXPECT_EQ(account.session()->accessToken, QString::fromLatin1(token));
  EXPECT_EQ(account.session()->refreshToken, "r+1");
  EXPECT_EQ(account.session()->userId, "user-42");
  EXPECT_EQ(account.session()->email, "ada@example.org");
  EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(account.session()->expiresAt), 3540, 2);
  EXPECT_EQ(t.storedSession(), account.session());
  EXPECT_FALSE(account.isBusy());
  EXPECT_FALSE(account.lastError());
  EXPECT_FALSE(account.loopback().isListening());
}

TEST_F(SignIn, ListenerTakesTheFirstFreePortOfItsRange) {
  QTcpServer occupant;
  if (!occupant.listen(QHostAddress::LocalHost, LoopbackAuth::ports.at(0)))
    GTEST_SKIP() << "port " << LoopbackAuth::ports.at(0) << " is in use on this machine";
  LoopbackAuth listener;
  ASSERT_TRUE(listener.start());
  EXPECT_NE(listener.port(), LoopbackAuth::ports.at(0));
  EXPECT_TRUE(LoopbackAuth::ports.contains(listener.port()));
  EXPECT_EQ(LoopbackAuth::ports, (QList<quint16>{41217, 41218, 41219}));

  const QList<quint16> taken = freePorts(1);
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, taken[0]));
  EXPECT_FALSE(listener.start(taken));  // nothing free: no listener, no failure
  EXPECT_FALSE(listener.isListening());
}

// Another user holding the first port of the range gets nothing: the page
// is told the port this attempt's listener holds.
TEST_F(SignIn, TheCallbackNamesThePortTheListenerHolds) {
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
  QorAccountOptions o = options();
  o.ports.prepend(squatter.serverPort());
  TestAccount t(std::nullopt, o);
  t.account().startGoogleSignIn();
  ASSERT_EQ(opened.size(), 1);
  ASSERT_TRUE(t.account().loopback().isListening());
  const quint16 bound = t.account().loopback().port();
  EXPECT_NE(bound, squatter.serverPort());
  const QUrl callback(QUrlQuery(opened[0]).queryItemValue("redirect_to", QUrl::FullyDecoded));
  EXPECT_EQ(QUrlQuery(callback).queryItemValue("port"), QString::number(bound));
  EXPECT_EQ(QUrlQuery(callback).queryItemValue("dst"), "qor-video");

  // No port free: no listener, and the address names none.
  opened.clear();
  QorAccountOptions none = options();
  none.ports = {squatter.serverPort()};
  TestAccount u(std::nullopt, none);
  u.account().startGoogleSignIn();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_FALSE(u.account().loopback().isListening());
  const QUrl bare(QUrlQuery(opened[0]).queryItemValue("redirect_to", QUrl::FullyDecoded));
  EXPECT_FALSE(QUrlQuery(bare).hasQueryItem("port"));
}

// A process of another user that reaches the listener (a page of its own,
// a port scan) never sees a reply nor hands over a result.
TEST_F(SignIn, APeerOfAnotherUserIsRefused) {
  if (!TestSupport::canBecomeAnotherUser()) GTEST_SKIP() << "a second user needs root to become it";
  LoopbackAuth listener;
  listener.expectedState = "s1";
  QStringList delivered;
  listener.onFragment = [&](const QString& text) { delivered << text; };
  ASSERT_TRUE(listener.start(freePorts(3)));
  const quint16 port = listener.port();
  const QByteArray result = "access_token=a&refresh_token=b&state=s1";
  EXPECT_EQ(TestSupport::sendAsOtherUser(port, callbackRequest(port, result)),
            TestSupport::OtherUserOutcome::refused);
  EXPECT_TRUE(delivered.isEmpty());
  EXPECT_EQ(exchange(port, {{callbackRequest(port, result)}}, 60000),
            LoopbackAuth::reply(QString()));
  EXPECT_EQ(delivered, QStringList{QString::fromLatin1(result)});
}

// Connections that never send a request line go after the short deadline,
// so a full listener frees up for the browser's callback.
TEST_F(SignIn, IdleConnectionsAreDroppedAtTheRequestLineDeadline) {
  LoopbackAuth listener;
  listener.expectedState = "s1";
  listener.requestDeadline = std::chrono::milliseconds(600000);
  listener.requestLineDeadline = std::chrono::milliseconds(300);
  ASSERT_TRUE(listener.start(freePorts(3)));
  const quint16 port = listener.port();
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < LoopbackAuth::kMaxConnections; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    idle.back()->connectToHost(QHostAddress::LocalHost, port);
  }
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        return std::all_of(idle.begin(), idle.end(), [](const auto& c) {
          return c->state() == QAbstractSocket::UnconnectedState;
        });
      },
      60000));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return listener.openConnections() == 0; }, 60000));
  EXPECT_EQ(exchange(port, {{callbackRequest(port, "x=1&state=s1")}}, 60000),
            LoopbackAuth::reply(QString()));
}

TEST_F(SignIn, ListenerSurvivesSlowQuietAndOversizedRequests) {
  LoopbackAuth listener;
  listener.requestDeadline = std::chrono::milliseconds(300);
  listener.allowedOrigin = "https://qor.example";
  listener.expectedState = "s1";
  QStringList delivered;
  listener.onFragment = [&](const QString& text) { delivered << text; };
  ASSERT_TRUE(listener.start(freePorts(3)));
  const quint16 port = listener.port();
  const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";

  // A body that arrives in two packets is delivered whole.
  EXPECT_EQ(exchange(port, {{"POST /auth HTTP/1.1\r\n" + host + "Content-Length: 15\r\n\r\nabcd"},
                            {"=1&state=s1", 100}}),
            kReply);
  // A request that goes quiet is closed without a reply.
  QElapsedTimer quiet;
  quiet.start();
  EXPECT_EQ(exchange(port, {{"GET /auth?x=1 HTT"}}), "");
  EXPECT_LT(quiet.elapsed(), 1500);
  // Too many bytes without a complete request: closed at once, without a reply.
  listener.requestDeadline = std::chrono::milliseconds(10000);
  QElapsedTimer oversized;
  oversized.start();
  EXPECT_EQ(exchange(port, {{"GET /auth?" + QByteArray(70000, 'a')}}, 3000), "");
  EXPECT_LT(oversized.elapsed(), 2500);
  // The same with its blank line, sent in one go: still too long to answer.
  EXPECT_EQ(exchange(port, {{"GET /auth?" + QByteArray(70000, 'a') + " HTTP/1.1\r\n\r\n"}}, 3000),
            "");
  // An empty result carries no state: refused, not delivered.
  EXPECT_EQ(exchange(port, {{"GET /auth HTTP/1.1\r\n" + host + "\r\n"}}), kRefused);
  // And the listener still answers.
  EXPECT_EQ(exchange(port, {{callbackRequest(port, "last=1&state=s1")}}), kReply);
  EXPECT_EQ(delivered, (QStringList{"abcd=1&state=s1", "last=1&state=s1"}));
}

TEST_F(SignIn, ListenerHandsOverOnlyTheAttemptsOwnCallback) {
  LoopbackAuth listener;
  listener.allowedOrigin = "https://qor.example";
  listener.expectedState = "s3cr3t";
  listener.requestDeadline = std::chrono::milliseconds(400);
  QStringList delivered;
  listener.onFragment = [&](const QString& text) { delivered << text; };
  ASSERT_TRUE(listener.start(freePorts(3)));
  const quint16 port = listener.port();
  const QByteArray good = "access_token=a&refresh_token=b&state=s3cr3t";
  const QByteArray own = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";

  const struct {
    const char* name;
    QByteArray request;
  } refused[] = {
      {"foreign Host", "GET /auth?" + good + " HTTP/1.1\r\nHost: evil.example:" +
                           QByteArray::number(port) + "\r\n\r\n"},
      {"another port", "GET /auth?" + good + " HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n"},
      {"no Host", "GET /auth?" + good + " HTTP/1.1\r\n\r\n"},
      {"foreign Origin", callbackRequest(port, good, "Origin: https://evil.example\r\n")},
      {"opaque Origin", callbackRequest(port, good, "Origin: null\r\n")},
      {"POST from a foreign page", "POST /auth HTTP/1.1\r\n" + own +
                                       "Origin: https://evil.example\r\nContent-Length: " +
                                       QByteArray::number(good.size()) + "\r\n\r\n" + good},
      {"missing state", callbackRequest(port, "access_token=a&refresh_token=b")},
      {"empty state", callbackRequest(port, "access_token=a&refresh_token=b&state=")},
      {"wrong state", callbackRequest(port, "access_token=a&refresh_token=b&state=s3cr3T")},
      {"longer state", callbackRequest(port, "access_token=a&refresh_token=b&state=s3cr3tt")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exchange(port, {{c.request}}), kRefused);
  }
  EXPECT_TRUE(delivered.isEmpty());

  // A slow client: one byte at a time keeps no connection past its deadline.
  {
    const QByteArray request = callbackRequest(port, good);
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(slow.waitForConnected(1000));
    QElapsedTimer clock;
    clock.start();
    for (qsizetype i = 0; i < request.size() && slow.state() == QAbstractSocket::ConnectedState;
         ++i) {
      slow.write(request.mid(i, 1));
      slow.flush();
      TestSupport::pump(50);
    }
    EXPECT_EQ(slow.state(), QAbstractSocket::UnconnectedState);
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_TRUE(slow.readAll().isEmpty());
  }

  // 2,000 connections, 40 at a time (within the system's queue of
  // connections not yet taken): no more than the cap is ever held open, and
  // none gets an answer.
  {
    listener.requestDeadline = std::chrono::milliseconds(100);
    int most = 0;
    int answered = 0;
    for (int batch = 0; batch < 50; ++batch) {
      std::vector<std::unique_ptr<QTcpSocket>> flood;
      for (int i = 0; i < 40; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        flood.back()->connectToHost(QHostAddress::LocalHost, port);
      }
      const bool settled = TestSupport::waitUntil(
          [&] {
            most = std::max(most, listener.openConnections());
            return std::all_of(flood.begin(), flood.end(), [](const auto& s) {
              return s->state() == QAbstractSocket::UnconnectedState;
            });
          },
          10000);
      ASSERT_TRUE(settled) << "batch " << batch << " was not closed by the listener";
      for (const auto& s : flood) answered += s->bytesAvailable() > 0 ? 1 : 0;
    }
    EXPECT_GT(most, 0);
    EXPECT_LE(most, LoopbackAuth::kMaxConnections);
    EXPECT_EQ(answered, 0);
  }
  EXPECT_TRUE(delivered.isEmpty());

  // The attempt's own callback still gets through once the flood has gone.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return listener.openConnections() == 0; }, 3000));
  EXPECT_EQ(exchange(port, {{callbackRequest(port, good, "Origin: https://qor.example\r\n")}}),
            kReply);
  EXPECT_EQ(delivered, QStringList{QString::fromLatin1(good)});
}

TEST_F(SignIn, ResultsApplyOnlyDuringAnAttempt) {
  TestAccount t(std::nullopt, options());
  QorAccount& account = t.account();

  // No attempt: a URL carrying tokens changes nothing.
  account.handleCallback(QUrl("qor-video://auth#access_token=a&refresh_token=b"));
  EXPECT_FALSE(account.session());

  account.startGoogleSignIn();
  const QByteArray state = stateSentIn(opened.last());
  const quint16 port = account.loopback().port();
  // A probe without the attempt's state is refused and changes nothing, by
  // either road.
  EXPECT_EQ(exchange(port, {{callbackRequest(port, "probe=1")}}), kRefused);
  account.handleCallback(QUrl("qor-video://auth"));
  account.handleCallback(QUrl("qor-video://auth#access_token=x&refresh_token=y&state=guess"));
  account.handleCallback(QUrl("qor-video://auth#error=access_denied"));
  EXPECT_TRUE(account.isBusy());
  EXPECT_TRUE(account.loopback().isListening());
  EXPECT_FALSE(account.lastError());
  EXPECT_FALSE(account.session());

  account.handleCallback(
      QUrl("qor-video://auth#error=access_denied&error_description=User+said+no&state=" + state));
  EXPECT_EQ(account.lastError(), "User said no");
  EXPECT_FALSE(account.isBusy());
  EXPECT_FALSE(account.session());
  EXPECT_FALSE(account.loopback().isListening());

  account.startGoogleSignIn();
  EXPECT_FALSE(account.lastError());
  // The first attempt's state is spent.
  account.handleCallback(QUrl("qor://auth?access_token=a&refresh_token=b&state=" + state));
  EXPECT_FALSE(account.session());
  account.handleCallback(
      QUrl("qor://auth?access_token=a&refresh_token=b&state=" + stateSentIn(opened.last())));
  ASSERT_TRUE(account.session());
  EXPECT_EQ(account.session()->userId, "");  // "a" has no readable claims
  // A second result after the attempt ended is dropped.
  account.handleCallback(
      QUrl("qor://auth?access_token=c&refresh_token=d&state=" + stateSentIn(opened.last())));
  EXPECT_EQ(account.session()->accessToken, "a");
}

TEST_F(SignIn, ACallbackWithNeitherTokenNorErrorEndsTheAttemptAtOnce) {
  TestAccount t(std::nullopt, options(60000));
  QorAccount& account = t.account();
  // By the listener and by the desktop's URL handler.
  for (const bool listener : {true, false}) {
    SCOPED_TRACE(listener ? "listener" : "URL");
    account.startGoogleSignIn();
    const QByteArray state = stateSentIn(opened.last());
    if (listener) {
      const quint16 port = account.loopback().port();
      EXPECT_EQ(exchange(port, {{callbackRequest(port, "state=" + state)}}), kReply);
    } else {
      account.handleCallback(QUrl("qor-video://auth#state=" + state));
    }
    EXPECT_FALSE(account.isBusy());
    EXPECT_EQ(account.lastError(), "Sign-in didn't complete. Try again.");
    EXPECT_FALSE(account.session());
    EXPECT_FALSE(account.loopback().isListening());
  }
}

TEST_F(SignIn, NewAttemptReplacesTheOldTimeOut) {
  TestAccount t(std::nullopt, options(400));
  QorAccount& account = t.account();
  QElapsedTimer clock;
  clock.start();
  account.startGoogleSignIn();
  TestSupport::pump(250);
  account.startGoogleSignIn();  // its time-out is due at about 650 ms
  TestSupport::pump(500 - int(clock.elapsed()));
  EXPECT_TRUE(account.isBusy()) << "the first attempt's time-out ended the second";
  EXPECT_TRUE(account.loopback().isListening());

  ASSERT_TRUE(TestSupport::waitUntil([&] { return !account.isBusy(); }, 3000));
  EXPECT_GE(clock.elapsed(), 600);
  EXPECT_EQ(account.lastError(), "Sign-in took too long. Try again.");
  EXPECT_FALSE(account.loopback().isListening());
  EXPECT_EQ(QorAccountOptions{}.signInTimeout, std::chrono::seconds(90));  // in the app
}

TEST_F(SignIn, WithoutABackendHostNoBrowserOpensAndTheChatsSentenceIsTheError) {
  struct Case {
    const char* name;
    const char* address;  // QOR_BACKEND_URL
  };
  const Case cases[] = {
      {"not set", ""},
      {"a bare word", "qor-backend"},
      {"a scheme only", "https://"},
      {"a path only", "/functions/v1"},
  };
  TestAccount t(std::nullopt, options());
  QorAccount& account = t.account();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qputenv("QOR_BACKEND_URL", c.address);
    UserDefaults::standard().remove(QorBackend::kURLKey);
    account.startGoogleSignIn();
    EXPECT_FALSE(account.isBusy());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(account.loopback().isListening());
    EXPECT_EQ(account.lastError(), QorBackend::noAddressText(UserDefaults::standard().filePath()));
  }
  // With a host it goes ahead.
  qputenv("QOR_BACKEND_URL", backend.url().toString().toUtf8());
  account.startGoogleSignIn();
  EXPECT_TRUE(account.isBusy());
  EXPECT_EQ(opened.size(), 1);
  EXPECT_FALSE(account.lastError().has_value());
}
