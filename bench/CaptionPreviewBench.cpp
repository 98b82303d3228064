// The caption card's look previews against one ffmpeg command doing the
// same job.
//
//   Previews/ours     CaptionLookPreviews::prepare for a 16:9 project whose
//                     caption lies over 60 s of 1080p H.264 footage: the
//                     plate decoded from the file (a fresh filmstrip cache
//                     each pass, so nothing comes from memory), then the
//                     eight caption looks drawn and cut to their bands on
//                     the previews' one worker, each delivered to the main
//                     thread. Every picture is checked (470×265 pixels, the
//                     caption's pixels in the band) before any pass counts.
//                     Also reports the longest main-thread stall while the
//                     looks render ("stall_ms"; goal at most one 60 Hz
//                     frame, 16 ms).
//   Previews/ffmpeg   one ffmpeg command seeking the same plate, scaling it
//                     to the 1120×630 canvas and writing eight pictures,
//                     each with one caption line drawn by drawtext (DejaVu
//                     Sans, the look's colour, size and height) and cut to
//                     the same band; checked for eight 470×265 pictures.
//                     Timed alike: wall time from start to the last picture.
//                     Goal: ours ≤ 1× ffmpeg on 2 cores.
//
// Both run in the same process run on the cores it is given (taskset,
// inherited by ffmpeg); each label carries the load average at its start.
//
//   taskset -c 6,11 build/release/bench/CaptionPreviewBench

#include "Engine/Library/FilmstripCache.h"
#include "Engine/Takes/CaptionLookPreviews.h"
#include "support/BenchMedia.h"
#include "support/MainThreadGaps.h"
#include "support/OffscreenMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

const QString kLine = QStringLiteral("and that is where the story really starts");
constexpr double kCaptionStart = 12;  // timeline seconds; the plate is the frame at 12.3 s

struct Scene {
  ProjectState state;
  CaptionTakes::Group group;
};

Scene scene(const QString& footage) {
  Scene s;
  VideoClip clip;
  clip.sourceURL = QUrl::fromLocalFile(footage);
  clip.sourceDuration = 60;
  s.state.clips = {clip};
  MotionLayer layer;
  layer.text = kLine;
  MotionClip caption;
  caption.spec.durationSeconds = 2;
  caption.spec.layers = {layer};
  caption.timelineStart = kCaptionStart;
  caption.track = 1;
  s.state.motions = {caption};
  s.group = {"bench", {caption.id}, "cine-clean", false};
  return s;
}

// Pixels where two pictures of one size differ clearly.
int differing(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) {
      const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
      n += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
               std::abs(qBlue(p) - qBlue(q)) >
           90;
    }
  return n;
}

struct Run {
  QHash<QString, QImage> images;
  double stallMs = 0;
  bool done = false;
};

