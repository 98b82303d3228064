// The socket transport: line framing, limits, writing without blocking,
// cancelling a gone peer's call, and the safety of its file.

#include "McpFixture.h"

#include "Agent/MCP/MCPSocketServer.h"
#include "Platform/TerminationSignal.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QProcess>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A raw client of the socket, read without blocking while the test's event
// loop answers on the main thread.
struct Client {
  int fd = -1;
  QByteArray received;
  bool ended = false;

  explicit Client(const QString& path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  bool connected() const { return fd >= 0; }
  void send(const QByteArray& bytes) {
    ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
  }
  void pump() {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        received.append(buf, n);
        continue;
      }
      if (n == 0) ended = true;
      return;
    }
  }
  // The complete lines received so far, as JSON objects.
  QList<QJsonObject> lines() {
    pump();
    QList<QByteArray> complete = received.split('\n');
    complete.removeLast();  // the bytes after the last line feed
    QList<QJsonObject> out;
    for (const QByteArray& l : complete) out << QJsonDocument::fromJson(l).object();
    return out;
  }
  QList<QJsonObject> waitForLines(qsizetype count, int ms = 5000) {
    TestSupport::waitUntil([&] { return lines().size() >= count || ended; }, ms);
    return lines();
  }
};

struct SocketTest : ::testing::Test {
  QTemporaryDir dir;
  QString path = dir.path() + "/mcp.sock";
  QStringList handled;  // the ids in the order the handler saw them
  QStringList replied;

  std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);

  // Echoes the request's method; "slow" takes 50 ms and reports progress;
  // "big" answers `bigBytes` of text; "hold" runs until it is cancelled.
  qsizetype bigBytes = 8 * 1024 * 1024;
  MCPSocketServer::Handler echo() {
    return [this](QJsonObject request, MCPSocketServer::Progress progress) {
      auto reply = [](SocketTest* self, QJsonObject request, MCPSocketServer::Progress progress,
                      std::shared_ptr<bool> cancelled) -> QCoro::Task<QJsonObject> {
        const QString method = request.value("method").toString();
        self->handled
            << QJsonDocument(QJsonArray{request.value("id")}).toJson(QJsonDocument::Compact);
        if (method == u"slow") {
          progress(QStringLiteral("halfway"));
          co_await QCoro::sleepFor(50ms);
        }
        while (method == u"hold" && !*cancelled) co_await QCoro::sleepFor(5ms);
        self->replied << method;
        if (method == u"big")
          co_return QJsonObject{{"result", QString(self->bigBytes, QLatin1Char('b'))}};
        co_return QJsonObject{{"result", QJsonObject{{"method", method}}}};
      };
      return MCPSocketServer::Call{reply(this, std::move(request), std::move(progress), cancelled),
                                   [c = cancelled] { *c = true; }};
    };
  }
};

TEST_F(SocketTest, FramesRequestsAndRepliesByLine) {
  MCPSocketServer server(echo());
  ASSERT_EQ(server.start(path), MCPSocketServer::Outcome::listening);
  Client c(path);
  ASSERT_TRUE(c.connected());

  // A request split over two writes is answered once, after its line feed.
  c.send(R"({"id":1,"method":"pi)");
  TestSupport::pump(50);
  EXPECT_TRUE(c.lines().isEmpty());
  c.send("ng\"}\n");
  EXPECT_EQ(
      c.waitForLines(1),
      (QList<QJsonObject>{QJsonObject{{"id", 1}, {"result", QJsonObject{{"method", "ping"}}}}}));

  // Several in one write: in order, the second after the first's reply; an
  // empty line answers nothing; ids of any kind come back, in progress lines
  // too; a missing id is null; a line that is not an object is a bad line.
  c.received.clear();
  c.send(
      "{\"id\":\"abc\",\"method\":\"slow\"}\n\n{\"method\":\"second\"}\n[]\nnot json\r\n"
      "{\"id\":7,\"method\":\"third\"}\r\n");
  const QList<QJsonObject> lines = c.waitForLines(6);
  EXPECT_EQ(
      lines,
      (QList<QJsonObject>{
          QJsonObject{{"id", "abc"}, {"progress", QJsonObject{{"message", "halfway"}}}},
          QJsonObject{{"id", "abc"}, {"result", QJsonObject{{"method", "slow"}}}},
          QJsonObject{{"id", QJsonValue::Null}, {"result", QJsonObject{{"method", "second"}}}},
          QJsonObject{{"id", QJsonValue::Null}, {"error", "Bad JSON line"}},
          QJsonObject{{"id", QJsonValue::Null}, {"error", "Bad JSON line"}},
          QJsonObject{{"id", 7}, {"result", QJsonObject{{"method", "third"}}}},
      }));
  EXPECT_EQ(replied, (QStringList{"ping", "slow", "second", "third"}));
}

