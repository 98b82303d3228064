#include "Engine/Export/Exporter.h"

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Export/ExportJob.h"
#include "Engine/Export/ExportPaths.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/AppPaths.h"
#include "Platform/FileSystem.h"
#include "Platform/Log.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <cmath>

QList<Exporter::Format> Exporter::allFormats() {
  return {Format::mp4H264, Format::hevc, Format::movH264, Format::prores422, Format::audioM4A};
}

QList<Exporter::Resolution> Exporter::allResolutions() {
  return {Resolution::hd720, Resolution::hd1080, Resolution::uhd4k, Resolution::canvas};
}

QString Exporter::rawValue(Format format) {
  switch (format) {
    case Format::mp4H264:
      return QStringLiteral("mp4-h264");
    case Format::hevc:
      return QStringLiteral("mp4-hevc");
    case Format::movH264:
      return QStringLiteral("mov-h264");
    case Format::prores422:
      return QStringLiteral("mov-prores");
    case Format::audioM4A:
      return QStringLiteral("m4a");
  }
  return {};
}

QString Exporter::rawValue(Resolution resolution) {
  switch (resolution) {
    case Resolution::hd720:
      return QStringLiteral("720p");
    case Resolution::hd1080:
      return QStringLiteral("1080p");
    case Resolution::uhd4k:
      return QStringLiteral("4K");
    case Resolution::canvas:
      return QStringLiteral("Canvas");
  }
  return {};
}

std::optional<Exporter::Format> Exporter::formatFromRaw(const QString& raw) {
  for (Format f : allFormats())
    if (rawValue(f) == raw) return f;
  return std::nullopt;
}

std::optional<Exporter::Resolution> Exporter::resolutionFromRaw(const QString& raw) {
  for (Resolution r : allResolutions())
    if (rawValue(r) == raw) return r;
  return std::nullopt;
}

QString Exporter::fileExtension(Format format) {
  switch (format) {
    case Format::mp4H264:
    case Format::hevc:
      return QStringLiteral("mp4");
    case Format::movH264:
    case Format::prores422:
      return QStringLiteral("mov");
    case Format::audioM4A:
      return QStringLiteral("m4a");
  }
  return {};
}

QSizeF Exporter::renderSize(Resolution resolution, QSizeF canvas) {
  double target = 0;
  switch (resolution) {
    case Resolution::hd720:
      target = 720;
      break;
    case Resolution::hd1080:
      target = 1080;
      break;
    case Resolution::uhd4k:
      target = 2160;
      break;
    case Resolution::canvas:
      return canvas;
  }
  const double shortSide = std::min(canvas.width(), canvas.height());
  if (!(shortSide > 0)) return canvas;
  const double scale = target / shortSide;
  auto even = [scale](double side) { return 2.0 * std::round(side * scale / 2.0); };
  return {even(canvas.width()), even(canvas.height())};
}

QString Exporter::defaultDirectory() {
  const QString saved = UserDefaults::standard().string(QStringLiteral("qor.exportDir"));
  if (!saved.isEmpty() && QFileInfo::exists(saved)) return saved;
  // The XDG Videos folder stands for the Movies folder.
  const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (!videos.isEmpty()) return videos;
  // Never the shared temporary folder: a private one of this user.
  const QString own = AppPaths::privateTemporaryFolder();
  return own.isEmpty() ? QDir::homePath() : own;
}