Run renderOurs(const Scene& s) {
  FilmstripCache::Options options;
  options.yield.busy = [] { return false; };
  FilmstripCache cache(options);
  CaptionLookPreviews previews(&cache);
  MainThreadGaps gaps;
  QEventLoop loop;
  QObject::connect(&previews, &CaptionLookPreviews::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  gaps.start();
  previews.prepare(s.group, s.state);
  if (!previews.done()) loop.exec();
  Run r;
  r.stallMs = gaps.longestMs();
  r.images = previews.images();
  r.done = previews.done();
  return r;
}

// Fails the benchmark unless every look has its picture with its caption.
bool checkOurs(benchmark::State& state, const Run& run, const QImage& plate) {
  const QList<TextStyles::Style> looks = TextStyles::styles(CaptionTakes::kRole);
  if (!run.done || looks.size() != 8 || run.images.size() != looks.size()) {
    state.SkipWithError("not every caption look got a picture");
    return false;
  }
  const QSize canvas = CaptionLookPreviews::previewCanvas(CanvasRatio::wide);
  for (const TextStyles::Style& look : looks) {
    const QImage& image = run.images.value(look.id);
    const QImage bare = CaptionLookPreviews::render(look, QString(), std::nullopt, plate, canvas);
    if (image.size() != QSize(470, 265) || bare.size() != image.size() ||
        differing(image, bare) < 300) {
      state.SkipWithError(("no caption in the band of " + look.id).toStdString().c_str());
      return false;
    }
  }
  return true;
}

void oursPreviews(benchmark::State& state) {
  const std::string load = BenchMedia::loadLabel();
  const QString footage = BenchMedia::colourFootage();
  if (footage.isEmpty()) return state.SkipWithError("no footage (ffmpeg failed)");
  const Scene s = scene(footage);
  // The plate as the previews take it, for the check.
  FilmstripCache::Options options;
  options.yield.busy = [] { return false; };
  FilmstripCache cache(options);
  const QSize canvas = CaptionLookPreviews::previewCanvas(CanvasRatio::wide);
  QImage plate;
  {
    QEventLoop loop;
    bool fetched = false;
    auto task = [&]() -> QCoro::Task<> {
      const auto got = co_await cache.frames(QUrl::fromLocalFile(footage), {12.3}, canvas.height());
      if (!got.isEmpty() && got.first()) plate = *got.first();
      fetched = true;
      loop.quit();
    };
    auto running = task();
    if (!fetched) loop.exec();
  }
  if (plate.isNull()) return state.SkipWithError("the plate could not be decoded");
  if (!checkOurs(state, renderOurs(s), plate)) return;
  double worst = 0;
  for (auto _ : state) {
    const Run r = renderOurs(s);
    worst = std::max(worst, r.stallMs);
    if (!r.done) return state.SkipWithError("a pass did not finish");
  }
  state.counters["stall_ms"] = worst;
  state.SetLabel(load);
}

QString hex(const QString& colour) { return QStringLiteral("0x") + colour.mid(1); }

// The filter graph: the plate scaled to the canvas, split eight ways, one
// caption line each, cut to the look's band.
QStringList peerArgs(const QString& footage, const QString& out) {
  const QSize canvas = CaptionLookPreviews::previewCanvas(CanvasRatio::wide);
  const QList<TextStyles::Style> looks = TextStyles::styles(CaptionTakes::kRole);
  QString graph = QStringLiteral("[0:v]scale=%1:%2,split=%3")
                      .arg(canvas.width())
                      .arg(canvas.height())
                      .arg(looks.size());
  for (int i = 0; i < looks.size(); ++i) graph += QStringLiteral("[p%1]").arg(i);
  QStringList maps;
  for (int i = 0; i < looks.size(); ++i) {
    const MotionLayer l =
        CaptionLookPreviews::styledLayer(looks[i], kLine, std::nullopt, canvas.height());
    const QRect b = CaptionLookPreviews::band(canvas, l.y);
    const int size = int(std::lround(l.sizeRel * canvas.height()));
    graph += QStringLiteral(
                 ";[p%1]drawtext=fontfile=/usr/share/fonts/truetype/dejavu/"
                 "DejaVuSans.ttf:text='%2':fontcolor=%3:fontsize=%4:x=(w-tw)/2:y=%5-th/"
                 "2,crop=%6:%7:%8:%9[o%1]")
                 .arg(i)
                 .arg(l.uppercase ? kLine.toUpper() : kLine)
                 .arg(hex(l.colorHex))
                 .arg(size)
                 .arg(l.y * canvas.height())
                 .arg(b.width())
                 .arg(b.height())
                 .arg(b.x())
                 .arg(b.y());
    maps << QStringLiteral("-map") << QStringLiteral("[o%1]").arg(i) << QStringLiteral("-frames:v")
         << QStringLiteral("1") << QDir(out).filePath(QStringLiteral("look%1.png").arg(i));
  }
  return QStringList{"-v", "error", "-y", "-ss", "12.3", "-i", footage, "-filter_complex", graph} +
         maps;
}

void ffmpegPreviews(benchmark::State& state) {
  const std::string load = BenchMedia::loadLabel();
  const QString footage = BenchMedia::colourFootage();
  if (footage.isEmpty()) return state.SkipWithError("no footage (ffmpeg failed)");
  QTemporaryDir out;
  const QStringList args = peerArgs(footage, out.path());
  const auto once = [&] {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  };
  if (!once()) return state.SkipWithError("the ffmpeg command failed");
  for (int i = 0; i < 8; ++i)
    if (QImage(QDir(out.path()).filePath(QStringLiteral("look%1.png").arg(i))).size() !=
        QSize(470, 265))
      return state.SkipWithError("ffmpeg wrote a picture of another size");
  for (auto _ : state)
    if (!once()) return state.SkipWithError("the ffmpeg command failed");
  state.SetLabel(load);
}

BENCHMARK(oursPreviews)->Name("Previews/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ffmpegPreviews)->Name("Previews/ffmpeg")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
