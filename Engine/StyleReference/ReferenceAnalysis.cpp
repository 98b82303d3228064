#include "Engine/StyleReference/ReferenceAnalysis.h"

#include "Engine/Measure/Measure.h"
#include "Engine/Sound/Decimals.h"
#include "Engine/StyleReference/ColourMeasure.h"
#include "Engine/StyleReference/FormatMeasure.h"
#include "Engine/StyleReference/FramingMeasure.h"
#include "Engine/StyleReference/MotionMeasure.h"
#include "Engine/StyleReference/OnScreenText.h"
#include "Engine/StyleReference/ShotDetection.h"
#include "Engine/StyleReference/SoundMeasures.h"
#include "Engine/StyleReference/SpeechMeasure.h"
#include "Engine/StyleReference/TextSystems.h"
#include "Platform/Cancel.h"
#include "Platform/FileRead.h"
#include "Platform/Log.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Media/FrameGrabber.h"
#include "Platform/Media/HeifStill.h"
#include "Platform/NotificationHub.h"
#include "Platform/Vision/FaceDetector.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace StyleReference {

namespace {

constexpr qint64 kMaxStillBytes = qint64(256) << 20;
const QString kLogComponent = QStringLiteral("qor StyleReference");

struct Sampled {
  double time = 0;  // the delivered picture's own time
  QImage image;
};

// ---- the worker ----

CancelFlag& shutdown() {
  static auto* flag = new CancelFlag;
  return *flag;
}

// One thread. Its stop raises shutdown() and lets the queued analyses run
// out (each ends at the flag), then waits for them; none starts afterwards.
WorkerPool& worker() {
  static WorkerPool& made = []() -> WorkerPool& {
    WorkerPool& pool = Workers::named(QStringLiteral("qor.referenceAnalysis"), 1,
                                      QThread::InheritPriority, WorkerPool::Queued::run);
    static const CancelFlags::Held held = pool.hold(shutdown());
    return pool;
  }();
  return made;
}

// One thread for the stages that need only the frame pass's pictures: the
// faces, searched as the pass takes each detail frame, and the colour, read
// beside the worker's text and sound stages.
// Its stop raises the flags its jobs hold and lets the queued ones run out
// (each ends at its flag).
WorkerPool& besideWorker() {
  static WorkerPool& made = []() -> WorkerPool& {
    WorkerPool& pool = Workers::named(QStringLiteral("qor.referenceBeside"), 1,
                                      QThread::InheritPriority, WorkerPool::Queued::run);
    static const CancelFlags::Held held = pool.hold(shutdown());
    return pool;
  }();
  return made;
}

// Raises a flag when it goes: the second worker's stages of an analysis
// that ended early (stopped, or a refusal) are not started.
struct RaisedAtEnd {
  CancelFlag flag;
  ~RaisedAtEnd() { flag.cancel(); }
};

// The answer of a job started on the second worker.
template <typename T>
QCoro::Task<T> awaited(QFuture<T> running) {
  T answer = co_await running;
  if (shutdown().isCancelled()) throw CancelledError{};
  co_return answer;
}

// Runs `work` on the worker; the awaiting thread resumes with its answer.
template <typename Work>
auto onWorker(Work work) -> QCoro::Task<std::invoke_result_t<Work>> {
  WorkerPool& pool = worker();
  if (pool.stopped() || shutdown().isCancelled()) throw CancelledError{};
  QFuture<std::invoke_result_t<Work>> running = pool.run(std::move(work));
  auto answer = co_await running;
  if (shutdown().isCancelled()) throw CancelledError{};
  co_return answer;
}

// ---- progress ----

QMutex stageMutex;  // guards lastStage
std::optional<std::chrono::steady_clock::time_point> lastStage;

// ---- frames ----

// What the one pass over the file gives: the coarse measurements (the
// pictures not kept), the detail frames, the text systems' reading and,
// when cuts are refined, the thumbnails around each change that may be one.
struct Passed {
  QList<Measure::FrameMeasurement> coarse;
  QList<Sampled> detail;
  SystemsRead systems;
  std::shared_ptr<const CutWindows> windows;
};

// The coarse, detail and text-system frames, each at its own size, in
// one forward pass of one reader: a time of several passes is decoded
// once. Frames that do not decode are skipped; fewer when the caller stops.
// With `refineFps` (the refinement's grid) above 0 the reader also decodes
// every picture between the times asked (they are at most a second apart
// up to 900 seconds) and gives each as a thumbnail to the cut windows, so
// that the refinement need not read the file again.
// Each detail frame is also given to `detailTaken` as it comes.
Passed framesPass(const QString& path, double seconds, double refineFps, const CancelFlag& call,
                  const std::function<void(const QImage&)>& detailTaken) {
  enum Kind { coarse, detail, text };
  QList<std::pair<double, Kind>> wanted;
  for (const double t : sampleTimes(seconds, coarseFrameCount(seconds))) wanted.append({t, coarse});
  for (const double t : sampleTimes(seconds, kDetailFrames)) wanted.append({t, detail});
  for (const double t : systemFrameTimes(seconds)) wanted.append({t, text});
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  Passed out;
  SystemsReading reading(seconds);
  FrameGrabber::Options options;
  options.cancel = shutdown();
  std::shared_ptr<CutWindows> windows;
  if (refineFps > 0) {
    windows = std::make_shared<CutWindows>(refineFps);
    options.everyPicture = [windows](const FrameGrabber::Passing& p) {
      windows->picture(p.picture.seconds, p.picture.image, p.follows);
    };
    options.everyPictureSide = kRefineThumbnail;
    options.decodeOnThrough = 2 * kRefineWindow;
  }
  MediaResult<FrameGrabber> opened = FrameGrabber::open(path, options);
  if (opened) {
    for (const auto& [t, kind] : wanted) {
      if (shutdown().isCancelled() || call.isCancelled()) break;
      const int side = kind == coarse   ? kCoarseSide
                       : kind == detail ? kDetailSide
                                        : kSystemFrameSide;
      MediaResult<FrameGrabber::Grab> grab = opened->frame(t, side);
      if (!grab) continue;
      if (kind == coarse) {
        out.coarse.append(Measure::frame(grab->image, grab->seconds));
        if (windows && out.coarse.size() >= 2)
          windows->coarse(grab->seconds, distance(out.coarse[out.coarse.size() - 2],
                                                  out.coarse[out.coarse.size() - 1]));
      } else if (kind == detail) {
        out.detail.append({grab->seconds, grab->image});
        if (detailTaken) detailTaken(grab->image);
      } else
        reading.add(grab->seconds, grab->image);
    }
  }
  out.systems = reading.finish();
  out.windows = std::move(windows);
  return out;
}

QString wholeSeconds(double seconds) { return QString::number(qint64(seconds)); }

// Ends the analysis once its caller stopped it.
void stopIfCancelled(const CancelFlag& call) {
  if (call.isCancelled()) throw CancelledError{};
}

}  // namespace