TEST_F(SocketTest, LimitsLinesIdlersAndConnections) {
  MCPSocketServer::Limits limits;
  limits.maxLineBytes = 1024;
  limits.idleTimeoutMs = 300;
  limits.maxConnections = 2;
  MCPSocketServer server(echo(), limits);
  ASSERT_EQ(server.start(path), MCPSocketServer::Outcome::listening);

  Client flood(path);
  flood.send(QByteArray(2000, 'x'));
  EXPECT_EQ(
      flood.waitForLines(1),
      (QList<QJsonObject>{QJsonObject{{"id", QJsonValue::Null}, {"error", "Line too long"}}}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return flood.lines(), flood.ended; }, 3000));

  Client a(path), b(path);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return server.connectionCount() == 2; }, 3000));
  Client third(path);
  EXPECT_EQ(third.waitForLines(1),
            (QList<QJsonObject>{
                QJsonObject{{"id", QJsonValue::Null}, {"error", "Too many connections"}}}));
  // Idle connections are closed, which frees their places.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return a.lines(), a.ended; }, 3000));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return server.connectionCount() == 0; }, 3000));
  Client later(path);
  later.send("{\"id\":2,\"method\":\"ping\"}\n");
  EXPECT_EQ(later.waitForLines(1).value(0).value("id"), 2);
}

TEST_F(SocketTest, TheLineLimitHoldsWithALineFeedBuffered) {
  MCPSocketServer::Limits limits;
  limits.maxLineBytes = 1024;
  MCPSocketServer server(echo(), limits);
  ASSERT_EQ(server.start(path), MCPSocketServer::Outcome::listening);
  Client c(path);
  const QByteArray over =
      "{\"id\":1,\"method\":\"ping\",\"pad\":\"" + QByteArray(2000, 'x') + "\"}\n";
  c.send(over);
  EXPECT_EQ(
      c.waitForLines(1, 60000),
      (QList<QJsonObject>{QJsonObject{{"id", QJsonValue::Null}, {"error", "Line too long"}}}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return c.lines(), c.ended; }, 60000));
  EXPECT_TRUE(handled.isEmpty());

  // A line of exactly the limit is answered.
  Client exact(path);
  QByteArray line = "{\"id\":2,\"method\":\"ping\",\"pad\":\"\"}";
  line.insert(line.size() - 2, QByteArray(1024 - line.size(), 'x'));
  ASSERT_EQ(line.size(), 1024);
  exact.send(line + "\n");
  EXPECT_EQ(exact.waitForLines(1, 60000).value(0).value("id"), 2);
}