namespace {

const QString kFailedPrefix = QStringLiteral("Export failed: ");

// The controls of the jobs running now: the pool's stop cancels each, so a
// job ends at its next frame instead of holding up quitting. And the partial
// files of every job between their making and their rename: the stop removes
// them all, those of jobs queued, running (Linux lets the writer finish into
// the unlinked file) or done but not yet renamed, whose coroutines never
// resume once the process ends.
struct Running {
  QMutex lock;
  QSet<ExportControl*> controls;
  QSet<QString> partials;
};

Running& running() {
  static auto* r = new Running;  // reached from jobs that may end after main
  return *r;
}

void notePartial(const QString& path) {
  QMutexLocker guard(&running().lock);
  running().partials.insert(path);
}

void forgetPartial(const QString& path) {
  QMutexLocker guard(&running().lock);
  running().partials.remove(path);
}

// Export jobs hold their thread for minutes while they wait on the
// compositor, and the compositor's painting hands work to Qt's global
// pool. Jobs therefore run on threads of their own ("com.qor.video.export"):
// on a two-core machine two jobs on the global pool would take every one of
// its threads and wait forever for the painting queued behind them.
WorkerPool& exportPool() {
  static WorkerPool& pool = []() -> WorkerPool& {
    WorkerPool& made =
        Workers::named(QStringLiteral("com.qor.video.export"), 4, QThread::InheritPriority);
    made.onStop([] {
      Running& r = running();
      QMutexLocker guard(&r.lock);
      for (ExportControl* control : std::as_const(r.controls)) control->cancelled = true;
      for (const QString& partial : std::as_const(r.partials)) QFile::remove(partial);
      r.partials.clear();
    });
    return made;
  }();
  return pool;
}

// One job on the pool, its control cancelled should the pool stop. A job
// that was cancelled (its exporter gone, or the pool stopped) or that ends
// after the stop removes its partial file itself: nothing may resume its
// caller, once the application object is gone, to do it.
std::optional<QString> runOnPool(const ExportJobInput& job, ExportControl& control) {
  Running& r = running();
  {
    QMutexLocker guard(&r.lock);
    if (exportPool().stopped()) control.cancelled = true;
    r.controls.insert(&control);
  }
  std::optional<QString> failure = ExportJob::run(job, control);
  {
    QMutexLocker guard(&r.lock);
    r.controls.remove(&control);
  }
  if (control.cancelled || exportPool().stopped()) QFile::remove(job.path);
  return failure;
}

QString caseName(Exporter::Format f) {
  switch (f) {
    case Exporter::Format::mp4H264:
      return QStringLiteral("mp4H264");
    case Exporter::Format::hevc:
      return QStringLiteral("hevc");
    case Exporter::Format::movH264:
      return QStringLiteral("movH264");
    case Exporter::Format::prores422:
      return QStringLiteral("prores422");
    case Exporter::Format::audioM4A:
      return QStringLiteral("audioM4A");
  }
  return {};
}

QString caseName(Exporter::Resolution r) {
  switch (r) {
    case Exporter::Resolution::hd720:
      return QStringLiteral("hd720");
    case Exporter::Resolution::hd1080:
      return QStringLiteral("hd1080");
    case Exporter::Resolution::uhd4k:
      return QStringLiteral("uhd4k");
    case Exporter::Resolution::canvas:
      return QStringLiteral("canvas");
  }
  return {};
}

// Encoder settings of each format at its highest quality: H.264 and HEVC
// at a visually lossless rate factor, ProRes 422 with 16-bit PCM sound,
// AAC at 256 kb/s. Encoders choose their own threads from the processors
// the export may run on (x264: a thread and a half per processor, with a
// shorter look-ahead; see MovieWriter).
MovieWriterSettings settingsFor(Exporter::Format format) {
  MovieWriterSettings s;
  MovieVideoSettings video;
  video.threads = 0;
  video.preset = QStringLiteral("medium");
  MovieAudioSettings audio;
  audio.bitRate = 256000;
  switch (format) {
    case Exporter::Format::mp4H264:
    case Exporter::Format::movH264:
      s.container = format == Exporter::Format::mp4H264 ? MovieContainer::mp4 : MovieContainer::mov;
      video.codec = VideoCodec::h264;
      video.crf = 16;
      break;
    case Exporter::Format::hevc:
      s.container = MovieContainer::mp4;
      video.codec = VideoCodec::hevc;
      video.crf = 18;
      break;
    case Exporter::Format::prores422:
      s.container = MovieContainer::mov;
      video.codec = VideoCodec::prores;
      video.preset.clear();
      audio.codec = AudioCodec::pcm;
      break;
    case Exporter::Format::audioM4A:
      s.container = MovieContainer::m4a;
      s.audio = audio;
      return s;
  }
  s.video = video;
  s.audio = audio;
  return s;
}

// The file names of `paths`, for the user.
QStringList fileNames(const QStringList& paths) {
  QStringList names;
  for (const QString& path : paths) names.append(QFileInfo(path).fileName());
  return names;
}

// Every clip of the document reads from one of `unreadable`, and no motion
// clip is left to draw.
bool nothingReadableLeft(const ProjectState& state, const QStringList& unreadable) {
  if (unreadable.isEmpty() || !state.motions.isEmpty()) return false;
  for (const VideoClip& c : state.clips)
    if (!unreadable.contains(c.sourceURL.toLocalFile())) return false;
  for (const AudioClip& a : state.audio)
    if (!unreadable.contains(a.sourceURL.toLocalFile())) return false;
  return true;
}

const QString kRecentFoldersKey = QStringLiteral("qor.recentExportDirs");
constexpr int kRecentFolders = 5;

bool isPrivateTemporary(const QString& folder) {
  return QDir::cleanPath(folder) == QDir::cleanPath(AppPaths::privateTemporaryFolder());
}

// The private temporary folder (renders the agent measures and removes) is
// swept at every launch anyway, so it never takes a place among the user's
// own export folders.
void rememberFolder(const QString& folder) {
  if (isPrivateTemporary(folder)) return;
  UserDefaults& defaults = UserDefaults::standard();
  QStringList recent = defaults.stringList(kRecentFoldersKey);
  recent.removeAll(folder);
  recent.prepend(folder);
  while (recent.size() > kRecentFolders) recent.removeLast();
  defaults.setStringList(kRecentFoldersKey, recent);
}

}  // namespace

