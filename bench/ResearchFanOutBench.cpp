// A research fan-out's wall time against one subagent alone: ten (and six)
// subagents of four model steps each (three tool steps, then the report) through
// "delegate_research", and one subagent of the same four steps, in the same
// process run one after the other, against the loopback stand-in of the
// model route answering each step after 500 ms. Every run is checked first
// (ten reports, each the scripted one, in brief order); a wrong result
// fails the benchmark before its time counts.
//
// Reported: the fan-out's wall time (manual time, with "fan_out_ms"), "one_ms", "ratio" (goal:
// at most 1.3, i.e. the subagents' model calls are in flight together) and
// "longest_stall_ms" (the longest main-thread gap during the fan-out, goal:
// at most 50 ms; the subagents' tools run there) with "longest_stall_cpu_ms",
// the main thread's own CPU time in its longest gap, which a loaded machine
// does not inflate. The label carries the load average.
//
// The stand-in speaks HTTP/1.1 on loopback, and Qt's network access opens at
// most six connections to one host: beyond six subagents the model calls
// queue there (the six-subagent case shows the fan-out itself keeps up).

#include "Agent/Account/QorAccount.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Footage/ResearchSubagent.h"
#include "Agent/Model/AnthropicClient.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Keychain/SecretStore.h"
#include "support/BenchMedia.h"
#include "support/StandInBackend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

namespace {

constexpr int kStepDelayMs = 500;
constexpr int kToolSteps = 3;  // then the report: four model steps

const QString kReport = QStringLiteral("[0.0-1.0] A \u2014 the line \u2014 it lands.");

// Everything a fan-out needs, made once: the stand-in, a signed-in account,
// a library big enough for ten briefs.
struct Setting {
  QTemporaryDir home;
  std::unique_ptr<StandInBackend> backend;
  std::unique_ptr<SecretStore> secrets;
  std::unique_ptr<QorAccount> account;
  ProjectStore store;

  Setting() {
    backend = std::make_unique<StandInBackend>();
    backend->useAsBackend();
    // Each step calls a tool until the conversation holds three tool
    // rounds, then reports; every answer leaves after kStepDelayMs.
    backend->setHandler(ModelScript::kRoute, [](const StandInBackend::Request& r) {
      const QJsonObject body = r.json();
      const qsizetype messages = body.value("messages").toArray().size();
      StandInBackend::Reply reply =
          messages < 1 + 2 * kToolSteps
              ? ModelScript::reply({ModelScript::toolUse("t", "get_project_state")})
              : ModelScript::reply({ModelScript::text(kReport)});
      reply.parts.front().delayMs = kStepDelayMs;
      return reply;
    });
    secrets = std::make_unique<SecretStore>(SecretStore::Backend::File,
                                            home.filePath(QStringLiteral("secrets.json")));
    const QorAccountSession session{QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                    QStringLiteral("user-1"), QStringLiteral("ada@example.org"),
                                    QDateTime::currentDateTimeUtc().addSecs(36000)};
    QCoro::waitFor(secrets->write(QStringLiteral("qor.account.session"),
                                  QJsonDocument(session.toJson()).toJson()));
    QorAccountOptions options;
    options.store = secrets.get();
    account = std::make_unique<QorAccount>(options);
    QorAccount::setShared(account.get());
    QCoro::waitFor(account->loaded());

    ProjectState s;
    for (int i = 0; i < 40; ++i) {
      MediaAsset m;
      m.name = QStringLiteral("clip %1.mov").arg(i);
      m.url = QUrl::fromLocalFile(QStringLiteral("/media/clip%1.mov").arg(i));
      m.duration = 60;
      m.hasVideo = m.hasAudio = true;
      s.library.append(m);
    }
    store.load(s);
  }
  ~Setting() { QorAccount::setShared(nullptr); }
};

Setting& setting() {
  static Setting* made = new Setting;
  return *made;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The longest gaps between the ticks of a 1 ms timer on the main thread, in
// wall time and in the main thread's own CPU time: a wall gap without CPU
// is the machine's scheduling, a CPU gap is work done on the main thread.
class Gaps {
 public:
  Gaps() {
    ticker_.setInterval(1);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      const double wall = clock_.nsecsElapsed() / 1e6;
      const double cpu = threadCpuMs();
      wallMs = std::max(wallMs, wall - lastWall_);
      cpuMs = std::max(cpuMs, cpu - lastCpu_);
      lastWall_ = wall;
      lastCpu_ = cpu;
    });
    clock_.start();
    lastCpu_ = threadCpuMs();
    ticker_.start();
  }
  double wallMs = 0;
  double cpuMs = 0;

