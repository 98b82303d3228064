// Titles in the motion renderer at 1080p (linked into MotionRenderBench):
// ms per frame of image() for a document of 10 titles (pills, outlines,
// shadows, glows, gradients, a variable weight, word units and letters)
// with the text and glyph caches emptied before every frame (cold) and
// kept (warm); µs per textMetrics() call on the main thread; and an export
// of footage under the title command's clip set to Inter Bold at 120 px
// against the ffmpeg command drawing the same text with drawtext (same
// font file, size and position) over the same footage, both writing H.264
// (ultrafast, CRF 18) on 2 and 3 cores, the two in turns in every round;
// the counters "ratioMin", "ratioMedian" and "ratioMax" give drawtext's
// time over ours.
//
// Every run checks its output before its time counts: frames against a
// reference render, the metrics against the first call, the exports'
// frame counts and their frames at 1.5 s against drawtext's.

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Composition/FrameComposer.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/Export/ExportJob.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/MotionRenderer.h"
#include "Engine/MotionRenderer/TextLayout.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Platform/Media/ExportProbe.h"
#include "support/ComposeSources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace ComposeSources;

const QSize kCanvas(1920, 1080);

MotionLayer title(const QString& text, double y) {
  MotionLayer l;
  l.kind = MotionLayer::Kind::text;
  l.text = text;
  l.y = y;
  l.sizeRel = 0.06;
  l.fontName = QStringLiteral("Inter");
  l.fontWeight = QStringLiteral("bold");
  return l;
}

// Ten titles down the frame, each with its own styling.
MotionSpec tenTitles() {
  QList<MotionLayer> layers;
  MotionLayer pill = title("Morning on the harbour", 0.05);
  pill.backgroundHex = "#101820";
  pill.shadowColorHex = "#000000";
  layers << pill;
  MotionLayer outline = title("Outlined and shadowed", 0.14);
  outline.strokeColorHex = "#000000";
  outline.strokeWidth = 4;
  outline.shadowColorHex = "#000000";
  layers << outline;
  MotionLayer glow = title("A soft glow", 0.23);
  glow.glowColorHex = "#FF3399";
  layers << glow;
  MotionLayer gradient = title("Gradient fill at forty-five", 0.32);
  gradient.colorHex = "#FFCC00";
  gradient.gradientColorHex = "#00AAFF";
  gradient.gradientAngleDeg = 45;
  layers << gradient;
  MotionLayer light = title("Variable weight 250", 0.41);
  light.fontAxes = QMap<QString, double>{{"wght", 250}};
  layers << light;
  MotionLayer wrapped = title("A longer caption that wraps onto a second line of the frame", 0.52);
  wrapped.maxWidthRel = 0.5;
  wrapped.sizeRel = 0.045;
  layers << wrapped;
  MotionLayer upper = title("uppercase tracking", 0.63);
  upper.uppercase = true;
  upper.tracking = 0.12;
  layers << upper;
  MotionLayer italic = title("Italic light", 0.71);
  italic.italic = true;
  italic.fontWeight = "light";
  layers << italic;
  MotionLayer words = title("Words rise into place", 0.8);
  words.unit = QStringLiteral("word");
  layers << words;
  MotionLayer letters = title("LETTERS ARRIVE", 0.9);
  letters.letterStaggerSec = 0.04;
  layers << letters;
  MotionSpec spec;
  spec.durationSeconds = 4;
  spec.background = QStringLiteral("#203040");
  spec.layers = layers;
  return spec;
}

// Argument: 1 = cold caches (emptied before every frame), 0 = warm.
void tenTitlesImage(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  const MotionSpec spec = tenTitles();
  const double t = 0.35;  // units and letters mid-way
  const std::optional<QImage> reference = MotionRenderer::image(spec, t, kCanvas, true, {});
  if (!reference || qAlpha(reference->pixel(960, int(0.05 * 1080))) == 0) {
    state.SkipWithError("the reference frame shows no title");
    return;
  }
  int64_t frames = 0;
  QElapsedTimer clock;
  qint64 spent = 0;
  for (auto _ : state) {
    if (cold) MotionRenderer::fontsRegistered();
    clock.start();
    const std::optional<QImage> frame = MotionRenderer::image(spec, t, kCanvas, true, {});
    spent += clock.nsecsElapsed();
    if (!frame || *frame != *reference) {
      state.SkipWithError("a frame differs from the reference");
      break;
    }
    ++frames;
  }
  state.counters["msPerFrame"] = frames > 0 ? double(spent) / 1e6 / double(frames) : 0;
}

