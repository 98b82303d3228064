// The whole reference analysis (StyleReference::analyze) on references as
// long as users': a generated 60-second reference at 1080p and 30 fps
// (eight shots: hard cuts, a dissolve, a fade through black; a title and a
// caption system drawn with the ffmpeg command's drawtext in DejaVu Sans; a
// 120 BPM click bed with spoken words over it), and the same piece ten
// times over by stream copy (ten minutes). Made once and kept in the
// benchmarks' media folder.
//
//   Analyze60s, Analyze10min   one analyze() with cut refinement and no
//                   transcriber (a transcript comes from a hosted service)
//                   and no font ranking (it installs catalogue fonts from
//                   the network). Its record must carry the duration and
//                   the shot count the file was made with (8 joins, each
//                   dissolve and fade counted up to 3 times as the shot
//                   detector splits them), its hard cuts (7.5, 15, 30,
//                   37.5 and 52.5 s into each piece) each placed on its
//                   frame (over ten pieces: each found within a sample,
//                   those placed on their frame), no cut placed anywhere
//                   else, and a caption system with the caption's words
//                   before its time counts. Beside it,
//                   in the same iteration on the same cores, the ffmpeg
//                   command decoding the file to nothing (`-f null -`),
//                   both timed as wall time from the call (ffmpeg's process
//                   start included).
//
// Counters: wall_s, ffmpeg_s, over_duration (wall ÷ the reference's length;
// goal ≤ 1 for the 60-second one), over_ffmpeg, the stages' seconds from
// the stage log (each line's elapsed time belongs to the stage before it;
// the last stage runs to the end of the call), ocr_thread_s (seconds the
// reading pool's threads spent in text recognition, summed over threads),
// ocr_pictures (the pictures it read), cpu_s (the process's processor
// seconds during the call, every thread) and cores_busy (cpu_s ÷ wall_s),
// text_share (the text stage's share of the wall time) and peak_rss_mb
// (the process's peak resident size during the call, reset before it).
// With QOR_BENCH_RECORD_OUT set to a path, the checked record is written
// there as JSON (to compare what two builds measure).
//
// One iteration each. Pin to the cores measured on (taskset -c A,B, or
// A,B,C,D; ffmpeg inherits them); the label notes the load average. The
// text stage's reading of the text systems happens during the frame pass,
// so its time counts in coarse_s; so does placing the cuts, whose pictures
// the pass keeps (refine_s is what is left: next to nothing). The faces are
// searched on a second thread as the pass takes each detail frame, so their
// time counts in coarse_s too; the colour follows on that thread beside the
// text and sound stages: framing_s is the moment it takes to start it, its
// time falls in the stages it runs beside.

#include "Engine/MeasureRecords/RecordJson.h"
#include "Engine/StyleReference/ReferenceAnalysis.h"
#include "Platform/Log.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Ocr/TextRecognizer.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <sys/resource.h>