// ---- rules ----

QImage stillImage(const QString& path) {
  static const QStringList kStills{"png", "jpg", "jpeg", "heic", "tiff", "webp", "gif", "bmp"};
  if (!kStills.contains(QFileInfo(path).suffix().toLower())) return {};
  if (HeifStill::handles(path)) return HeifStill::read(path);
  // Read whole through FileRead, which refuses pipes and devices.
  const FileRead::Result file = FileRead::readAll(path, kMaxStillBytes);
  if (!file.ok()) return {};
  QBuffer buffer;
  buffer.setData(file.bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();
}

int coarseFrameCount(double seconds) {
  const double wanted = std::floor(seconds * kCoarseRate);
  return int(std::clamp(wanted, double(kFewestCoarseFrames), double(kMostCoarseFrames)));
}

QList<double> sampleTimes(double seconds, int count) {
  QList<double> times;
  for (int i = 0; i < count; ++i) times.append((i + 0.5) * seconds / count);
  return times;
}

std::optional<QString> samplingNote(double seconds) {
  const double wanted = std::floor(seconds * kCoarseRate);
  if (wanted < kMostCoarseFrames + 1) return std::nullopt;
  const double rate = kMostCoarseFrames / seconds;
  return QStringLiteral("Sampled 900 frames over ") + wholeSeconds(seconds) +
         QStringLiteral("s (") + QString::asprintf("%.1f", rate) +
         QStringLiteral("/s instead of 2/s): shots shorter than ~") +
         QString::asprintf("%.2f", 2 / rate) +
         QStringLiteral("s can be missed, so the cut rate is a floor. Say so if pacing matters.");
}

Typography withSystems(Typography typography, const QList<TextSystem>& systems) {
  if (systems.isEmpty()) {
    typography.systems.reset();
    return typography;
  }
  double coverage = 0;
  for (const TextSystem& s : systems) coverage += s.coverage;
  typography.systems = systems;
  typography.coverage = Decimals::round(std::min(1.0, coverage), 3);
  return typography;
}

void stage(const QString& message) {
  const auto now = std::chrono::steady_clock::now();
  double elapsed = 0;
  {
    QMutexLocker lock(&stageMutex);
    if (lastStage) elapsed = std::chrono::duration<double>(now - *lastStage).count();
    lastStage = now;
  }
  Log::line(kLogComponent, QString::asprintf("[+%.1fs] ", elapsed) + message);
  if (QCoreApplication::instance()) NotificationHub::shared().post(kAgentProgress, message);
}

// ---- the pipeline ----

QCoro::Task<Measurements> analyze(QString path, Transcriber transcribe, bool refineCuts,
                                  AnalysisServices services) {
  const QString name = QFileInfo(path).fileName();
  const CancelFlag call = services.cancel;
  stopIfCancelled(call);
  Measurements record;
  record.sourceName = name;

  QCoro::Task<QImage> stillReading = onWorker([path] { return stillImage(path); });
  const QImage still = co_await stillReading;
  stopIfCancelled(call);
  if (!still.isNull()) {
    QCoro::Task<Colour> colouring = onWorker([still] {
      return colour(QList<Measure::FrameMeasurement>{Measure::frame(still, 0)},
                    QList<QImage>{still});
    });
    record.colour = co_await colouring;
    QCoro::Task<Typography> reading = onWorker([still] { return typography({{0.0, still}}); });
    record.typography = co_await reading;
    record.isStill = true;
    co_return record;
  }

  const MediaAssetPtr asset = AssetCache::asset(QUrl::fromLocalFile(path));
  QCoro::Task<MediaResult<AssetProperties>> loading = asset->loadAsync();
  const MediaResult<AssetProperties> loaded = co_await loading;
  stopIfCancelled(call);
  if (!loaded || !loaded->duration.isNumeric()) throw ReferenceError{name};
  const double seconds = loaded->duration.seconds();
  if (!(seconds > kShortestReference) || !std::isfinite(seconds)) throw ReferenceError{name};
  record.durationSeconds = seconds;

  stage(QStringLiteral("Watching ") + name + QStringLiteral(" — ") + wholeSeconds(seconds) +
        QStringLiteral("s, frame by frame"));
  double refineFps = 0;
  if (refineCuts) {
    double nominal = 0;
    if (const auto tracks = asset->tracks(MediaType::video);
        tracks.ok() && !tracks.value().isEmpty())
      nominal = tracks.value().first().nominalFrameRate;
    refineFps = refinementRate(nominal);
  }
  // The faces need only the detail frames: the second worker searches each
  // as the pass takes it, beside the decoding, and the colour after the
  // pass, while the worker reads the text and the sound; both are awaited
  // where the record takes them.
  if (besideWorker().stopped() || shutdown().isCancelled()) throw CancelledError{};
  RaisedAtEnd besideStop;
  const CancelFlags::Held besideHeld = besideWorker().hold(besideStop.flag);
  // Made on the second worker's thread, whose face detector it reads with.
  const auto facing = std::make_shared<std::optional<FramingReading>>();
  // A stopped worker starts nothing (its stop raised shutdown(), which ends
  // the analysis after the pass).
  const auto detailTaken = [facing, stop = besideStop.flag](const QImage& image) {
    if (besideWorker().stopped() || stop.isCancelled()) return;
    besideWorker().start([facing, image, stop] {
      if (stop.isCancelled() || besideWorker().stopped()) return;
      if (!*facing) facing->emplace(FaceDetector::forThisThread());
      (*facing)->add(image);
    });
  };
  QCoro::Task<Passed> passing = onWorker([path, seconds, refineFps, call, detailTaken] {
    return framesPass(path, seconds, refineFps, call, detailTaken);
  });
  Passed passed = co_await passing;
  stopIfCancelled(call);
  const QList<Measure::FrameMeasurement> coarse = std::move(passed.coarse);
  if (coarse.isEmpty()) throw ReferenceError{name};

  QList<Shot> shots = detectShots(coarse, seconds);
  if (refineCuts && shots.size() >= 2) {
    stage(QStringLiteral("Found ") + QString::number(shots.size()) +
          QStringLiteral(" shots — placing each cut to the frame"));
    QCoro::Task<QList<Shot>> refining = onWorker([shots, asset, seconds, windows = passed.windows] {
      return refine(shots, asset, seconds, shutdown(), windows.get());
    });
    shots = co_await refining;
    stopIfCancelled(call);
  }
  stage(QStringLiteral("Found ") + QString::number(shots.size()) +
        QStringLiteral(" shots — looking closer at colour and type"));
  record.samplingNote = samplingNote(seconds);
  if (record.samplingNote) {
    const qint64 wanted = qint64(std::floor(seconds * kCoarseRate));
    Log::line(kLogComponent, QStringLiteral("sample cap hit for %1 (%2 wanted, %3 taken)")
                                 .arg(name)
                                 .arg(wanted)
                                 .arg(kMostCoarseFrames));
  }

  const QList<Sampled> detail = std::move(passed.detail);
  QList<std::pair<double, QImage>> timed;
  QList<TimedImage> timedImages;
  QList<QImage> images;
  for (const Sampled& s : detail) {
    timed.append({s.time, s.image});
    timedImages.append({s.time, s.image});
    images.append(s.image);
  }

  record.pacing = pacing(shots, seconds);

  // Whether faces can be read at all is known before the text is read, so
  // that a machine without the cascades refuses first, as it did when the
  // faces came first.
  stage(QStringLiteral("Reading faces and framing"));
  if (!images.isEmpty()) {
    QCoro::Task<bool> checking = onWorker([] { return FaceDetector::forThisThread().isReady(); });
    const bool ready = co_await checking;
    stopIfCancelled(call);
    if (!ready) throw ReferenceError{name, FaceDetector::unavailableText()};
  }
  QFuture<FramingRead> framed = besideWorker().run([facing, stop = besideStop.flag] {
    return stop.isCancelled() || !*facing ? FramingRead{} : (*facing)->finish();
  });
  QFuture<Colour> coloured = besideWorker().run([coarse, timedImages, stop = besideStop.flag] {
    return stop.isCancelled() ? Colour{} : colour(coarse, timedImages);
  });

  stage(QStringLiteral("Reading every line of text"));
  SystemsRead systems = std::move(passed.systems);
  const FullFrameSource fullFrame = [path](double at) -> QCoro::Task<QImage> {
    QCoro::Task<QImage> grabbing = onWorker([path, at] {
      FrameGrabber::Options options;
      options.cancel = shutdown();
      MediaResult<FrameGrabber> opened = FrameGrabber::open(path, options);
      if (!opened) return QImage();
      MediaResult<FrameGrabber::Grab> grab = opened->frame(at);
      return grab ? grab->image : QImage();
    });
    co_return co_await grabbing;
  };
  const FontRanker ranker = services.ranker ? *services.ranker : catalogueRanker();
  QCoro::Task<QList<TextSystem>> specimens =
      addSpecimens(systems.systems, std::move(systems.specimens), fullFrame, ranker);
  const QList<TextSystem> described = co_await specimens;
  stopIfCancelled(call);
  QCoro::Task<Typography> typographyReading = onWorker([timed] { return typography(timed); });
  record.typography = withSystems(co_await typographyReading, described);

  stage(QStringLiteral("Listening to the soundtrack"));
  const SoundClassifierFactory classifier = services.classifier;
  QCoro::Task<std::optional<SoundDesign>> listening = onWorker(
      [path, shots, classifier] { return soundDesign(path, shots, classifier, shutdown()); });
  record.sound = co_await listening;
  stopIfCancelled(call);

  if (transcribe) {
    stage(QStringLiteral("Listening to what's said"));
    QCoro::Task<std::optional<Transcript>> transcribing = transcribe(QUrl::fromLocalFile(path));
    const std::optional<Transcript> transcript = co_await transcribing;
    stopIfCancelled(call);
    if (transcript && transcript->words.size() >= kFewestSpeechWords)
      record.speech = speechFrom(transcript->words, seconds);
    const std::optional<MusicCharacter> character =
        record.sound ? record.sound->music : std::nullopt;
    if (record.speech && character && character->hasSinging.value_or(false) &&
        !character->hasVoiceover.value_or(false)) {
      record.speech.reset();
      stage(QStringLiteral("The words are sung, not spoken"));
    }
  }

  const QString beats = services.beatsFolder;
  QCoro::Task<Music> scoring =
      onWorker([path, shots, beats] { return StyleReference::music(path, shots, beats); });
  record.music = co_await scoring;
  stopIfCancelled(call);

  QCoro::Task<FramingRead> framing = awaited(std::move(framed));
  const FramingRead faces = co_await framing;
  stopIfCancelled(call);
  if (!faces.refusal.isEmpty()) throw ReferenceError{name, faces.refusal};
  record.framing = faces.framing;
  QCoro::Task<Colour> colouring = awaited(std::move(coloured));
  record.colour = co_await colouring;
  stopIfCancelled(call);
  record.motion = motion(coarse, shots);
  record.format = format(record.framing, record.pacing);
  record.shots = shots;
  co_return record;
}

QCoro::Task<Measured> measured(QString path, Transcriber transcribe, bool refineCuts,
                               AnalysisServices services) {
  const CancelFlag cancel = services.cancel;
  try {
    QCoro::Task<Measurements> measuring =
        analyze(std::move(path), std::move(transcribe), refineCuts, std::move(services));
    co_return co_await std::move(measuring);
  } catch (const ReferenceError& e) {
    co_return MeasureFailure{e.message()};
  } catch (const CancelledError&) {
    co_return MeasureFailure{QStringLiteral("Measuring was stopped."), true};
  } catch (const std::exception& e) {
    co_return MeasureFailure{QString::fromUtf8(e.what()), cancel.isCancelled()};
  } catch (...) {
    co_return MeasureFailure{QStringLiteral("Couldn't measure that reference."),
                             cancel.isCancelled()};
  }
}

}  // namespace StyleReference