Exporter::Exporter(QObject* parent) : QObject(parent), progressTimer_(new QTimer(this)) {
  progressTimer_->setInterval(200);
  connect(progressTimer_, &QTimer::timeout, this, &Exporter::pollProgress);
}

Exporter::~Exporter() {
  // A job still running on a worker stops at its next frame, and its file
  // goes now: no coroutine resumes at the end of the process to remove it.
  if (control_) control_->cancelled = true;
  if (!pendingTemporary_.isEmpty()) {
    QFile::remove(pendingTemporary_);
    forgetPartial(pendingTemporary_);
  }
}

void Exporter::pollProgress() {
  if (!control_) return;
  const int64_t due = control_->due;
  if (due <= 0) return;
  const double p = std::clamp(double(control_->done) / double(due), 0.0, 1.0);
  if (p != progress_) {
    progress_ = p;
    emit changed();
  }
}

void Exporter::fail(const QString& text, ExportOutcome& outcome) {
  outcome.status = ExportOutcome::Status::failed;
  outcome.error = text;
  QorAnalytics::capture(QStringLiteral("export_failed"));
}

QString Exporter::cause(const QString& error) {
  QString text = error.startsWith(kFailedPrefix) ? error.mid(kFailedPrefix.size()) : error;
  text = text.trimmed();
  if (text.isEmpty()) return text;
  text[0] = text[0].toUpper();
  if (!QStringLiteral(".!?\u2026").contains(text.back())) text += u'.';
  return text;
}

void Exporter::clearError() {
  if (isExporting_ || !lastError()) return;
  lastOutcome_.reset();
  emit changed();
}

QStringList Exporter::sweepRecentFolders() {
  QStringList removed;
  QStringList folders = UserDefaults::standard().stringList(kRecentFoldersKey);
  if (const QString own = AppPaths::privateTemporaryFolder(); !own.isEmpty())
    folders.append(QDir::cleanPath(own));
  folders.removeDuplicates();
  for (const QString& folder : folders) removed += ExportPaths::sweepStalePartials(folder);
  for (const QString& path : removed)
    Log::line(QStringLiteral("export"),
              QStringLiteral("removed the stale partial file %1").arg(path));
  return removed;
}

void Exporter::finishJob() {
  progressTimer_->stop();
  if (!pendingTemporary_.isEmpty()) {
    QFile::remove(pendingTemporary_);  // our own file only
    forgetPartial(pendingTemporary_);
  }
  pendingTemporary_.clear();
  pendingLock_.reset();
  control_.reset();
  isExporting_ = false;
  isBaking_ = false;
  emit changed();
}

