// The scaffold writer on a large study: 50 texts and shapes (25 of each)
// in the settled frame of a six-frame reading, 60 element tracks, a
// 20-key camera and a 600-node line-art trace, written on a 1920 x 1080
// canvas the way the scaffold tool does (the stored records converted,
// then the document written). Beside it, the same study serialised as JSON
// by QJsonDocument (the pixel study, the reading and the motion trace), in
// the same run, timed alike. Goal: the writer within 3 x the JSON.
//
// Before timing, the document is checked: one colour slot per shape and
// text plus paper and ink, every text slot read back unescaped, a reading
// text holding markup never written raw, and the line-art script present.
//
//   taskset -c A,B build/release/bench/ScaffoldBench

#include "Agent/Executor/Tools/ScaffoldTool.h"
#include "Engine/Recreation/PixelJson.h"
#include "Engine/WebMotion/WebSlots.h"
#include "support/BenchMedia.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kTexts = 25;
constexpr int kShapes = 25;
constexpr int kNodes = 600;
const QString kMarkup = QStringLiteral("Salt & Pepper <b>\"3\"</b>");

StudyTools::StoredStudy largeStudy() {
  StudyTools::StoredStudy s;
  s.id = QStringLiteral("study-bench0");
  s.from = 4;
  s.to = 12;
  for (int i = 0; i < 16; ++i) {
    QorPixels::Tile t;
    t.seconds = 4 + i * 0.5;
    t.background = "#F4F1EA";
    t.ink = "#1A1A1A";
    t.density.assign(32, i);
    s.study.tiles.push_back(t);
  }
  QorPixels::Trace trace;
  trace.isLineArt = true;
  trace.strokeWidth = 0.002;
  for (int i = 0; i < kNodes; ++i)
    trace.nodes.push_back(
        {0.02 + 0.96 * (i % 30) / 30.0, 0.02 + 0.96 * (i / 30) / 20.0, 0.004, int64_t(i % 16)});
  for (int i = 1; i < kNodes; ++i)
    trace.edges.push_back({i - 1, i, i % 7 == 0 ? std::optional(true) : std::nullopt});
  s.study.trace = trace;

  ReferenceVision::Reading reading;
  for (int f = 0; f < 6; ++f) {
    ReferenceVision::FrameReading frame;
    frame.seconds = 4 + f * 1.3;
    frame.background = {"gradient", {"#F4F1EA", "#E0D8C8"}};
    for (int i = 0; i < kTexts; ++i) {
      ReferenceVision::Text t;
      t.text = i == 0 ? kMarkup : QStringLiteral("Headline number %1\nsecond line").arg(i);
      t.box = {0.05 + 0.03 * (i % 10), std::fmod(0.04 * i, 0.9), 0.3, 0.04};
      t.sizeRel = 0.03;
      t.weight = "bold";
      t.style = i % 3 == 0 ? "serif" : "sans";
      t.color = "#1A1A1A";
      t.align = i % 2 ? "center" : "left";
      frame.texts.append(t);
    }
    for (int i = 0; i < kShapes; ++i) {
      ReferenceVision::Shape sh;
      sh.role = "card";
      sh.box = {std::fmod(0.03 * i, 0.8), 0.5, 0.15, 0.1};
      sh.fill = "#C0392B";
      sh.radiusRel = 0.01;
      sh.shadow = i % 2 == 0;
      frame.shapes.append(sh);
    }
    reading.frames.append(frame);
  }
  s.vision = reading;

  ReferenceMotionTrace::Trace motion;
  motion.from = 4;
  motion.to = 12;
  motion.fps = 15;
  motion.anchor = {0.5, 0.5};
  for (int i = 0; i < 60; ++i) {
    ReferenceMotionTrace::Track t;
    t.id = i;
    t.kind = "block";
    t.appears = 0.1 * i;
    t.settled = {0.03 * (i % 30), 0.5, 0.15, 0.1};
    if (i % 2)
      t.entrance = ReferenceMotionTrace::Entrance{0.1 * i, 0.4, "rise", "ease-out", 0.1, 0};
    for (int k = 0; k < 20; ++k)
      t.keys.append({0.1 * i + 0.05 * k, t.settled.x, 0.5, 0.15, 0.1, 1});
    motion.tracks.append(t);
  }
  for (int k = 0; k < 20; ++k) motion.camera.append({0.4 * k, 1.4 - 0.02 * k, 0.001 * k, 0});
  for (int k = 0; k < 120; ++k) motion.countCurve.append({k / 15.0, double(k % 40)});
  s.motion = motion;
  return s;
}

QString written(const StudyTools::StoredStudy& s) {
  return ReferenceScaffold::build(ScaffoldTool::writerInput(s, QSize(1920, 1080), {})).html;
}

QByteArray serialised(const StudyTools::StoredStudy& s) {
  QJsonArray tiles;
  for (const QorPixels::Tile& t : s.study.tiles) tiles.append(PixelJson::toJson(t));
  const QJsonObject study{{"tiles", tiles},
                          {"trace", PixelJson::toJson(*s.study.trace)},
                          {"vision", ReferenceVision::toJson(*s.vision)},
                          {"motion", ReferenceMotionTrace::toJson(*s.motion)}};
  return QJsonDocument(study).toJson(QJsonDocument::Compact);
}

void check(const StudyTools::StoredStudy& s) {
  const QString html = written(s);
  const qsizetype colours = WebSlots::colorSlots(html).size();
  const QList<WebSlots::TextSlot> texts = WebSlots::textSlots(html);
  const bool ok = colours == 2 + kTexts + kShapes && texts.size() == kTexts &&
                  texts.first().value == kMarkup && !html.contains(kMarkup) &&
                  html.contains(QStringLiteral("window.onQorFrame")) &&
                  html.count(QStringLiteral("<script>")) == 1;
  if (!ok) {
    std::fprintf(stderr, "scaffold document check failed: %lld colours, %lld texts\n",
                 static_cast<long long>(colours), static_cast<long long>(texts.size()));
    std::exit(1);
  }
  if (serialised(s).isEmpty()) std::exit(1);
}

void writeScaffold(benchmark::State& state) {
  const StudyTools::StoredStudy s = largeStudy();
  check(s);
  state.SetLabel(BenchMedia::loadLabel());
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QString html = written(s);
    bytes = html.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["chars"] = double(bytes);
}

void serialiseStudy(benchmark::State& state) {
  const StudyTools::StoredStudy s = largeStudy();
  check(s);
  state.SetLabel(BenchMedia::loadLabel());
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QByteArray json = serialised(s);
    bytes = json.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}

}  // namespace

BENCHMARK(writeScaffold)->Name("Scaffold/write")->Unit(benchmark::kMillisecond);
BENCHMARK(serialiseStudy)->Name("Scaffold/studyAsJson")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