TEST_F(SocketTest, AClientThatDoesNotReadLeavesTheOthersAnswered) {
  MCPSocketServer server(echo());
  ASSERT_EQ(server.start(path), MCPSocketServer::Outcome::listening);
  Client stuck(path);
  ASSERT_TRUE(stuck.connected());
  // Should a write block the main thread, this unblocks it after a while so
  // the test fails instead of hanging.
  std::atomic<bool> done{false}, rescued{false};
  std::thread rescue([&] {
    for (int i = 0; i < 900 && !done; ++i) std::this_thread::sleep_for(100ms);
    if (!done) {
      rescued = true;
      ::shutdown(stuck.fd, SHUT_RDWR);
    }
  });
  stuck.send("{\"id\":1,\"method\":\"big\"}\n{\"id\":2,\"method\":\"big\"}\n");
  ASSERT_TRUE(TestSupport::waitUntil([&] { return replied.size() >= 1; }, 60000));
  Client other(path);
  other.send("{\"id\":3,\"method\":\"ping\"}\n");
  const QList<QJsonObject> answered = other.waitForLines(1, 60000);
  done = true;
  rescue.join();
  EXPECT_FALSE(rescued);
  ASSERT_EQ(answered.size(), 1);
  EXPECT_EQ(answered[0]["id"], 3);
  // The reader that comes back gets its whole reply.
  QList<QJsonObject> lines;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return (lines = stuck.lines()).size() >= 2; }, 60000));
  EXPECT_EQ(lines[0]["result"].toString().size(), bigBytes);
  EXPECT_EQ(lines[1]["id"], 2);
}

TEST_F(SocketTest, AClientWhoseQueueOverflowsIsClosed) {
  MCPSocketServer::Limits limits;
  limits.maxQueuedBytes = 1024 * 1024;
  bigBytes = 2 * 1024 * 1024;
  MCPSocketServer server(echo(), limits);
  ASSERT_EQ(server.start(path), MCPSocketServer::Outcome::listening);
  Client stuck(path);
  stuck.send("{\"id\":1,\"method\":\"big\"}\n");
  ASSERT_TRUE(TestSupport::waitUntil([&] { return server.connectionCount() == 0; }, 60000));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return stuck.lines(), stuck.ended; }, 60000));
  EXPECT_TRUE(stuck.lines().isEmpty());
}

TEST_F(SocketTest, AGonePeerCancelsItsCallAndAHalfClosedOneIsAnswered) {
  MCPSocketServer server(echo());
  ASSERT_EQ(server.start(path), MCPSocketServer::Outcome::listening);
  {
    Client c(path);
    c.send("{\"id\":1,\"method\":\"hold\"}\n");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return handled.size() == 1; }, 60000));
  }  // closed
  ASSERT_TRUE(TestSupport::waitUntil([&] { return *cancelled; }, 60000));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return server.connectionCount() == 0; }, 60000));

  *cancelled = false;
  Client half(path);
  half.send("{\"id\":2,\"method\":\"slow\"}\n");
  ASSERT_EQ(::shutdown(half.fd, SHUT_WR), 0);
  const QList<QJsonObject> lines = half.waitForLines(2, 60000);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[1], (QJsonObject{{"id", 2}, {"result", QJsonObject{{"method", "slow"}}}}));
  EXPECT_FALSE(*cancelled);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return half.lines(), half.ended; }, 60000));
}

TEST_F(SocketTest, TheSocketFileIsPrivateFromItsFirstMoment) {
  TestSupport::Umask open(0);
  MCPSocketServer server(echo());
  ASSERT_EQ(server.start(path), MCPSocketServer::Outcome::listening);
  EXPECT_EQ(TestSupport::fileMode(path), 0600u);
  struct stat info;
  ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // The process's umask is as it was.
  const mode_t now = ::umask(0);
  EXPECT_EQ(now, 0u);
  server.stop();
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(server.fd(), -1);
}