struct Exporter::Run {
  ProjectState state;
  Format format = Format::mp4H264;
  Resolution resolution = Resolution::hd720;
  double total = 0;  // the timeline's length, seconds
  QString target;    // the destination's absolute path
  QString folder;    // and its folder
  std::shared_ptr<ExportControl> control;
  std::shared_ptr<ExportJobInput> job = std::make_shared<ExportJobInput>();
  ExportOutcome outcome;
  QPointer<Exporter> self;
};

QCoro::Task<ExportOutcome> Exporter::exportProject(ProjectState state, Format format,
                                                   Resolution resolution, QUrl destination) {
  if (std::optional<ExportOutcome> refused = refusal(state)) co_return *refused;
  const std::unique_ptr<Run> run = start(std::move(state), format, resolution);
  // Named operands for co_await: no temporary with a destructor lives
  // across a suspension.
  QCoro::Task<Step> preparing = prepare(*run, std::move(destination));
  Step step = co_await std::move(preparing);
  if (step == Step::next) {
    run->outcome.started = true;
    QCoro::Task<Step> baking = bake(*run);
    step = co_await std::move(baking);
  }
  if (step == Step::next) {
    QCoro::Task<Step> writing = write(*run);
    step = co_await std::move(writing);
  }
  if (step == Step::gone) co_return run->outcome;
  co_return finish(*run);
}

std::optional<ExportOutcome> Exporter::refusal(const ProjectState& state) {
  ExportOutcome outcome;
  // One job at a time: the sheet, the agent and outside agents share this
  // exporter, and a second job would take over the first one's state. The
  // refusal is the caller's alone, whatever else is wrong with the call:
  // the running job's state stays as it is.
  if (isExporting_) {
    outcome.error = kFailedPrefix + QStringLiteral("Another export is still running");
    return outcome;
  }
  if (state.clips.isEmpty() && state.audio.isEmpty() && state.motions.isEmpty()) {
    outcome.error = QStringLiteral("Timeline is empty");
    lastOutcome_ = outcome;
    emit changed();
    return outcome;
  }
  return std::nullopt;
}

std::unique_ptr<Exporter::Run> Exporter::start(ProjectState state, Format format,
                                               Resolution resolution) {
  auto run = std::make_unique<Run>();
  run->state = std::move(state);
  run->format = format;
  run->resolution = resolution;
  run->self = this;
  isExporting_ = true;
  progress_ = 0;
  lastOutcome_.reset();
  wasCancelled_ = false;
  run->control = std::make_shared<ExportControl>();
  run->control->afterFrame = afterFrameForTests_;
  control_ = run->control;
  emit changed();
  run->total = DocumentQueries::totalDuration(run->state);
  QorAnalytics::capture(QStringLiteral("export_started"),
                        {{QStringLiteral("format"), caseName(format)},
                         {QStringLiteral("resolution"), caseName(resolution)},
                         {QStringLiteral("timeline_seconds"), qint64(std::trunc(run->total))}});
  return run;
}

QCoro::Task<Exporter::Step> Exporter::prepare(Run& run, QUrl destination) {
  if (!takeDestination(run, destination)) co_return Step::ended;
  const ProjectState& state = run.state;
  // Exact, with video for every format (the sound-only one too).
  QCoro::Task<CompositionBuilder::Built> building =
      CompositionBuilder::build(state, {/*exact=*/true, /*includeVideo=*/true});
  const CompositionBuilder::Built built = co_await std::move(building);
  if (!run.self) co_return Step::gone;
  if (run.control->cancelled) {  // stopped while the composition was built
    run.outcome.status = ExportOutcome::Status::cancelled;
    co_return Step::ended;
  }
  co_return fillInput(run, built);
}

bool Exporter::takeDestination(Run& run, const QUrl& destination) {
  if (!destination.isLocalFile()) {
    fail(kFailedPrefix + QStringLiteral("The destination must be a local file"), run.outcome);
    return false;
  }
  run.target = QFileInfo(destination.toLocalFile()).absoluteFilePath();
  run.folder = QFileInfo(run.target).absolutePath();
  // A fresh account may have no Videos folder yet.
  ExportPaths::makeOfferedFolder(run.folder);
  // Before anything is rendered: a destination that cannot take the file
  // would otherwise fail only once the whole movie is made.
  if (const std::optional<QString> problem = ExportPaths::destinationProblem(run.target)) {
    fail(kFailedPrefix + *problem, run.outcome);
    return false;
  }
  return true;
}

