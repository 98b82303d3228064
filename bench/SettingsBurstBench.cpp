// A burst of settings changes (a slider dragged through 200 values, each in
// an event-loop pass of its own) until the last value is in the file: ours
// (UserDefaults, coalesced, merged under the lock, written by AtomicFile's
// rule) against plain QSettings over the same kind of file doing the same
// changes. Counters: the file's writes (renames of the file into place),
// the caller's time per change, and the whole burst until the file holds
// the last value. Run at 2 and 8 cores; the load is in the label.
//
//   build/release/bench/SettingsBurstBench

#include "BenchCores.h"
#include "Platform/UserDefaults.h"
#include "support/OffscreenMain.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

namespace {

constexpr int kChanges = 200;
const QString kKey = QStringLiteral("qor.timelineHeight");

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Runs the event loop until the file holds the burst's last value; false
// after a minute.
bool untilWritten(const QString& path, ino_t* lastInode, int* renames) {
  const QByteArray last = kKey.toUtf8() + '=' + QByteArray::number(kChanges - 1);
  QElapsedTimer guard;
  guard.start();
  while (guard.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const ino_t now = inodeOf(path);
    if (now != *lastInode) {
      *lastInode = now;
      ++*renames;
    }
    if (bytesOf(path).contains(last)) return true;
    QThread::msleep(1);
  }
  return false;
}

template <class Set>
void burst(benchmark::State& state, const Set& makeAndSet) {
  const cpu_set_t before = BenchCores::bindCores(int(state.range(0)));
  double changeNs = 0, burstNs = 0, writes = 0;
  int rounds = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.conf"));
    ino_t inode = 0;
    int renames = 0;
    QElapsedTimer took;
    took.start();
    qint64 callerNs = 0;
    bool ok = false;
    makeAndSet(file, [&](const std::function<void(int)>& set) {
      for (int i = 0; i < kChanges; ++i) {
        QElapsedTimer one;
        one.start();
        set(i);
        callerNs += one.nsecsElapsed();
        QCoreApplication::processEvents();
        if (const ino_t now = inodeOf(file); now != inode) {
          inode = now;
          ++renames;
        }
      }
      ok = untilWritten(file, &inode, &renames);
    });
    if (!ok) {
      state.SkipWithError("the file never held the last value");
      break;
    }
    burstNs += double(took.nsecsElapsed());
    changeNs += double(callerNs) / kChanges;
    writes += renames;
    ++rounds;
  }
  BenchCores::restoreCores(before);
  if (rounds == 0) return;
  state.counters["writes"] = writes / rounds;
  state.counters["change_us"] = changeNs / rounds / 1000;
  state.counters["burst_ms"] = burstNs / rounds / 1e6;
  state.SetLabel(QStringLiteral("load %1").arg(BenchCores::loadAverage()).toStdString());
}

void BM_OursBurst(benchmark::State& state) {
  burst(state, [](const QString& file, const auto& run) {
    UserDefaults d(file);
    run([&](int i) { d.setInteger(kKey, i); });
  });
}

void BM_PlainQSettingsBurst(benchmark::State& state) {
  burst(state, [](const QString& file, const auto& run) {
    QSettings s(file, QSettings::IniFormat);
    run([&](int i) { s.setValue(kKey, i); });
  });
}

}  // namespace

BENCHMARK(BM_OursBurst)->Arg(2)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainQSettingsBurst)->Arg(2)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return OffscreenMain::run<QCoreApplication>(argc, argv); }
