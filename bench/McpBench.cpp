// The socket transport's cost: 1,000 sequential "get_project_state" calls
// from a client on its own thread over the Unix-domain socket, against the
// same 1,000 calls handed to the bridge in process. Counters: p50 and p99 of
// one call in microseconds for each path, and the ratio of the socket's p50
// to the in-process p50 (the transport's overhead). Documents of 20 and of
// 2,000 items. Every reply is checked before its time counts.

#include "Agent/MCP/MCPAccess.h"
#include "Agent/MCP/MCPBridge.h"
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

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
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

QByteArray requestLine() {
  return QJsonDocument(
             QJsonObject{{"id", 1},
                         {"method", "call_tool"},
                         {"params", QJsonObject{{"token", kToken}, {"name", "get_project_state"}}}})
             .toJson(QJsonDocument::Compact) +
         '\n';
}

// A reply is good when it is a result that is not an error and names the project.
bool goodReply(const QJsonObject& reply) {
  const QJsonObject result = reply.value("result").toObject();
  if (result.value("isError").toBool(true)) return false;
  const QString text =
      result.value("content").toArray().first().toObject().value("text").toString();
  return text.contains("\"projectName\"");
}

// 1,000 calls on a blocking client of `path`; the latency of each in µs.
std::vector<double> overSocket(const QString& path, std::atomic<bool>& ok) {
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
  const QByteArray line = requestLine();
  QByteArray buffer;
  std::vector<char> area(1 << 16);
  QElapsedTimer clock;
  for (int i = 0; i < kCalls && ok; ++i) {
    clock.start();
    if (::write(fd, line.constData(), size_t(line.size())) != line.size()) ok = false;
    qsizetype end;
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
    // Checked after its time is taken, before the next call's.
    if (!goodReply(QJsonDocument::fromJson(reply).object())) ok = false;
  }
  ::close(fd);
  return us;
}

void BM_GetProjectStateOverSocket(benchmark::State& state) {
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
  if (bridge.serverFD() < 0) {
    state.SkipWithError("the socket did not open");
    return;
  }

  std::vector<double> socketUs;
  std::vector<double> inProcessUs;
  for (auto _ : state) {
    std::atomic<bool> ok{true};
    std::atomic<bool> done{false};
    std::vector<double> run;
    std::thread client([&] {
      run = overSocket(path, ok);
      done = true;
      QMetaObject::invokeMethod(
          qApp, [] {}, Qt::QueuedConnection);  // wakes the loop below
    });
    // The main thread answers the socket's requests, as in the application.
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    client.join();
    if (!ok || run.size() != size_t(kCalls)) {
      state.SkipWithError("a socket reply was wrong or missing");
      return;
    }
    socketUs.insert(socketUs.end(), run.begin(), run.end());

    // The same calls handed to the bridge in process, awaited the same way.
    state.PauseTiming();
    const QJsonObject request = QJsonDocument::fromJson(requestLine()).object();
    QElapsedTimer clock;
    for (int i = 0; i < kCalls; ++i) {
      clock.start();
      std::optional<QJsonObject> reply;
      auto call = [&]() -> QCoro::Task<> {
        QCoro::Task<QJsonObject> handling = bridge.handle(request, {});
        reply = co_await std::move(handling);
      };
      auto running = call();
      while (!reply) QCoreApplication::processEvents();
      inProcessUs.push_back(double(clock.nsecsElapsed()) / 1000.0);
      if (!goodReply(*reply)) {
        state.SkipWithError("an in-process reply was wrong");
        return;
      }
    }
    state.ResumeTiming();
  }
  const Percentiles s = percentiles(socketUs);
  const Percentiles p = percentiles(inProcessUs);
  state.counters["socket_p50_us"] = s.p50;
  state.counters["socket_p99_us"] = s.p99;
  state.counters["inprocess_p50_us"] = p.p50;
  state.counters["inprocess_p99_us"] = p.p99;
  state.counters["p50_ratio"] = s.p50 / p.p50;
  state.counters["p99_ratio"] = s.p99 / p.p99;
  bridge.stop();
  qunsetenv("QOR_MCP_SOCKET");
}
BENCHMARK(BM_GetProjectStateOverSocket)
    ->Arg(20)
    ->Arg(2000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Settings and data go to a private folder, never the user's.
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8().constData(), 1);
  setenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8().constData(), 1);
  return OffscreenMain::run<QGuiApplication>(argc, argv);  // text layout needs fonts
}
