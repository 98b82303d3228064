// The sound browser opening on a sounds folder of 5,000 generated sounds:
// from show() until its 30 rows are built (the folder listed and every
// sidecar decoded on the pool, the rows made on the main thread), checked
// for the 30 newest in order before any time counts, beside python3 listing
// the same folder and decoding the same sidecars with its json module
// (sorted and cut alike), timed by its own clock, in the same run on the
// same cores. Goal: the sheet filled within 2x the peer's time. The longest
// main-thread stall while it fills is the "stallMs" counter (goal <= 16),
// show() alone "showMs".

#include "Engine/Project/ProjectStore.h"
#include "support/BenchMedia.h"
#include "support/MainThreadGaps.h"
#include "support/OffscreenMain.h"
#include "UI/Sounds/SoundBrowserSheet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSounds = 5000;

// Minute i of the sound i; the kinds and sidecar shapes as generation
// writes them (music with its beat grid).
QString folderOf() {
  const QString root = BenchMedia::folder() + QStringLiteral("/sound-browser-5k");
  if (QFile::exists(root + QStringLiteral("/.complete"))) return root;
  QDir().mkpath(root);
  const QDateTime base(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
  for (int i = 0; i < kSounds; ++i) {
    AudioGen::Sidecar s;
    const int kind = i % 3;
    s.kind = kind == 0 ? AudioGen::Kind::music
                       : (kind == 1 ? AudioGen::Kind::sfx : AudioGen::Kind::voiceover);
    s.prompt =
        QStringLiteral("warm cinematic pads with low strings and a slow pulse, take %1").arg(i);
    s.lengthSec = 30 + i % 60;
    // Written out of time order, as a folder lists them.
    s.createdAt = base.addSecs(qint64((i * 7919) % kSounds) * 60);
    if (kind == 0) s.beat = BeatGrid::Analysis{92, 0.65217, 2.6087, 0.1234, 30};
    const QString prefix =
        kind == 0 ? QStringLiteral("gen-music-")
                  : (kind == 1 ? QStringLiteral("gen-sfx-") : QStringLiteral("gen-vo-"));
    const QString path =
        root + u'/' + prefix + AudioGen::hash({QString::number(i)}) + QStringLiteral(".mp3");
    QFile audio(path);
    if (!audio.open(QIODevice::WriteOnly)) return {};
    audio.write(QByteArray(2048, 'x'));
    QFile side(AudioGen::sidecarPath(path));
    if (!side.open(QIODevice::WriteOnly)) return {};
    side.write(AudioGen::encodeSidecar(s));
  }
  QFile done(root + QStringLiteral("/.complete"));
  (void)done.open(QIODevice::WriteOnly);
  return root;
}

// The 30 newest are minutes kSounds - 1 down to kSounds - 30.
bool newestFirst(const QList<SoundHistory::Entry>& rows) {
  if (rows.size() != 30) return false;
  const QDateTime base(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
  for (int k = 0; k < 30; ++k)
    if (rows.at(k).sidecar.createdAt != base.addSecs(qint64(kSounds - 1 - k) * 60)) return false;
  return true;
}

void BM_OpenSheet(benchmark::State& state) {
  const QString folder = folderOf();
  if (folder.isEmpty()) {
    state.SkipWithError("the sounds folder could not be made");
    return;
  }
  ProjectStore store;
  double worstStall = 0;
  double worstShow = 0;  // show() alone: the sheet's first layout, before any row
  bool checked = false;
  for (auto _ : state) {
    auto sheet = std::make_unique<SoundBrowserSheet>(
        SoundBrowserSheet::Services{store, [] { return 0.0; }, folder, {}});
    MainThreadGaps gaps;
    gaps.start();
    QElapsedTimer showing;
    showing.start();
    sheet->show();
    worstShow = std::max(worstShow, double(showing.nsecsElapsed()) / 1e6);
    while (!sheet->isLoaded()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    state.PauseTiming();
    worstStall = std::max(worstStall, gaps.longestMs());
    if (!newestFirst(sheet->history()) || sheet->rows().size() != 30) {
      state.SkipWithError("the sheet does not list the 30 newest first");
      return;
    }
    checked = true;
    sheet.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["sidecars"] = kSounds;
  state.counters["stallMs"] = worstStall;
  state.counters["showMs"] = worstShow;
  state.counters["checked"] = checked;
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_OpenSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same folder, filter, decoding, stable sort and cut in python3.
const char* kPeer = R"PY(
import json, os, sys, time
folder = sys.argv[1]
t0 = time.perf_counter()
entries = []
for name in os.listdir(folder):
    if not (name.startswith("gen-") and name.endswith(".mp3")):
        continue
    try:
        with open(os.path.join(folder, name[:-3] + "json"), "rb") as f:
            s = json.load(f)
    except (OSError, ValueError):
        continue
    if not isinstance(s, dict) or "prompt" not in s or "kind" not in s or "createdAt" not in s:
        continue
    entries.append((s["createdAt"], name, s))
entries.sort(key=lambda e: e[0], reverse=True)
entries = entries[:30]
t1 = time.perf_counter()
print("seconds=%.6f rows=%d first=%s last=%s" % (t1 - t0, len(entries), entries[0][0], entries[-1][0]))
)PY";

void BM_PythonJsonPeer(benchmark::State& state) {
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  const QString folder = folderOf();
  if (python.isEmpty() || folder.isEmpty()) {
    state.SkipWithError("python3 or the sounds folder is missing");
    return;
  }
  const QDateTime base(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
  const QString first = base.addSecs(qint64(kSounds - 1) * 60).toString(Qt::ISODate);
  const QString last = base.addSecs(qint64(kSounds - 30) * 60).toString(Qt::ISODate);
  const QRegularExpression answer(
      QStringLiteral("seconds=([0-9.]+) rows=(\\d+) first=(\\S+) last=(\\S+)"));
  for (auto _ : state) {
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kPeer), folder});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
      state.SkipWithError(("the peer failed: " + p.readAllStandardError()).constData());
      return;
    }
    const auto m = answer.match(QString::fromUtf8(p.readAllStandardOutput()));
    if (!m.hasMatch() || m.captured(2) != QStringLiteral("30") || m.captured(3) != first ||
        m.captured(4) != last) {
      state.SkipWithError("the peer did not find the 30 newest");
      return;
    }
    state.SetIterationTime(m.captured(1).toDouble());
  }
  state.counters["sidecars"] = kSounds;
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_PythonJsonPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QApplication>(argc, argv); }