void textMetricsMain(benchmark::State& state) {
  MotionLayer l = title("A longer caption that wraps onto a second line of the frame", 0.5);
  l.sizeRel = 0.08;
  l.maxWidthRel = 0.5;
  const std::optional<MotionRenderer::TextMetrics> reference =
      MotionRenderer::textMetrics(l, QSizeF(kCanvas));
  if (!reference || reference->lines < 2) {
    state.SkipWithError("the caption does not wrap");
    return;
  }
  for (auto _ : state) {
    const std::optional<MotionRenderer::TextMetrics> m =
        MotionRenderer::textMetrics(l, QSizeF(kCanvas));
    if (!m || *m != *reference) {
      state.SkipWithError("a measure differs from the first");
      break;
    }
  }
}

// ---- the title export against drawtext

const QString kTitle = QStringLiteral("Qor Title");

// The lowest PSNR our title frame may have against drawtext's: the two
// rasterise the glyphs' edges in their own way; a missing or misplaced
// title falls far below it.
constexpr double kTitleMinDb = 34;

ProjectState titledFootage(const QString& footage) {
  ProjectState s;
  s.ratio = CanvasRatio::wide;
  VideoClip c;
  c.sourceURL = QUrl::fromLocalFile(footage);
  c.sourceDuration = 3;
  s.clips.append(c);
  MotionClip m = *TextCreate::titleClip(kTitle, 0, s);
  MotionLayer& l = m.spec.layers[0];
  l.fontName = QStringLiteral("Inter");
  l.fontWeight = QStringLiteral("bold");
  l.sizeRel = 120.0 / 1080;
  s.motions = QList<MotionClip>{m};
  return s;
}

// The drawtext filter that puts the title where our renderer does: the pen
// at the first line's start, the top at the baseline less the tallest
// glyph's top in whole pixels.
QString drawtext(const MotionLayer& l) {
  QProcess fc;
  fc.start(QStringLiteral("fc-match"), {"-f", "%{file}", "Inter:bold"});
  fc.waitForFinished(10000);
  const QString font = QString::fromUtf8(fc.readAllStandardOutput()).trimmed();
  const std::optional<MotionRenderer::LaidOutText> laid =
      MotionRenderer::layoutText(l, QSizeF(kCanvas), std::nullopt);
  if (font.isEmpty() || !laid) return {};
  const MotionRenderer::TextCanvas tc = MotionRenderer::textCanvas(l, *laid, 1);
  const double left = l.x * kCanvas.width() - std::ceil(tc.size.width()) / 2;
  const double top = l.y * kCanvas.height() - std::ceil(tc.size.height()) / 2;
  const double pen = left + tc.rect.left() + laid->lines.at(0).left;
  const double baseline = top + tc.rect.top() + laid->lines.at(0).baseline;
  const double ascent =
      std::ceil(laid->lines.at(0).baseline - laid->outline().boundingRect().top());
  return QStringLiteral(
             "drawtext=fontfile=%1:text='%2':fontsize=120:fontcolor=0xF1ECE5:x=%3:y=%4,"
             "format=yuv420p")
      .arg(font, kTitle)
      .arg(std::lround(pen))
      .arg(std::lround(baseline - ascent));
}

// Ours and drawtext in turns, a frame of each compared.
void titleExport(benchmark::State& state) {
  const QString a = first();
  const QString graph =
      a.isEmpty() ? QString() : drawtext(titledFootage(a).motions.first().spec.layers.first());
  if (a.isEmpty() || graph.isEmpty()) {
    state.SkipWithError("no source or no font");
    return;
  }
  const QString threads = QString::number(state.range(0));
  const QStringList peer{"-threads", threads, "-i",       a,         "-filter_threads", threads,
                         "-vf",      graph,   "-c:v",     "libx264", "-preset",         "ultrafast",
                         "-crf",     "18",    "-threads", threads};
  // Every run draws its title.
  pairedExport(
      state, titledFootage(a), kCanvas, "title-export.mp4",
      [] { MotionRenderer::fontsRegistered(); }, peer, "title-peer.mp4", 1.5, kTitleMinDb);
}

BENCHMARK(tenTitlesImage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(textMetricsMain)->Unit(benchmark::kMicrosecond);
// Argument: cores (the first n of the machine); each iteration one round of
// ours and drawtext.
BENCHMARK(titleExport)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
