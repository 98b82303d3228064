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
// The study half: "study_reference_shot" on generated 2 s and 8 s shots
// (1280 x 720 at 30 fps, a dark bar rising over paper), the whole tool run
// through the dispatch table with its real pixel study, motion trace and
// vision reader; the reader talks to the loopback stand-in of the backend,
// which answers a canned reading after kVisionDelayMs. The vision read
// (encoding, the stand-in's round trip, pinning) is reported apart as
// "visionMs", so the shot's own work is the total less it. The vision cache
// is emptied before each call, outside the timing, so every call asks the
// stand-in. Every call asks for 16 tiles. Before timing, one call's answer is checked: the contact
// sheet as JPEG, a stored study of 16 tiles with the canned text read.
//
//   taskset -c A,B build/release/bench/ScaffoldBench

#include "Agent/Account/QorAccount.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ScaffoldTool.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Recreation/VisionReader.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Recreation/PixelJson.h"
#include "Engine/WebMotion/WebSlots.h"
#include "Platform/Keychain/SecretStore.h"
#include "support/BenchMedia.h"
#include "support/StandInBackend.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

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

// ---- the study tool ----

constexpr int kVisionDelayMs = 400;
const QString kReadTitle = QStringLiteral("Rise up");

// The stand-in answering every vision request with one text per frame
// sent, a signed-in account, a project and the tool's context; made once.
struct StudySetting {
  QTemporaryDir home;
  // Shots live under the home folder, where the tools' read rule lets them
  // read.
  QTemporaryDir shots{QDir::homePath() + QStringLiteral("/qor-scaffold-bench-XXXXXX")};
  std::unique_ptr<StandInBackend> backend;
  std::unique_ptr<SecretStore> secrets;
  std::unique_ptr<QorAccount> account;
  ProjectStore store;
  // What the study tool remembers of one timed call.
  std::shared_ptr<ReferenceSession> reference;
  // The timed reader the calls are given (installTimedReader).
  std::shared_ptr<const ToolServices> tools;
  PlaybackController playback;

  StudySetting() {
    backend = std::make_unique<StandInBackend>();
    backend->useAsBackend();
    backend->setHandler(ModelScript::kRoute, [](const StandInBackend::Request&) {
      QJsonArray frames;
      for (int i = 0; i < StudyTools::kVisionFrames; ++i)
        frames.append(QJsonObject{
            {"index", i},
            {"texts", QJsonArray{QJsonObject{
                          {"text", kReadTitle},
                          {"box", QJsonObject{{"x", 0.3}, {"y", 0.45}, {"w", 0.4}, {"h", 0.1}}},
                          {"sizeRel", 0.08},
                          {"weight", "bold"},
                          {"color", "#1A1A1A"}}}},
            {"background", QJsonObject{{"kind", "flat"}, {"colors", QJsonArray{"#F4F1EA"}}}}});
      const QJsonObject reading{{"frames", frames}, {"palette", QJsonArray{"#F4F1EA", "#1A1A1A"}}};
      StandInBackend::Reply reply = ModelScript::reply({ModelScript::text(
          QString::fromUtf8(QJsonDocument(reading).toJson(QJsonDocument::Compact)))});
      reply.parts.front().delayMs = kVisionDelayMs;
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
  }

  // `seconds` of paper with a dark bar rising into place over the first
  // second, made once.
  QString shot(int seconds) {
    const QString path = shots.filePath(QStringLiteral("rising-%1s.mp4").arg(seconds));
    if (QFileInfo(path).size() > 0) return path;
    const QString made = BenchMedia::madeOnce(
        QStringLiteral("scaffold-rising-%1s.mp4").arg(seconds),
        {"-f", "lavfi", "-i", QStringLiteral("color=c=0xF4F1EA:s=1280x720:r=30:d=%1").arg(seconds),
         "-vf", "drawbox=x=380:y='330-150*min(t\\,1)':w=520:h=80:color=0x1A1A1A:t=fill", "-c:v",
         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (made.isEmpty() || !QFile::copy(made, path)) return {};
    return path;
  }
};

StudySetting& studySetting() {
  static StudySetting* made = new StudySetting;
  return *made;
}

// The vision reader timed: every read adds its wall time to `visionMs`.
double visionMs = 0;
void installTimedReader() {
  StudyTools::Readers readers;
  readers.vision = [](QList<ReferenceVision::Frame> frames,
                      CancelSignal* cancel) -> QCoro::Task<ReferenceVision::Reading> {
    QElapsedTimer clock;
    clock.start();
    ReferenceVision::Reading reading = co_await ReferenceVision::read(std::move(frames), cancel);
    visionMs += double(clock.nsecsElapsed()) / 1e6;
    co_return reading;
  };
  auto seams = std::make_shared<ReferenceSeams>();
  seams->studyReaders = readers;
  auto services = std::make_shared<ToolServices>(*ToolServices::defaults());
  services->referenceTools = std::move(seams);
  studySetting().tools = std::move(services);
}

ToolResult studyOnce(const QString& path, int seconds) {
  StudySetting& s = studySetting();
  QDir(ReferenceVision::cacheDirectory()).removeRecursively();
  s.reference = std::make_shared<ReferenceSession>();
  ToolContext context{&s.store, &s.playback};
  context.services = s.tools;
  context.reference = s.reference;
  return QCoro::waitFor(ToolDispatch::run(
      context, QStringLiteral("study_reference_shot"),
      QJsonObject{
          {"path", path}, {"fromSeconds", 0}, {"toSeconds", double(seconds)}, {"frames", 16}}));
}

void checkStudy(const ToolResult& result, int seconds) {
  const std::optional<StudyTools::StoredStudy> study = studySetting().reference->studies.latest();
  const bool ok = result.mediaType == QStringLiteral("image/jpeg") && !result.base64.isEmpty() &&
                  study && study->study.tiles.size() == 16 && study->vision &&
                  study->vision->settled() &&
                  study->vision->settled()->texts.value(0).text == kReadTitle && study->motion &&
                  std::abs(study->to - seconds) < 1e-9;
  if (!ok) {
    std::fprintf(stderr, "study check failed on the %d s shot: %s\n", seconds,
                 qPrintable(result.text.left(300) + result.json.toString()));
    std::exit(1);
  }
}

void studyShot(benchmark::State& state) {
  const int seconds = int(state.range(0));
  const QString path = studySetting().shot(seconds);
  if (path.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the shot");
    return;
  }
  installTimedReader();
  checkStudy(studyOnce(path, seconds), seconds);
  state.SetLabel(BenchMedia::loadLabel());
  visionMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QDir(ReferenceVision::cacheDirectory()).removeRecursively();
    state.ResumeTiming();
    benchmark::DoNotOptimize(studyOnce(path, seconds));
  }
  state.counters["visionMs"] = visionMs / double(state.iterations());
  state.counters["standInDelayMs"] = kVisionDelayMs;
  studySetting().tools.reset();
  studySetting().reference.reset();
}

}  // namespace

BENCHMARK(writeScaffold)->Name("Scaffold/write")->Unit(benchmark::kMillisecond);
BENCHMARK(serialiseStudy)->Name("Scaffold/studyAsJson")->Unit(benchmark::kMillisecond);
BENCHMARK(studyShot)
    ->Name("Scaffold/studyShot")
    ->Arg(2)
    ->Arg(8)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