namespace {

const QString kFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// The hard cuts of the 60-second reference (seconds from its start): the
// joins of its first three shots, into and out of the fourth's successor,
// and into the last (reference60's graph).
constexpr double kHardCuts[] = {7.5, 15, 30, 37.5, 52.5};
// Its dissolve and its fade out to black and in from it.
constexpr std::pair<double, double> kTransitions[] = {{21.5, 22.5}, {43, 46}};

QString speechFile() {
  const QString path = BenchMedia::folder() + QStringLiteral("/reference-speech.wav");
  if (QFileInfo(path).size() > 0) return path;
  QDir().mkpath(BenchMedia::folder());
  QProcess espeak;
  espeak.start(QStringLiteral("espeak-ng"),
               {"-v", "en", "-s", "150", "-w", path,
                "Every picture tells a story. We walked along the water at first light. The "
                "boats came home slowly, one by one."});
  if (!espeak.waitForFinished(120000) || espeak.exitCode() != 0) return QString();
  return path;
}

QString drawn(const QString& text, int size, const QString& y, double from, double to, bool boxed) {
  return QStringLiteral(
             "drawtext=fontfile=%1:text='%2':fontsize=%3:fontcolor=white:x=(w-tw)/2:y=%4:"
             "enable='gte(t,%5)*lt(t,%6)'%7")
      .arg(kFont, text, QString::number(size), y, QString::number(from), QString::number(to),
           boxed ? QStringLiteral(":box=1:boxcolor=black@0.75:boxborderw=24") : QString());
}

QString reference60() {
  static const QString file = [] {
    const QString speech = speechFile();
    if (speech.isEmpty()) return QString();
    const QStringList sources{"color=c=0x2a4d69", "color=c=0x5a6e3a", "smptebars",
                              "rgbtestsrc",       "color=c=0x6b2d5c", "color=c=0x7a3b1d",
                              "color=c=0x1c1c28", "smptehdbars"};
    QStringList args;
    for (int i = 0; i < sources.size(); ++i) {
      const QString src = sources[i] + (sources[i].contains('=') ? ":" : "=");
      args << "-f"
           << "lavfi"
           << "-i" << src + QStringLiteral("s=1920x1080:r=30:d=%1").arg(i == 3 ? 8.5 : 7.5);
    }
    args << "-f"
         << "lavfi"
         << "-i"
         << "aevalsrc='0.5*sin(2*PI*1500*t)*exp(-120*mod(t,0.5))':s=48000:d=60"
         << "-i" << speech;
    const QString graph =
        "[0][1][2]concat=n=3,settb=1/30,setpts=N/30/TB[a];[3]settb=1/30,setpts=N/30/TB[d];"
        "[a][d]xfade=transition=fade:duration=1:offset=21.5[b];"
        "[5]fade=t=out:st=5.5:d=1[f5];[6]fade=t=in:st=0:d=1[f6];"
        "[b][4][f5][f6][7]concat=n=5,settb=1/30,setpts=N/30/TB," +
        drawn("OPEN STUDIO", 192, "h*0.2", 0, 7.5, false) + "," +
        drawn("Morning light over the harbour", 72, "h-168", 7.5, 15, true) + "," +
        drawn("Evening crowds by the river", 72, "h-168", 30, 37.5, true) +
        ",format=yuv420p[v];[9]adelay=20000:all=1[s];[8][s]amix=inputs=2:duration=first:"
        "normalize=0[au]";
    args << "-filter_complex" << graph << "-map"
         << "[v]"
         << "-map"
         << "[au]"
         << "-c:v"
         << "libx264"
         << "-preset"
         << "veryfast"
         << "-g"
         << "60"
         << "-c:a"
         << "aac"
         << "-t"
         << "60";
    return BenchMedia::madeOnce(QStringLiteral("reference-analyze-60s-1080p.mp4"), args, 1800000);
  }();
  return file;
}

QString reference10min() {
  static const QString file = [] {
    const QString piece = reference60();
    if (piece.isEmpty()) return QString();
    return BenchMedia::madeOnce(QStringLiteral("reference-analyze-10min-1080p.mp4"),
                                {"-stream_loop", "9", "-i", piece, "-c", "copy"}, 1800000);
  }();
  return file;
}

// The ffmpeg command decoding the file to nothing; its wall time, or −1.
double ffmpegNull(const QString& file) {
  QElapsedTimer clock;
  clock.start();
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-hide_banner", "-nostdin", "-loglevel", "error", "-i", file, "-f", "null", "-"});
  if (!ffmpeg.waitForFinished(3600000) || ffmpeg.exitCode() != 0) return -1;
  return clock.nsecsElapsed() / 1e9;
}

// Processor seconds of this process so far, all threads, user and system.
double processorSeconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double peakRssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  static const QRegularExpression hwm(QStringLiteral("VmHWM:\\s*(\\d+) kB"));
  const auto m = hwm.match(QString::fromLatin1(status.readAll()));
  return m.hasMatch() ? m.captured(1).toDouble() / 1024 : 0;
}

void resetPeakRss() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

struct Timed {
  std::optional<StyleReference::Measurements> record;
  double wall = 0;
  QList<std::pair<QString, double>> stages;  // message, seconds until the next line
};