TEST_F(SocketTest, PathsOfMoreThan103BytesOpenNothing) {
  const QString base = dir.path() + "/";
  const auto pathOf = [&](int bytes) { return base + QString(bytes - base.size(), 'p'); };
  ASSERT_LT(base.size(), 90);
  {
    MCPSocketServer server(echo());
    EXPECT_EQ(server.start(pathOf(104)), MCPSocketServer::Outcome::pathTooLong);
    EXPECT_FALSE(QFileInfo::exists(pathOf(104)));
  }
  MCPSocketServer server(echo());
  EXPECT_EQ(server.start(pathOf(103)), MCPSocketServer::Outcome::listening);
  EXPECT_TRUE(MCPSocketServer::isLive(pathOf(103)));
}

TEST_F(SocketTest, OnlyAStaleSocketIsReplaced) {
  // Another kind of file at the path survives, and nothing listens.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("keep me");
  file.close();
  {
    MCPSocketServer server(echo());
    EXPECT_EQ(server.start(path), MCPSocketServer::Outcome::occupied);
    EXPECT_EQ(server.fd(), -1);
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "keep me");
  file.close();
  QFile::remove(path);

  // A socket left by a process that was killed is replaced.
  const QByteArray p = QFile::encodeName(path);
  const pid_t child = ::fork();
  if (child == 0) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0) _exit(1);
    for (;;) ::pause();
  }
  ASSERT_TRUE(TestSupport::waitUntil([&] { return MCPSocketServer::isLive(path); }, 5000));
  {
    // While that process lives, its socket is left alone.
    MCPSocketServer second(echo());
    EXPECT_EQ(second.start(path), MCPSocketServer::Outcome::servedElsewhere);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_FALSE(MCPSocketServer::isLive(path));
  MCPSocketServer server(echo());
  ASSERT_EQ(server.start(path), MCPSocketServer::Outcome::listening);
  Client c(path);
  c.send("{\"id\":1,\"method\":\"ping\"}\n");
  EXPECT_EQ(c.waitForLines(1).size(), 1);
}

TEST_F(SocketTest, PeersOfAnotherUserAreRefused) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_TRUE(MCPSocketServer::peerHasUid(pair[0], ::getuid()));
  EXPECT_FALSE(MCPSocketServer::peerHasUid(pair[0], ::getuid() + 1));
  ::close(pair[0]);
  ::close(pair[1]);

  if (::getuid() != 0) GTEST_SKIP() << "a second user needs root to become it";
  // A folder every user can reach (the test's own sandbox is private), and a
  // socket opened up for this test only, so the other user gets as far as
  // the peer check.
  QTemporaryDir open(QStringLiteral("/tmp/qor-mcp-peer-XXXXXX"));
  ASSERT_TRUE(open.isValid());
  const QString path = open.path() + "/mcp.sock";
  MCPSocketServer server(echo());
  ASSERT_EQ(server.start(path), MCPSocketServer::Outcome::listening);
  ::chmod(QFile::encodeName(open.path()).constData(), 0777);
  ::chmod(QFile::encodeName(path).constData(), 0666);
  const QByteArray p = QFile::encodeName(path);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(3);
    const char line[] = "{\"id\":1,\"method\":\"ping\"}\n";
    // MSG_NOSIGNAL: a server that closed first must not kill the peer with
    // SIGPIPE; a failed send counts as refused.
    if (::send(s, line, sizeof line - 1, MSG_NOSIGNAL) < 0) _exit(0);  // already closed
    char buf[64];
    _exit(::read(s, buf, sizeof buf) <= 0 ? 0 : 4);  // closed without an answer
  }
  int status = -1;
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(handled.isEmpty());
}

// The application's bridge on its socket: the same access rules as in process.
using BridgeSocketTest = mcptest::McpFixture;

