// The audio client against a loopback sound studio in this process.
//
// Upload/ours and Upload/curl post the same 49 MB recording as a multipart
// form ("action" and the file) to the same server, one after the other on
// the same cores: ours through AudioGen::isolate (file read, form, request,
// judging the answer, the atomic write of the result), the peer as the curl
// command. The server checks every upload byte for byte (the action and the
// whole file part) before a time counts; a wrong upload fails the run. Goal:
// ours within 1.5x of curl. The process's peak resident memory is noted.
//
// Stall/20x2s: twenty different sound effects at once, each answered after
// 2 s; the longest gap of the main thread's 1 ms timer while they run. Goal:
// under 16 ms.

#include "Engine/Generation/AudioGen.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Platform/HostedCall.h"
#include "support/BenchMedia.h"
#include "support/MainThreadGaps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr qint64 kUploadBytes = 49'000'000;

// Peak resident bytes of the process (VmHWM), 0 when unreadable.
qint64 peakResident() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  return 0;
}

// The sound studio: reads a whole request, checks an upload's file part
// against `expected`, answers `reply` after `latencyMs`.
class Studio : public QObject {
 public:
  QByteArray expected;
  QByteArray reply;
  std::atomic<int> latencyMs = 0;
  std::atomic<int> checked = 0;
  std::atomic<int> wrong = 0;

  // Listens on `thread`, which then serves every request: the client under
  // test and the peer both talk to a server that is not on their thread.
  explicit Studio(QThread& thread) : server_(this) {
    moveToThread(&thread);
    QMetaObject::invokeMethod(
        this, [this] { server_.listen(QHostAddress::LocalHost); }, Qt::BlockingQueuedConnection);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QUrl url() const {
    return QUrl(
        QStringLiteral("http://127.0.0.1:%1/functions/v1/qor-audio").arg(server_.serverPort()));
  }

 private:
  struct Pending {
    QByteArray data;
    qsizetype headEnd = -1;
    qsizetype length = 0;
  };

  void onData(QTcpSocket* socket) {
    Pending& p = pending_[socket];
    p.data += socket->readAll();
    if (p.headEnd < 0) {
      p.headEnd = p.data.indexOf("\r\n\r\n");
      if (p.headEnd < 0) return;
      static const QRegularExpression length(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
      const auto m = length.match(QString::fromLatin1(p.data.left(p.headEnd)));
      p.length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
      p.data.reserve(p.headEnd + 4 + p.length);
      if (p.data.left(p.headEnd).toLower().contains("expect: 100-continue"))
        socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    if (p.data.size() < p.headEnd + 4 + p.length) return;
    const QByteArray head = p.data.left(p.headEnd);
    const QByteArray body = p.data.mid(p.headEnd + 4);
    pending_.remove(socket);
    if (head.contains("multipart/form-data")) check(head, body);
    QPointer<QTcpSocket> alive(socket);
    QTimer::singleShot(latencyMs.load(), this, [this, alive] {
      if (!alive) return;
      alive->write(
          "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n"
          "Content-Length: " +
          QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
      alive->disconnectFromHost();
    });
  }

  // The action part says "isolate" and the file part holds exactly the file.
  void check(const QByteArray& head, const QByteArray& body) {
    ++checked;
    const qsizetype at = head.indexOf("boundary=");
    const QByteArray boundary = head.mid(at + 9, head.indexOf("\r\n", at) - at - 9).trimmed();
    const QByteArray delimiter = "\r\n--" + boundary;
    const qsizetype action = body.indexOf("name=\"action\"\r\n\r\nisolate\r\n");
    const qsizetype file = body.indexOf("name=\"file\"");
    const qsizetype start = file < 0 ? -1 : body.indexOf("\r\n\r\n", file);
    const qsizetype end = start < 0 ? -1 : body.indexOf(delimiter, start + 4 + expected.size() - 1);
    const bool ok = action >= 0 && start >= 0 && end == start + 4 + expected.size() &&
                    QByteArrayView(body).sliced(start + 4, expected.size()) == expected;
    if (!ok) ++wrong;
  }

  QTcpServer server_;
  QHash<QTcpSocket*, Pending> pending_;
};

template <class T>
std::optional<T> run(QCoro::Task<T> task, std::exception_ptr* error) {
  std::optional<T> out;
  bool done = false;
  auto runner = [&]() -> QCoro::Task<> {
    try {
      out = co_await std::move(task);
    } catch (...) {
      *error = std::current_exception();
    }
    done = true;
  }();
  // Blocks until an event comes: a timed wait would return at once and spin
  // the main thread on one of the cores the work is timed on.
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return out;
}

struct Setup {
  QTemporaryDir dir;
  QThread serving;
  Studio& studio = *new Studio((serving.start(), serving));
  QString recording;

  Setup() {
    HostedRoutes::install(
        {[this](HostedRoutes::Service) -> QCoro::Task<HostedRoutes::Route> {
           co_return HostedRoutes::Route{studio.url(), {{"Authorization", "Bearer bench"}}};
         },
         {}});
    QByteArray bytes(kUploadBytes, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 2654435761u) >> 13);
    recording = dir.filePath(QStringLiteral("take.m4a"));
    QFile f(recording);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    studio.expected = bytes;
    const QString tone = BenchMedia::madeOnce(
        QStringLiteral("audiogen-tone.mp3"),
        {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "libmp3lame", "-b:a", "128k"});
    QFile t(tone);
    if (t.open(QIODevice::ReadOnly)) studio.reply = t.readAll();
  }
  ~Setup() {
    HostedRoutes::install({});
    QMetaObject::invokeMethod(
        &studio, [this] { delete &studio; }, Qt::BlockingQueuedConnection);
    serving.quit();
    serving.wait();
  }
};

void uploadOurs(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  Setup s;
  if (s.studio.reply.size() <= 1000) return state.SkipWithError("ffmpeg could not make the reply");
  for (auto _ : state) {
    QDir(AudioGen::soundsDirectory()).removeRecursively();
    const int before = s.studio.wrong;
    QElapsedTimer clock;
    clock.start();
    std::exception_ptr error;
    const std::optional<Result<QString>> out = run(AudioGen::isolate(s.recording, {}), &error);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!out || !*out || s.studio.wrong != before)
      return state.SkipWithError("the upload arrived wrong");
    state.SetIterationTime(seconds);
  }
  state.counters["peakResidentMB"] = double(peakResident()) / 1e6;
}

// The request alone: the same form, made once beforehand, through the
// hosted call as the client sends it.
void uploadRequest(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  Setup s;
  const QByteArray form =
      AudioGen::multipartBody(QStringLiteral("qor-bench"), QStringLiteral("isolate"), {},
                              QStringLiteral("take.m4a"), s.studio.expected);
  for (auto _ : state) {
    const int checked = s.studio.checked;
    const int before = s.studio.wrong;
    HostedCall::Call call;
    call.url = s.studio.url();
    call.contentType = "multipart/form-data; boundary=qor-bench";
    call.body = form;
    call.kind = HostedCall::Kind::sound;
    QElapsedTimer clock;
    clock.start();
    std::exception_ptr error;
    const auto out = run(HostedCall::send(std::move(call)), &error);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!out || !*out || (*out)->status != 200 || s.studio.checked != checked + 1 ||
        s.studio.wrong != before)
      return state.SkipWithError("the request arrived wrong");
    state.SetIterationTime(seconds);
  }
}

void uploadCurl(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  Setup s;
  const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
  if (curl.isEmpty()) return state.SkipWithError("curl is not installed");
  for (auto _ : state) {
    const int checked = s.studio.checked;
    const int before = s.studio.wrong;
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(curl, {"-s", "-f", "-o", "/dev/null", "-H", "Authorization: Bearer bench", "-H",
                   "Expect:", "-F", "action=isolate", "-F",
                   "file=@" + s.recording + ";type=audio/mp4", s.studio.url().toString()});
    // Blocks until an event comes: a timed wait would return at once and spin
    // the main thread on one of the cores the work is timed on.
    while (p.state() != QProcess::NotRunning)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0 || s.studio.checked != checked + 1 || s.studio.wrong != before)
      return state.SkipWithError("curl's upload failed or arrived wrong");
    state.SetIterationTime(seconds);
  }
}