Exporter::Step Exporter::fillInput(Run& run, const CompositionBuilder::Built& built) {
  const ProjectState& state = run.state;
  ExportOutcome& outcome = run.outcome;
  // Clips whose files cannot be read are left out of the build; the user
  // learns which, and a project with nothing else left is not exported.
  outcome.unreadableFiles = fileNames(built.unreadableFiles);
  if (nothingReadableLeft(state, built.unreadableFiles)) {
    fail(kFailedPrefix + QStringLiteral("None of the project's files could be read: %1")
                             .arg(outcome.unreadableFiles.join(QStringLiteral(", "))),
         outcome);
    return Step::ended;
  }
  if (!outcome.unreadableFiles.isEmpty())
    outcome.warning = QStringLiteral("These files could not be read and were left out: %1")
                          .arg(outcome.unreadableFiles.join(QStringLiteral(", ")));
  const bool hasAudio = built.composition && !built.composition->tracks(MediaType::audio).isEmpty();

  ExportJobInput& input = *run.job;
  input.settings = settingsFor(run.format);
  input.composition = built.composition;
  input.audioMix = built.audioMix;
  input.withAudio = hasAudio;
  input.frames.readBudget = readBudget_;
  if (run.format == Format::audioM4A) {
    if (hasAudio) return Step::next;
    fail(kFailedPrefix + QStringLiteral("This project has no audio to export"), outcome);
    return Step::ended;
  }
  const QSizeF canvas = canvasRatioRenderSize(state.ratio);
  const QSizeF size = renderSize(run.resolution, canvas);
  if (size == canvas)
    input.video = built.videoComposition;
  else
    input.video = CompositionBuilder::makeVideoComposition(
        built.layers, state, QSize(int(size.width()), int(size.height())), true);
  if (!input.video || !built.composition) {
    fail(kFailedPrefix + QStringLiteral("Could not create export session"), outcome);
    return Step::ended;
  }
  input.video->services = services_;
  return Step::next;
}

namespace {

// The motion placements of `video`, each document once.
QList<const QorMotionPlacement*> motionPlacements(
    const CompositionBuilder::VideoComposition& video) {
  QList<const QorMotionPlacement*> placements;
  QSet<const MotionSpec*> seen;
  for (const QorInstructionPtr& instruction : video.instructions)
    for (const QorMotionPlacement& m : instruction->motions)
      if (m.spec && !seen.contains(m.spec.get())) {
        seen.insert(m.spec.get());
        placements.append(&m);
      }
  return placements;
}

}  // namespace

// Web layers are baked first, at the size the frames are drawn: an export
// never draws a web layer blank. One that cannot be baked fails the job.
QCoro::Task<Exporter::Step> Exporter::bake(Run& run) {
  const ExportJobInput& input = *run.job;
  if (!input.video) co_return Step::next;
  const QPointer<Exporter> self = run.self;
  const QList<const QorMotionPlacement*> placements = motionPlacements(*input.video);
  const QSizeF canvas = input.video->renderSize;
  for (qsizetype i = 0; i < placements.size(); ++i) {
    if (WebMotionBaker::webJobs(placements[i]->spec->layers, canvas,
                                placements[i]->spec->durationSeconds)
            .isEmpty())
      continue;
    isBaking_ = true;
    emit changed();
    const double n = double(placements.size());
    WebMotionBaker::Progress progress = [this, self, i, n](double p) {
      if (!self) return;
      progress_ = (double(i) + p) / n;
      emit changed();
    };
    QCoro::Task<QStringList> baking = WebMotionBaker::bakeAll(
        *placements[i]->spec, QSizeF(WebMotionBaker::bakeCanvas(canvas.toSize())),
        MotionRenderer::assetLookup(placements[i]->assetURLs), progress);
    const QStringList lines = co_await std::move(baking);
    if (!self) co_return Step::gone;
    isBaking_ = false;
    for (const QString& line : lines) {
      if (!line.startsWith(QStringLiteral("web layer could not be baked: "))) continue;
      fail(kFailedPrefix + line, run.outcome);
      co_return Step::ended;
    }
    if (run.control->cancelled) {
      run.outcome.status = ExportOutcome::Status::cancelled;
      co_return Step::ended;
    }
  }
  progress_ = 0;
  co_return Step::next;
}