QCoro::Task<> analyzeInto(QString file, Timed* out, bool* done) {
  StyleReference::AnalysisServices services;
  services.ranker = StyleReference::FontRanker{};
  try {
    out->record = co_await StyleReference::analyze(file, {}, true, services);
  } catch (...) {
  }
  *done = true;
}

Timed timedAnalysis(const QString& file) {
  Timed out;
  QMutex mutex;
  QList<std::pair<QString, double>> lines;  // message, elapsed before it
  static const QRegularExpression stageLine(
      QStringLiteral("^qor StyleReference: \\[\\+([0-9.]+)s\\] (.*)$"));
  Log::setSink([&](const QString& line) {
    const auto m = stageLine.match(line);
    if (!m.hasMatch()) {
      // Other lines still show: a reader that would not start says so here.
      std::fprintf(stderr, "%s\n", qPrintable(line));
      return;
    }
    QMutexLocker lock(&mutex);
    lines.append({m.captured(2), m.captured(1).toDouble()});
  });
  AssetCache::clear();
  bool done = false;
  QElapsedTimer clock;
  clock.start();
  QCoro::Task<> running = analyzeInto(file, &out, &done);
  // Blocks until an event comes: a timed wait would return at once and spin
  // the main thread on a core the analysis needs.
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  out.wall = clock.nsecsElapsed() / 1e9;
  Log::setSink(nullptr);
  // The first line's elapsed time is since an earlier caller's line.
  double before = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) before += lines[i].second;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const double until =
        i + 1 < lines.size() ? lines[i + 1].second : out.wall - before;  // the last to the end
    out.stages.append({lines[i].first, until});
  }
  return out;
}

QString counterName(const QString& message) {
  if (message.startsWith("Watching")) return "coarse_s";
  if (message.contains("placing each cut")) return "refine_s";
  if (message.contains("looking closer")) return "detail_s";
  if (message.startsWith("Reading faces")) return "framing_s";
  if (message.startsWith("Reading every line")) return "text_s";
  if (message.startsWith("Listening to the soundtrack")) return "sound_colour_music_s";
  return "other_s";
}