void stall(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  Setup s;
  s.studio.latencyMs = 2000;
  int round = 0;
  for (auto _ : state) {
    QDir(AudioGen::soundsDirectory()).removeRecursively();
    MainThreadGaps gaps;
    gaps.start();
    std::vector<std::unique_ptr<std::exception_ptr>> errors;
    int done = 0;
    int failed = 0;
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < 20; ++i) {
      running.push_back([&, i]() -> QCoro::Task<> {
        const Result<AudioGen::GeneratedAudio> made = co_await AudioGen::generateSFX(
            {QStringLiteral("door %1 of round %2").arg(i).arg(round), 1.0, false, 0.3}, {});
        if (!made && !failed++)
          std::fprintf(stderr, "stall: %s\n", made.error().reason.toUtf8().constData());
        ++done;
      }());
    }
    while (done < 20) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double longest = gaps.longestMs();
    if (failed) return state.SkipWithError("a request failed");
    state.SetIterationTime(longest / 1000.0);
    state.counters["longestStallMs"] = longest;
    ++round;
  }
}

}  // namespace

BENCHMARK(uploadOurs)
    ->Name("Upload/ours")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(uploadRequest)
    ->Name("Upload/request")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(uploadCurl)
    ->Name("Upload/curl")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(stall)
    ->Name("Stall/20x2s")
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QTemporaryDir data(QDir::tempPath() + QStringLiteral("/qor-bench-data-XXXXXX"));
  setenv("XDG_DATA_HOME", data.path().toUtf8().constData(), 1);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qor-video"));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