 private:
  QTimer ticker_;
  QElapsedTimer clock_;
  double lastWall_ = 0;
  double lastCpu_ = 0;
};

QJsonArray briefs(int n) {
  QJsonArray out;
  for (int i = 0; i < n; ++i) out.append(QStringLiteral("Study clip %1.").arg(i));
  return out;
}

QCoro::Task<> delegate(int n, std::optional<QJsonObject>* result) {
  QCoro::Task<ToolResult> call =
      ToolDispatch::run(ToolContext{&setting().store}, QStringLiteral("delegate_research"),
                        QJsonObject{{"tasks", briefs(n)}});
  const ToolResult done = co_await std::move(call);
  *result = done.json.toObject();
}

// One "delegate_research" call with `n` briefs, awaited on the event loop.
QJsonObject fanOut(int n) {
  std::optional<QJsonObject> result;
  QCoro::Task<> running = delegate(n, &result);
  QEventLoop loop;
  // Blocks until an event comes: a timed wait would return at once and spin
  // the main thread on one of the cores the work is timed on.
  while (!result) loop.processEvents(QEventLoop::WaitForMoreEvents);
  return *result;
}

// Why the reports of `n` briefs are wrong, or nothing.
std::optional<std::string> wrongReports(const QJsonObject& result, int n) {
  const QJsonArray reports = result.value("reports").toArray();
  if (reports.size() != n)
    return "expected " + std::to_string(n) +
           " reports: " + QJsonDocument(result).toJson(QJsonDocument::Compact).toStdString();
  for (int i = 0; i < n; ++i)
    if (reports[i].toObject() != QJsonObject{{"task", briefs(n)[i]}, {"findings", kReport}})
      return "report " + std::to_string(i) + " is wrong: " +
             QJsonDocument(reports[i].toObject()).toJson(QJsonDocument::Compact).toStdString();
  return std::nullopt;
}

void BM_ResearchFanOut(benchmark::State& state) {
  setting();
  state.SetLabel(BenchMedia::loadLabel());
  const int subagents = static_cast<int>(state.range(0));
  double oneMs = 0, tenMs = 0, stallMs = 0, stallCpuMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const QJsonObject one = fanOut(1);
    const double aloneMs = clock.nsecsElapsed() / 1e6;
    if (auto wrong = wrongReports(one, 1)) {
      state.SkipWithError(wrong->c_str());
      return;
    }

    std::optional<Gaps> gaps(std::in_place);
    clock.restart();
    const QJsonObject ten = fanOut(subagents);
    const double fanMs = clock.nsecsElapsed() / 1e6;
    const double stall = gaps->wallMs;
    const double stallCpu = gaps->cpuMs;
    gaps.reset();
    if (auto wrong = wrongReports(ten, subagents)) {
      state.SkipWithError(wrong->c_str());
      return;
    }
    state.SetIterationTime(fanMs / 1000);
    oneMs += aloneMs;
    tenMs += fanMs;
    stallMs = std::max(stallMs, stall);
    stallCpuMs = std::max(stallCpuMs, stallCpu);
  }
  const double runs = double(state.iterations());
  state.counters["one_ms"] = oneMs / runs;
  state.counters["fan_out_ms"] = tenMs / runs;
  state.counters["ratio"] = tenMs / oneMs;
  state.counters["longest_stall_ms"] = stallMs;
  state.counters["longest_stall_cpu_ms"] = stallCpuMs;
}
BENCHMARK(BM_ResearchFanOut)
    ->ArgName("subagents")
    ->Arg(10)
    ->Arg(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // A data folder of the run's own: the account's secrets, the stand-in's
  // settings and the caches stay out of the user's.
  static QTemporaryDir data;
  setenv("XDG_DATA_HOME", qPrintable(data.path() + QStringLiteral("/data")), 1);
  setenv("XDG_CONFIG_HOME", qPrintable(data.path() + QStringLiteral("/config")), 1);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