TEST_F(BridgeSocketTest, PingNeedsTheTokenAndSwitchingOffRemovesTheFile) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/mcp.sock";
  qputenv("QOR_MCP_SOCKET", path.toUtf8());
  bridge.startSocket();
  ASSERT_GE(bridge.serverFD(), 0);
  const int fd = bridge.serverFD();
  bridge.startSocket();  // already open: nothing changes
  EXPECT_EQ(bridge.serverFD(), fd);
  Client c(path);
  c.send("{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"ping\",\"params\":{\"token\":\"" +
         mcptest::kToken.toUtf8() + "\"}}\n");
  const QList<QJsonObject> lines = c.waitForLines(2);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], (QJsonObject{{"id", 1},
                                   {"error",
                                    "Unauthorized. Call initialize with the token from qor \u2192 "
                                    "Settings \u2192 Connections."}}));
  EXPECT_EQ(lines[1]["result"]["project"].toString(), "New project");

  // Off: the file goes; a client still connected is refused from then on.
  UserDefaults::standard().setBool(MCPAccess::kEnabledKey, false);
  bridge.stop();
  EXPECT_FALSE(QFileInfo::exists(path));
  c.received.clear();
  c.send("{\"id\":3,\"method\":\"initialize\",\"params\":{\"token\":\"" + mcptest::kToken.toUtf8() +
         "\"}}\n");
  EXPECT_EQ(c.waitForLines(1).value(0)["error"].toString(),
            "The qor bridge is off. Turn it on in qor \u2192 Settings \u2192 Connections.");
  qunsetenv("QOR_MCP_SOCKET");
}

TEST_F(BridgeSocketTest, APeerThatLeavesMidRunStopsTheAgentRun) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/mcp.sock";
  qputenv("QOR_MCP_SOCKET", path.toUtf8());
  bridge.startSocket();
  qunsetenv("QOR_MCP_SOCKET");
  ASSERT_GE(bridge.serverFD(), 0);
  session->setRunLoop([](AgentSession& s, AgentSession::RunContext) -> QCoro::Task<> {
    while (!s.isStopping()) co_await QCoro::sleepFor(5ms);
  });
  {
    Client c(path);
    c.send("{\"id\":1,\"method\":\"call_tool\",\"params\":{\"token\":\"" +
           mcptest::kToken.toUtf8() +
           "\",\"name\":\"run_qor_agent\",\"input\":{\"prompt\":\"cut it\"}}}\n");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isRunning(); }, 60000));
  }
  EXPECT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }, 60000));
  bridge.stop();
}

const char* const kTermChild = "QOR_MCP_TERM_CHILD";  // the socket path

// SIGTERM caught from static initialisation on, in the child only.
const bool kTermCaught = [] {
  if (qEnvironmentVariableIsSet(kTermChild)) TerminationSignal::catchInProcess();
  return true;
}();

// The child's side: a bridge on its socket, wired to go at the end.
TEST(McpTermChild, DISABLED_Run) {
  if (!qEnvironmentVariableIsSet(kTermChild)) GTEST_SKIP();
  ASSERT_TRUE(kTermCaught);
  MCPBridge bridge;
  bridge.executor = AgentExecutor{};
  qputenv("QOR_MCP_SOCKET", qgetenv(kTermChild));
  bridge.startSocket();
  bridge.stopOnExit();
  ASSERT_GE(bridge.serverFD(), 0);
  std::fputs("LISTENING\n", stdout);
  std::fflush(stdout);
  TestSupport::pump(TestSupport::hangGuardMs());  // the parent sends SIGTERM meanwhile
  FAIL() << "no SIGTERM arrived";
}

TEST(McpSocketFile, IsRemovedWhenSigtermEndsTheProcess) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/mcp.sock";
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kTermChild, path);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests", "--gtest_filter=McpTermChild.DISABLED_Run"});
  ASSERT_TRUE(child.waitForStarted(TestSupport::hangGuardMs()));
  QByteArray out;
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        out += child.readAllStandardOutput();
        return out.contains("LISTENING") || child.state() == QProcess::NotRunning;
      },
      60000));
  ASSERT_TRUE(out.contains("LISTENING")) << out.toStdString();
  ASSERT_TRUE(QFileInfo::exists(path));
  ::kill(pid_t(child.processId()), SIGTERM);
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