void run(benchmark::State& state, const QString& file, double seconds, int pieces) {
  state.SetLabel(BenchMedia::loadLabel());
  if (file.isEmpty()) return state.SkipWithError("the reference could not be made");
  Timed last;
  double peer = 0, ocr = 0, peak = 0;
  qint64 pictures = 0;
  double processor = 0;
  for (auto _ : state) {
    const double processorBefore = processorSeconds();
    const double ocrBefore = TextRecognizer::readingSeconds();
    const qint64 picturesBefore = TextRecognizer::readings();
    resetPeakRss();
    last = timedAnalysis(file);
    processor = processorSeconds() - processorBefore;
    peak = peakRssMb();
    ocr = TextRecognizer::readingSeconds() - ocrBefore;
    pictures = TextRecognizer::readings() - picturesBefore;
    peer = ffmpegNull(file);
    state.SetIterationTime(last.wall);
  }
  if (!last.record) return state.SkipWithError("the analysis gave no record");
  const StyleReference::Measurements& m = *last.record;
  // 8 joins a piece; the dissolve and the fade may each count up to 3 times.
  const qsizetype shots = m.shots.size();
  if (std::abs(m.durationSeconds - seconds) > 0.2 || shots < 8 * pieces || shots > 12 * pieces)
    return state.SkipWithError("the record does not carry the reference's duration and shots");
  // The hard cuts each piece was made with. The pieces follow one another
  // by stream copy, each starting where the last one's longest stream
  // ended: a piece's start is the refined cut into it. On one piece each
  // cut is placed on its frame; over ten, sampled every 0.67 s, some cuts
  // fall between samples as the detector's dissolves, so each has a shot
  // within a sample of it. No cut is placed anywhere else.
  const auto startingAt = [&](double at, double within, bool exact) -> const StyleReference::Shot* {
    for (const StyleReference::Shot& s : m.shots)
      if ((!exact || s.frameExact.value_or(false)) && std::abs(s.startSeconds - at) < within)
        return &s;
    return nullptr;
  };
  const auto listShots = [&] {
    for (const StyleReference::Shot& s : m.shots)
      qWarning("  %.4f%s", s.startSeconds, s.frameExact.value_or(false) ? " exact" : "");
  };
  const double piece = m.durationSeconds / pieces;
  QList<double> cuts, starts;
  for (int p = 0; p < pieces; ++p) {
    const StyleReference::Shot* start = p == 0 ? nullptr : startingAt(p * piece, 0.5, true);
    if (p > 0 && !start) {
      qWarning("no cut placed into piece %d near %.3f s; the shots:", p + 1, p * piece);
      listShots();
      return state.SkipWithError("the record does not place the reference's hard cuts");
    }
    if (start) cuts.append(start->startSeconds);
    starts.append(start ? start->startSeconds : 0);
    for (const double cut : kHardCuts) {
      const double at = (start ? start->startSeconds : 0) + cut;
      cuts.append(at);
      if (!startingAt(at, pieces == 1 ? 0.5 / 30 : 0.7, pieces == 1)) {
        qWarning("no shot starts at the cut at %.3f s; the shots:", at);
        listShots();
        return state.SkipWithError("the record does not place the reference's hard cuts");
      }
    }
  }
  // Inside the dissolve and the fade through black the detector may place
  // a cut of its own.
  const auto inTransition = [&](double at) {
    for (const double from : starts)
      for (const auto& [first, last] : kTransitions)
        if (at >= from + first - 0.1 && at <= from + last + 0.1) return true;
    return false;
  };
  for (const StyleReference::Shot& s : m.shots)
    if (s.frameExact.value_or(false) && !inTransition(s.startSeconds) &&
        std::none_of(cuts.begin(), cuts.end(),
                     [&](double at) { return std::abs(s.startSeconds - at) < 0.5 / 30; })) {
      qWarning("a cut placed at %.4f s, where the reference has none", s.startSeconds);
      return state.SkipWithError("the record places a cut where the reference has none");
    }
  const QList<StyleReference::TextSystem> systems =
      m.typography.systems.value_or(QList<StyleReference::TextSystem>{});
  if (std::none_of(systems.begin(), systems.end(), [](const auto& s) {
        return s.role == QLatin1String("caption") &&
               s.samples.contains("Evening crowds by the river");
      })) {
    // Names what was read instead, so that a miss can be told from a misreading.
    for (const StyleReference::TextSystem& s : systems)
      qWarning("read system %s: %s", qPrintable(s.role), qPrintable(s.samples.join(" | ")));
    return state.SkipWithError("the record does not carry the caption system");
  }
  if (peer <= 0) return state.SkipWithError("ffmpeg did not decode the reference");
  // The record as JSON, to compare what two builds measure.
  if (const QString out = qEnvironmentVariable("QOR_BENCH_RECORD_OUT"); !out.isEmpty()) {
    QFile file(out);
    const std::optional<QByteArray> json = StyleReference::writeJson(m, QJsonDocument::Indented);
    if (json && file.open(QIODevice::WriteOnly)) file.write(*json);
  }
  state.counters["wall_s"] = last.wall;
  state.counters["ffmpeg_s"] = peer;
  state.counters["over_duration"] = last.wall / seconds;
  state.counters["over_ffmpeg"] = last.wall / peer;
  state.counters["shots"] = double(shots);
  state.counters["text_systems"] =
      double(m.typography.systems.value_or(QList<StyleReference::TextSystem>{}).size());
  state.counters["ocr_thread_s"] = ocr;
  state.counters["ocr_pictures"] = double(pictures);
  state.counters["cpu_s"] = processor;
  state.counters["cores_busy"] = processor / last.wall;
  state.counters["peak_rss_mb"] = peak;
  for (const auto& [message, spent] : last.stages) {
    const std::string name = counterName(message).toStdString();
    state.counters[name] = state.counters[name].value + spent;
    if (name == "text_s") state.counters["text_share"] = spent / last.wall;
  }
}

void Analyze60s(benchmark::State& state) { run(state, reference60(), 60, 1); }
BENCHMARK(Analyze60s)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void Analyze10min(benchmark::State& state) { run(state, reference10min(), 600, 10); }
BENCHMARK(Analyze10min)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
