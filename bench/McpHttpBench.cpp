// The loopback HTTP transport's cost, against the socket transport: 1,000
// sequential "tools/call" of "get_project_state" over HTTP (one connection
// per request, as the endpoint serves them) and the same 1,000 "call_tool"
// lines over one socket connection, each from a blocking client on its own
// thread while the main thread answers, as in the application. Counters:
// p50 and p99 of one call in microseconds per path, and their ratios.
// Documents of 20 and 2,000 items, and the bridge's own "list_takes" (Arg 0),
// which leaves the transports' own cost. Every reply is checked before the next
// call starts; a wrong one ends the run with an error.
//
// And the request parser on a 10 MiB body arriving in 64 KiB pieces, parsed
// again after every piece as the server does: its time against one parse of
// the whole request (a rescan of the body on every piece would make the
// ratio grow with the piece count, 161 here).

#include "Agent/MCP/MCPAccess.h"
#include "Agent/MCP/MCPBridge.h"
#include "Agent/MCP/MCPHTTP.h"
#include "Agent/MCP/MCPHTTPServer.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"
#include "support/OffscreenMain.h"
#include "support/RealisticDocument.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kCalls = 1000;
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");

struct Percentiles {
  double p50 = 0;
  double p99 = 0;
};

Percentiles percentiles(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// The tool of a run: "get_project_state" over a document of `items`, or
// with 0 items the bridge's own "list_takes", which costs almost nothing,
// so the transports' own cost shows.
QString toolFor(int items) {
  return items == 0 ? QStringLiteral("list_takes") : QStringLiteral("get_project_state");
}
thread_local QString tool;

bool goodReply(const QJsonObject& reply) {
  const QJsonObject result = reply.value("result").toObject();
  if (result.value("isError").toBool(true)) return false;
  const QString text =
      result.value("content").toArray().first().toObject().value("text").toString();
  return text.contains(tool == u"list_takes" ? "\"takes\"" : "\"projectName\"");
}

QByteArray httpRequest(quint16 port, const QString& name) {
  const QByteArray body = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                                    {"id", 1},
                                                    {"method", "tools/call"},
                                                    {"params", QJsonObject{{"name", name}}}})
                              .toJson(QJsonDocument::Compact);
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
         "\r\nAuthorization: Bearer " + kToken.toUtf8() +
         "\r\nContent-Type: application/json\r\nAccept: application/json, "
         "text/event-stream\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// One request on a fresh connection; the whole answer, read until close.
QByteArray httpCall(quint16 port, const QByteArray& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  QByteArray got;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::write(fd, request.constData(), size_t(request.size())) == request.size()) {
    char area[65536];
    ssize_t n;
    while ((n = ::read(fd, area, sizeof area)) > 0) got.append(area, n);
  }
  ::close(fd);
  return got;
}

std::vector<double> overHttp(quint16 port, const QString& name, std::atomic<bool>& ok) {
  tool = name;
  std::vector<double> us;
  const QByteArray request = httpRequest(port, name);
  QElapsedTimer clock;
  for (int i = 0; i < kCalls && ok; ++i) {
    clock.start();
    const QByteArray answer = httpCall(port, request);
    us.push_back(double(clock.nsecsElapsed()) / 1000.0);
    const qsizetype blank = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith("HTTP/1.1 200 ") || blank < 0 ||
        !goodReply(QJsonDocument::fromJson(answer.mid(blank + 4)).object()))
      ok = false;
  }
  return us;
}

std::vector<double> overSocket(const QString& path, const QString& name, std::atomic<bool>& ok) {
  tool = name;
  std::vector<double> us;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const QByteArray p = path.toUtf8();
  std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ok = false;
    ::close(fd);
    return us;
  }
  const QByteArray line =
      QJsonDocument(QJsonObject{{"id", 1},
                                {"method", "call_tool"},
                                {"params", QJsonObject{{"token", kToken}, {"name", name}}}})
          .toJson(QJsonDocument::Compact) +
      '\n';
  QByteArray buffer;
  std::vector<char> area(1 << 16);
  QElapsedTimer clock;
  for (int i = 0; i < kCalls && ok; ++i) {
    clock.start();
    if (::write(fd, line.constData(), size_t(line.size())) != line.size()) ok = false;
    qsizetype end = -1;
    while (ok && (end = buffer.indexOf('\n')) < 0) {
      const ssize_t n = ::read(fd, area.data(), area.size());
      if (n <= 0)
        ok = false;
      else
        buffer.append(area.data(), n);
    }
    if (!ok) break;
    us.push_back(double(clock.nsecsElapsed()) / 1000.0);
    const QByteArray reply = buffer.left(end);
    buffer.remove(0, end + 1);
    if (!goodReply(QJsonDocument::fromJson(reply).object())) ok = false;
  }
  ::close(fd);
  return us;
}

