// Dictation's two costs that the user feels:
//  - key/first_meter: from the dictation key's press (the key reaction and
//    DictationController::start) to the first change of the meter level,
//    on a private PulseAudio server whose default input is a 440 Hz sine
//    source; each run is checked to have risen above 0.1 before its time
//    counts. Skipped when pulseaudio is not installed.
//  - key/peer_bare_source: a bare QAudioSource on the same input, from
//    start() to its first bytes: the floor the sound server sets.
//  - buffer/main_thread: the main thread's handling of one captured buffer
//    (meter, counters, the cut rule; a cut every 14 s of sound included),
//    over 10 minutes of steady speech, checked to have cut 42 chunks.
// The load average at the start is in the context ("loadavg").

#include "support/OffscreenMain.h"

#include "Platform/Audio/MicrophoneFeed.h"
#include "UI/Chat/DictationController.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// A PulseAudio daemon with a sine source as the default input, on a socket
// in a temporary folder; PULSE_SERVER points at it.
struct SineServer {
  QTemporaryDir dir;
  QProcess daemon;
  QString error;

  SineServer() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
      error = QStringLiteral("pulseaudio is not installed");
      return;
    }
    const QString socket = dir.filePath(QStringLiteral("native"));
    QFile script(dir.filePath(QStringLiteral("server.pa")));
    script.open(QIODevice::WriteOnly);
    script.write(
        "load-module module-null-sink sink_name=bench rate=48000 channels=2\n"
        "load-module module-sine-source source_name=bench_mic rate=48000 frequency=440\n"
        "set-default-source bench_mic\n"
        "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
        socket.toUtf8() + "\n");
    script.close();
    QFile conf(dir.filePath(QStringLiteral("client.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write("autospawn = no\n");
    conf.close();
    setenv("PULSE_CLIENTCONFIG", conf.fileName().toUtf8().constData(), 1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    daemon.setProcessEnvironment(env);
    daemon.start(program, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                           "--disable-shm=yes", "-F", script.fileName()});
    const bool up = daemon.waitForStarted(5000) && waitFor(
                                                       [&] {
                                                         QLocalSocket probe;
                                                         probe.connectToServer(socket);
                                                         return probe.waitForConnected(100);
                                                       },
                                                       10000);
    if (!up)
      error = QStringLiteral("pulseaudio did not start");
    else
      setenv("PULSE_SERVER", ("unix:" + socket).toUtf8().constData(), 1);
  }
  ~SineServer() {
    daemon.terminate();
    daemon.waitForFinished(5000);
  }
};

// One server for the process: the sound library connects once.
SineServer& sineServer() {
  static SineServer server;
  return server;
}

void BM_KeyToFirstMeterChange(benchmark::State& state) {
  static SineServer& server = sineServer();
  if (!server.error.isEmpty()) {
    state.SkipWithError(server.error.toStdString().c_str());
    return;
  }
  QTemporaryDir folder;
  DictationController dictation;
  dictation.setChunkFolder(folder.path());
  DictationKey key;
  int buffersSeen = 0;
  float lastRms = 0;
  QObject::connect(&dictation.feed(), &MicrophoneFeed::captured, &dictation,
                   [&](MicrophoneBuffer b) {
                     ++buffersSeen;
                     lastRms = b.rms;
                   });
  QElapsedTimer clock;
  clock.start();
  for (auto _ : state) {
    QElapsedTimer latency;
    bool moved = false;
    auto c = QObject::connect(&dictation, &DictationController::levelChanged, &dictation,
                              [&](double level) {
                                if (!moved && level > 0)
                                  state.SetIterationTime(latency.nsecsElapsed() / 1e9);
                                moved = moved || level > 0;
                              });
    latency.start();
    if (key.react(QStringLiteral("down"), clock.elapsed(), dictation.isListening()) ==
        DictationKey::Action::toggle)
      dictation.start(QString());
    if (!waitFor([&] { return moved; }, 10000)) {
      const QString why = QStringLiteral("the meter never moved: ") +
                          dictation.hint().value_or(QStringLiteral("no hint")) +
                          (dictation.isListening() ? QStringLiteral(", listening") : QString()) +
                          QStringLiteral(", %1 buffers, rms %2").arg(buffersSeen).arg(lastRms);
      state.SkipWithError(why.toStdString().c_str());
      break;
    }
    QObject::disconnect(c);
    if (!waitFor([&] { return dictation.level() > 0.1; }, 10000)) {
      state.SkipWithError("the meter stayed low: is the sine source the input?");
      break;
    }
    key.react(QStringLiteral("up"), clock.elapsed(), true);
    dictation.stop();  // under 0.4 s of sound: nothing is sent
    // The meter falls to 0 over 0.25 s before the next press.
    waitFor([&] { return !dictation.hasPendingWork() && dictation.level() == 0; }, 10000);
  }
}
BENCHMARK(BM_KeyToFirstMeterChange)
    ->Name("key/first_meter")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The peer: a bare QAudioSource on the same input, from start() to its
// first bytes, the floor under the dictation key's latency.
void BM_BareSourceFirstBytes(benchmark::State& state) {
  static SineServer& server = sineServer();
  if (!server.error.isEmpty()) {
    state.SkipWithError(server.error.toStdString().c_str());
    return;
  }
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  const QAudioFormat format = device.preferredFormat();
  for (auto _ : state) {
    QAudioSource source(device, format);
    source.setBufferSize(format.bytesForFrames(MicrophoneFeed::kFramesPerBuffer * 4));
    QElapsedTimer latency;
    latency.start();
    QIODevice* io = source.start();
    qint64 got = 0;
    QObject::connect(io, &QIODevice::readyRead, io, [&] {
      const qint64 n = io->readAll().size();
      if (got == 0 && n > 0) state.SetIterationTime(latency.nsecsElapsed() / 1e9);
      got += n;
    });
    if (!waitFor([&] { return got > 0; }, 10000)) {
      state.SkipWithError("the source gave nothing");
      break;
    }
    source.stop();
  }
}
BENCHMARK(BM_BareSourceFirstBytes)
    ->Name("key/peer_bare_source")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_MainThreadPerBuffer(benchmark::State& state) {
  QTemporaryDir folder;
  constexpr int kRate = 48000;
  const int buffers = 10 * 60 * kRate / MicrophoneFeed::kFramesPerBuffer;  // 10 minutes
  MicrophoneBuffer speech;
  speech.rms = 0.05f;
  speech.level = MicrophoneFeed::levelFor(speech.rms);
  speech.seconds = double(MicrophoneFeed::kFramesPerBuffer) / kRate;
  double perBufferUs = 0;
  for (auto _ : state) {
    auto dictation = std::make_unique<DictationController>();
    dictation->useSyntheticInput({kRate, 1});
    dictation->setChunkFolder(folder.path());
    dictation->start(QString());
    waitFor([&] { return dictation->isListening(); }, 10000);
    int cuts = 0;
    QObject::connect(&dictation->feed(), &MicrophoneFeed::chunkClosed, dictation.get(),
                     [&] { ++cuts; });
    // The feed's signal, as the audio thread's queued event delivers it.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < buffers; ++i) emit dictation->feed().captured(speech);
    const qint64 ns = t.nsecsElapsed();
    state.SetIterationTime(ns / 1e9);
    perBufferUs += ns / 1e3 / buffers;
    waitFor([&] { return cuts == 42; }, 10000);
    if (cuts != 42) {
      state.SkipWithError("wrong number of chunks cut");
      break;
    }
    dictation.reset();  // pending chunks go with it
  }
  state.counters["us_per_buffer"] =
      benchmark::Counter(perBufferUs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MainThreadPerBuffer)
    ->Name("buffer/main_thread")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QFile load(QStringLiteral("/proc/loadavg"));
  if (load.open(QIODevice::ReadOnly))
    benchmark::AddCustomContext("loadavg", load.readAll().trimmed().toStdString());
  return OffscreenMain::run<QApplication>(argc, argv);
}