namespace {

// The span written: the in and out points when they leave more than
// 0.01 s, else the whole timeline (never less than one frame).
std::pair<double, double> exportSpan(const ProjectState& state, double total) {
  double start = std::max(0.0, state.inPoint.value_or(0.0));
  if (!std::isfinite(start)) start = 0;
  double stop = std::min(state.outPoint.value_or(total), total);
  if (!(stop > start + 0.01)) {
    start = 0;
    stop = total;
  }
  if (!(stop > 0)) stop = 1.0 / std::max(1.0, state.frameRate);
  return {start, stop};
}

}  // namespace

// Written to a hidden file beside the destination, locked while this job
// writes it; the destination is touched only by the rename on success.
QCoro::Task<Exporter::Step> Exporter::write(Run& run) {
  const auto job = run.job;
  const auto control = run.control;
  std::tie(job->start, job->end) = exportSpan(run.state, run.total);
  // What killed jobs left in that folder goes first.
  for (const QString& stale : ExportPaths::sweepStalePartials(run.folder))
    Log::line(QStringLiteral("export"),
              QStringLiteral("removed the stale partial file %1").arg(stale));
  QString why;
  pendingTemporary_ = ExportPaths::makeTemporaryBeside(run.target, &why);
  if (pendingTemporary_.isEmpty()) {
    fail(kFailedPrefix + why, run.outcome);
    co_return Step::ended;
  }
  notePartial(pendingTemporary_);
  pendingLock_ = FileSystem::FileLock::tryExclusive(pendingTemporary_);
  rememberFolder(run.folder);
  job->path = pendingTemporary_;

  progressTimer_->start();
  QFuture<std::optional<QString>> writing =
      exportPool().run([job, control] { return runOnPool(*job, *control); });
  const std::optional<QString> failure = co_await writing;
  if (!run.self) {
    QFile::remove(job->path);
    co_return Step::gone;
  }
  pollProgress();
  if (control->cancelled) {
    wasCancelled_ = true;
    run.outcome.status = ExportOutcome::Status::cancelled;
  } else if (failure) {
    fail(kFailedPrefix + *failure, run.outcome);
  } else {
    QFile::setPermissions(pendingTemporary_, FileSystem::newFilePermissions());
    if (!FileSystem::renameReplacing(pendingTemporary_, run.target, &why)) {
      fail(kFailedPrefix +
               QStringLiteral("The file could not be put at %1: %2").arg(run.target, why),
           run.outcome);
    } else {
      forgetPartial(pendingTemporary_);
      pendingTemporary_.clear();
      progress_ = 1;
      lastOutputURL_ = QUrl::fromLocalFile(run.target);
      run.outcome.status = ExportOutcome::Status::succeeded;
      run.outcome.outputURL = lastOutputURL_;
      QorAnalytics::capture(QStringLiteral("export_completed"),
                            {{QStringLiteral("format"), caseName(run.format)}});
    }
  }
  co_return Step::ended;
}

// Every way out of a job that started: its state taken down, its outcome
// published, then handed to its caller.
ExportOutcome Exporter::finish(Run& run) {
  lastOutcome_ = run.outcome;
  finishJob();
  emit finished(run.outcome);
  return run.outcome;
}

void Exporter::setSubjectMattes(RenderServices::SubjectMatte mattes) {
  services_.subjectMatte = std::move(mattes);
}

void Exporter::cancel() {
  if (!isExporting_ || !control_ || control_->cancelled) return;
  control_->cancelled = true;
  wasCancelled_ = true;
  QorAnalytics::capture(QStringLiteral("export_cancelled"));
  emit changed();
}