// Runs `client` on its own thread while this thread answers the bridge.
template <typename Client>
std::vector<double> serveWhile(Client client) {
  std::atomic<bool> done{false};
  std::vector<double> run;
  std::thread t([&] {
    run = client();
    done = true;
    QMetaObject::invokeMethod(
        qApp, [] {}, Qt::QueuedConnection);
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  t.join();
  return run;
}

void BM_ToolsCallOverHttpAgainstSocket(benchmark::State& state) {
  QTemporaryDir dir;
  ProjectStore store;
  PlaybackController playback;
  playback.attach(store);
  store.load(RealisticDocument::make(int(state.range(0))));
  MCPBridge bridge;
  bridge.store = &store;
  bridge.playback = &playback;
  AgentExecutor executor;
  executor.store = &store;
  executor.playback = &playback;
  executor.caller = ToolCaller::outsideAgent;
  bridge.executor = executor;
  UserDefaults::standard().setBool(MCPAccess::kEnabledKey, true);
  UserDefaults::standard().setString(MCPAccess::kTokenKey, kToken);
  const QString path = dir.path() + "/mcp.sock";
  qputenv("QOR_MCP_SOCKET", path.toUtf8());
  bridge.startSocket();
  qputenv("QOR_MCP_PORT", "0");
  MCPHTTPServer http(bridge);
  http.start();
  if (bridge.serverFD() < 0 || !http.boundPort()) {
    state.SkipWithError("a listener did not open");
    return;
  }
  const quint16 port = *http.boundPort();

  std::vector<double> httpUs;
  std::vector<double> socketUs;
  for (auto _ : state) {
    std::atomic<bool> ok{true};
    const QString name = toolFor(int(state.range(0)));
    const std::vector<double> h = serveWhile([&] { return overHttp(port, name, ok); });
    const std::vector<double> s = serveWhile([&] { return overSocket(path, name, ok); });
    if (!ok || h.size() != size_t(kCalls) || s.size() != size_t(kCalls)) {
      state.SkipWithError("a reply was wrong or missing");
      return;
    }
    httpUs.insert(httpUs.end(), h.begin(), h.end());
    socketUs.insert(socketUs.end(), s.begin(), s.end());
  }
  const Percentiles h = percentiles(httpUs);
  const Percentiles s = percentiles(socketUs);
  state.counters["http_p50_us"] = h.p50;
  state.counters["http_p99_us"] = h.p99;
  state.counters["socket_p50_us"] = s.p50;
  state.counters["socket_p99_us"] = s.p99;
  state.counters["p50_ratio"] = h.p50 / s.p50;
  state.counters["p99_ratio"] = h.p99 / s.p99;
  bridge.stop();
  qunsetenv("QOR_MCP_SOCKET");
  qunsetenv("QOR_MCP_PORT");
}
BENCHMARK(BM_ToolsCallOverHttpAgainstSocket)
    ->Arg(0)
    ->Arg(20)
    ->Arg(2000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

constexpr qsizetype kBody = MCPHTTP::kMaxBodyBytes;
constexpr qsizetype kPiece = 64 * 1024;

QByteArray bigRequest() {
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:41720\r\nContent-Length: " +
         QByteArray::number(kBody) + "\r\n\r\n" + QByteArray(kBody, 'x');
}

bool whole(const MCPHTTP::ParseOutcome& o) {
  return o.kind == MCPHTTP::ParseOutcome::Kind::request && o.request.body.size() == kBody;
}

// The server's loop: append a piece, parse the whole buffer, until decided.
void BM_ParseTenMebibytesIn64KiBPieces(benchmark::State& state) {
  const QByteArray input = bigRequest();
  qint64 parses = 0;
  for (auto _ : state) {
    QByteArray buffer;
    buffer.reserve(input.size());
    MCPHTTP::ParseOutcome o;
    for (qsizetype at = 0; at < input.size(); at += kPiece) {
      buffer.append(input.constData() + at, std::min(kPiece, input.size() - at));
      o = MCPHTTP::parse(buffer);
      ++parses;
      if (o.kind != MCPHTTP::ParseOutcome::Kind::needMore) break;
    }
    if (!whole(o)) {
      state.SkipWithError("the request was not read whole");
      return;
    }
    benchmark::DoNotOptimize(o);
  }
  state.SetBytesProcessed(state.iterations() * input.size());
  state.counters["parses_per_request"] = double(parses) / double(state.iterations());
}
BENCHMARK(BM_ParseTenMebibytesIn64KiBPieces)->Unit(benchmark::kMillisecond);

// The floor: one parse of the whole request (the body copied once).
void BM_ParseTenMebibytesAtOnce(benchmark::State& state) {
  const QByteArray input = bigRequest();
  for (auto _ : state) {
    const MCPHTTP::ParseOutcome o = MCPHTTP::parse(input);
    if (!whole(o)) {
      state.SkipWithError("the request was not read whole");
      return;
    }
    benchmark::DoNotOptimize(o);
  }
  state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(BM_ParseTenMebibytesAtOnce)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Settings and data go to a private folder, never the user's.
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8().constData(), 1);
  setenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8().constData(), 1);
  return OffscreenMain::run<QGuiApplication>(argc, argv);  // text layout needs fonts
}
