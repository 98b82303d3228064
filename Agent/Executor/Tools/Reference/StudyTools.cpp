#include "Agent/Executor/Tools/Reference/StudyTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Reference/LiftTool.h"
#include "Agent/Executor/Tools/Reference/MotionCompareTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Recreation/MotionTrace.h"
#include "Engine/Recreation/PixelJson.h"
#include "Engine/StyleReference/ReferenceAnalysis.h"
#include "Platform/Media/FrameGrabber.h"
#include "Platform/QorError.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace StudyTools {

namespace {

using ToolOutput::json;

const QString kTool = QStringLiteral("study_reference_shot");
const QString kNext = QStringLiteral(
    "scaffold_from_study(studyId) builds the document from these measurements; "
    "lift_reference_element for pictures marked lift; compare_motion_to_reference after.");
const QString kHeaderTail = QStringLiteral(
    " in reading order. Build from the measurements, not the picture: positions are fractions of "
    "the frame (multiply by your canvas), colours are hex, `read` is the type/boxes/pictures in "
    "the settled frame (boxes pinned to the ink), `trace` the dots and lines, "
    "`motion.tracks[].entrance` how each element arrives. Fastest path: scaffold_from_study, then "
    "refine. ");
constexpr int kFrames = 8;
constexpr int kSummaryTexts = 6;
constexpr int kSummaryShapes = 6;
constexpr double kFootageCover = 0.6;  // a picture this much of footage is the footage itself

QString drawnId(const IdSource& fake) {
  if (fake) return fake();
  return QStringLiteral("study-") +
         QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toLower();
}

// The readers of one call: the test's where set, else the real ones.
Readers readersInUse(Readers r) {
  if (!r.pixels)
    r.pixels = [](const QString& path, double from, double to, int count) {
      return ReferenceShotStudy::study(path, from, to, count);
    };
  if (!r.vision)
    r.vision = [](QList<ReferenceVision::Frame> frames, CancelSignal* cancel) {
      return ReferenceVision::read(std::move(frames), cancel);
    };
  if (!r.motion)
    r.motion = [](const QString& path, double from, double to, double fps,
                  const CancelFlag& cancel) {
      return ReferenceMotionTrace::trace(path, from, to, fps, cancel);
    };
  return r;
}

struct PixelOutcome {
  std::optional<ReferenceShotStudy::Study> study;
  std::exception_ptr error;
};

QCoro::Task<PixelOutcome> studyPixels(Readers::PixelStudy pixels, QString path, double from,
                                      double to, int count) {
  QFuture<PixelOutcome> studying = Workers::referenceStudy().run([=] {
    try {
      return PixelOutcome{pixels(path, from, to, count), nullptr};
    } catch (...) {
      return PixelOutcome{std::nullopt, std::current_exception()};
    }
  });
  co_return co_await studying;
}

// What the vision reading came to: a reading, and why it gives no settled
// frame when it does not.
struct VisionOutcome {
  std::optional<ReferenceVision::Reading> reading;
  QString failure;
};

// Six frames spread over the shot, each at most kMaxFrameSide a side; a
// time whose picture fails is left out.
QList<ReferenceVision::Frame> visionFrames(const QString& path, double from, double to,
                                           const CancelFlag& cancel) {
  FrameGrabber::Options options;
  options.maxSide = ReferenceShotStudy::kMaxFrameSide;
  options.cancel = cancel;
  MediaResult<FrameGrabber> grabber = FrameGrabber::open(path, options);
  QList<ReferenceVision::Frame> frames;
  if (!grabber) return frames;
  for (int k = 0; k < kVisionFrames && !cancel.isCancelled(); ++k) {
    const double at = from + (k + 0.15) * (to - from) / kVisionFrames;
    const MediaResult<FrameGrabber::Grab> grab = grabber->frame(at);
    if (grab) frames.append(ReferenceVision::Frame{grab->seconds, grab->image});
  }
  return frames;
}

QCoro::Task<VisionOutcome> readVision(Readers::VisionReader reader, QString path, double from,
                                      double to, CancelFlag cancel,
                                      std::shared_ptr<CancelSignal> signal) {
  QFuture<QList<ReferenceVision::Frame>> sampling =
      Workers::referenceStudy().run([=] { return visionFrames(path, from, to, cancel); });
  QList<ReferenceVision::Frame> frames = co_await sampling;
  if (frames.isEmpty())
    co_return VisionOutcome{std::nullopt, QStringLiteral("no frame of the shot could be decoded")};
  StyleReference::stage(kReadingStage);
  try {
    QCoro::Task<ReferenceVision::Reading> reading = reader(std::move(frames), signal.get());
    ReferenceVision::Reading read = co_await std::move(reading);
    const bool settled = read.settled().has_value();
    co_return VisionOutcome{std::move(read),
                            settled ? QString() : QStringLiteral("it read no frame")};
  } catch (...) {
    co_return VisionOutcome{std::nullopt, ReferenceVision::failureText(std::current_exception())};
  }
}

QCoro::Task<std::optional<ReferenceMotionTrace::Trace>> traceMotion(Readers::MotionTracer tracer,
                                                                    QString path, double from,
                                                                    double to, CancelFlag cancel) {
  QFuture<std::optional<ReferenceMotionTrace::Trace>> tracing =
      Workers::referenceStudy().run([=]() -> std::optional<ReferenceMotionTrace::Trace> {
        try {
          return tracer(path, from, to, kTraceFps, cancel);
        } catch (...) {
          return std::nullopt;
        }
      });
  co_return co_await tracing;
}

// The readers not asked for.
QCoro::Task<VisionOutcome> nothingRead() { co_return VisionOutcome{}; }
QCoro::Task<std::optional<ReferenceMotionTrace::Trace>> nothingTraced() { co_return std::nullopt; }

QString percent(double fraction) { return QString::asprintf("%.0f%%", fraction * 100); }

QString quoted(const QString& text) {
  return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

QString textLine(const ReferenceVision::Text& t) {
  QString words = t.text;
  words.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
  words.replace(u'\n', QStringLiteral(" / "));
  words.replace(u'\r', QStringLiteral(" / "));
  return quoted(words) + u' ' + t.weight + u' ' + t.style + u' ' +
         QString::asprintf("%.1f%%", t.sizeRel * 100) + QStringLiteral(" cap height at (") +
         percent(t.box.x) + u',' + percent(t.box.y) + QStringLiteral(") ") + t.color;
}

QString shapeLine(const ReferenceVision::Shape& s) {
  return s.role + u' ' + s.fill + QStringLiteral(" at (") + percent(s.box.x) + u',' +
         percent(s.box.y) + QStringLiteral(") ") +
         QString::asprintf("%.0fx%.0f%%", s.box.w * 100, s.box.h * 100);
}

QString pictureLine(qsizetype index, const ReferenceVision::Picture& p) {
  return u'[' + QString::number(index) + QStringLiteral("] ") + p.kind + u' ' +
         quoted(p.description) +
         (p.lift ? QStringLiteral(" \u2192 LIFT it, do not redraw")
                 : QStringLiteral(" \u2192 rebuild in code"));
}

bool isFootage(const ReferenceVision::Background& b) {
  return b.kind == u"photo" || b.kind == u"video";
}

QJsonArray tileArray(const QList<QorPixels::Tile>& tiles) {
  QJsonArray out;
  for (const QorPixels::Tile& t : tiles) out.append(PixelJson::toJson(t));
  return out;
}

QJsonArray timeline(const ReferenceVision::Reading& reading) {
  QJsonArray out;
  for (qsizetype i = 0; i + 1 < reading.frames.size(); ++i) {
    const ReferenceVision::FrameReading& f = reading.frames[i];
    QJsonArray texts;
    for (const ReferenceVision::Text& t : f.texts) texts.append(t.text);
    out.append(QJsonObject{{QStringLiteral("seconds"), f.seconds},
                           {QStringLiteral("texts"), texts},
                           {QStringLiteral("notes"), f.notes}});
  }
  return out;
}

QJsonObject resultObject(const StoredStudy& s, const QString& timing, bool read,
                         const QString& readFailure) {
  QStringList summary = s.study.summary;
  if (s.motion) summary += s.motion->summary;
  summary += visionSummary(s.vision);
  const std::optional<ReferenceVision::FrameReading> settled =
      s.vision ? s.vision->settled() : std::nullopt;

  QJsonObject o{
      {QStringLiteral("studyId"), s.id},
      {QStringLiteral("summary"), QJsonArray::fromStringList(summary)},
      {QStringLiteral("tiles"), s.study.pixelsReliable ? tileArray(s.study.tiles) : QJsonArray{}},
      {QStringLiteral("reliability"),
       QJsonObject{{QStringLiteral("pixels"), s.study.pixelsReliable},
                   {QStringLiteral("motion"), s.motion && s.motion->reliable},
                   {QStringLiteral("read"), s.vision.has_value()},
                   {QStringLiteral("cachedRead"), s.vision && s.vision->cached}}},
      {QStringLiteral("timing"), timing},
      {QStringLiteral("frame"), QJsonObject{{QStringLiteral("width"), s.study.frameWidth},
                                            {QStringLiteral("height"), s.study.frameHeight}}},
      {QStringLiteral("grammars"), grammars(s)}};
  if (s.study.trace) o.insert(QStringLiteral("trace"), PixelJson::toJson(*s.study.trace));
  if (settled) {
    o.insert(QStringLiteral("read"), ReferenceVision::toJson(*settled));
    o.insert(QStringLiteral("palette"), QJsonArray::fromStringList(s.vision->palette));
    if (s.vision->frames.size() >= 2) o.insert(QStringLiteral("readTimeline"), timeline(*s.vision));
  } else if (read) {
    o.insert(
        QStringLiteral("readError"),
        QStringLiteral("the vision reader was unavailable (") + readFailure +
            QStringLiteral(") \u2014 type and pictures were not read; the pixel measurements still "
                           "stand"));
  }
  if (s.motion && s.motion->reliable)
    o.insert(QStringLiteral("motion"), ReferenceMotionTrace::toJson(*s.motion));
  o.insert(QStringLiteral("next"), kNext);
  return o;
}

QString header(const StoredStudy& s) {
  return QStringLiteral("Frame-step of the reference shot ") + QString::asprintf("%.1f", s.from) +
         QStringLiteral("s\u2013") + QString::asprintf("%.1f", s.to) +
         QStringLiteral("s, tiles t0\u2026t") + QString::number(s.study.tiles.size() - 1) +
         kHeaderTail;
}

// An option that cannot be read as a boolean counts as asked for.
bool flagOf(const QJsonObject& input, const QString& key) {
  const QJsonValue v = input.value(key);
  return v.isBool() ? v.toBool() : true;
}

QCoro::Task<ToolResult> studyReferenceShot(ToolContext context, QJsonObject input) {
  // Taken before the first suspension (see ToolCallCancel::current).
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const std::shared_ptr<CancelSignal> signal = ToolCallCancel::current();
  const QPointer<ProjectStore> store(context.store);
  // The session the call began in: a project opened meanwhile gets a new one.
  const std::shared_ptr<ReferenceSession> session = ReferenceSession::of(context);
  const ReferenceSeams seams = ReferenceSeams::of(context);

  const QJsonValue fromValue = input.value(QStringLiteral("fromSeconds"));
  const QJsonValue toValue = input.value(QStringLiteral("toSeconds"));
  if (!fromValue.isDouble() || !toValue.isDouble() || !(fromValue.toDouble() < toValue.toDouble()))
    co_return json(ToolOutput::error(kBoundsError));
  const double from = fromValue.toDouble();
  const double to = toValue.toDouble();
  if (!store) co_return json(EditTools::stoppedError());

  // A link is fetched from its start through the shot, so times in the
  // fetched file are times in the reference.
  ReferenceResolution::Options options;
  options.tool = kTool;
  options.fallBack = true;
  options.maxSeconds = std::max(options.maxSeconds, std::ceil(to) + 1);
  options.cancel = cancel;
  options.understanding = ToolServices::of(context).reference;
  options.session = session;
  options.looks = ReferenceSeams::of(context).looks;
  options.fetcher = seams.fetcher;
  ReferenceResolution::Resolution resolution =
      co_await ReferenceResolution::resolve(store->state(), input, options);
  if (resolution.answer) co_return std::move(*resolution.answer);
  if (cancel.isCancelled()) co_return json(EditTools::stoppedError());
  if (!resolution.file || resolution.file->path.isEmpty())
    co_return json(ToolOutput::error(ReferenceResolution::kNothingToStudy));
  const QString path = resolution.file->path;

  const bool read = flagOf(input, QStringLiteral("read"));
  const bool motion = flagOf(input, QStringLiteral("motion"));
  const QJsonValue framesValue = input.value(QStringLiteral("frames"));
  // Truncated; the pixel study holds the count within its own range, so
  // only a value too large for an int needs holding here.
  const int frames =
      framesValue.isDouble() ? int(std::clamp(framesValue.toDouble(), -1000.0, 1000.0)) : kFrames;
  const Readers readers = readersInUse(seams.studyReaders);

  StyleReference::stage(kSteppingStage);
  QElapsedTimer clock;
  clock.start();
  QCoro::Task<PixelOutcome> studying = studyPixels(readers.pixels, path, from, to, frames);
  PixelOutcome pixels = co_await std::move(studying);
  if (cancel.isCancelled()) co_return json(EditTools::stoppedError());
  if (!pixels.study) {
    QJsonObject failure = ToolFailure::result(pixels.error, kTool);
    failure.insert(QStringLiteral("charged"), false);
    co_return json(failure);
  }
  const QString pixelTiming = QString::asprintf("pixels %.1fs", double(clock.elapsed()) / 1000);

  StoredStudy record;
  record.referencePath = path;
  record.from = from;
  record.to = to;
  record.study = std::move(*pixels.study);

  // The two readers run at once; each is awaited by name.
  QCoro::Task<VisionOutcome> vision =
      read ? readVision(readers.vision, path, from, to, cancel, signal) : nothingRead();
  QCoro::Task<std::optional<ReferenceMotionTrace::Trace>> tracing =
      motion ? traceMotion(readers.motion, path, from, to, cancel) : nothingTraced();
  VisionOutcome seen = co_await std::move(vision);
  std::optional<ReferenceMotionTrace::Trace> traced = co_await std::move(tracing);
  if (cancel.isCancelled()) co_return json(EditTools::stoppedError());
  record.vision = std::move(seen.reading);
  record.motion = std::move(traced);
  const QString timing =
      pixelTiming + QString::asprintf(", read+motion %.1fs", double(clock.elapsed()) / 1000);

  record.id = session->studies.add(record, seams.studyIds);
  const QJsonObject result = resultObject(record, timing, read, seen.failure);
  const QByteArray text = QJsonDocument(result).toJson(QJsonDocument::Compact);
  co_return ToolResult::image(record.study.sheetJPEGBase64, QStringLiteral("image/jpeg"),
                              header(record) + QString::fromUtf8(text));
}

}  // namespace

std::optional<StoredStudy> StudyStore::find(const QString& id) const {
  for (const StoredStudy& s : studies_)
    if (s.id == id) return s;
  return std::nullopt;
}

std::optional<StoredStudy> StudyStore::latest() const {
  if (studies_.isEmpty()) return std::nullopt;
  return studies_.last();
}

QString StudyStore::add(StoredStudy study, const IdSource& ids) {
  QString id = drawnId(ids);
  while (find(id)) id = drawnId(ids);
  study.id = id;
  studies_.append(std::move(study));
  while (studies_.size() > kCapacity) studies_.removeFirst();
  return id;
}

qsizetype StudyStore::size() const { return studies_.size(); }

void StudyStore::clear() { studies_.clear(); }

QStringList visionSummary(const std::optional<ReferenceVision::Reading>& reading) {
  if (!reading) return {};
  const std::optional<ReferenceVision::FrameReading> settled = reading->settled();
  if (!settled) return {};
  const ReferenceVision::FrameReading& f = *settled;
  QStringList lines;
  if (!f.texts.isEmpty()) {
    QStringList parts;
    for (const ReferenceVision::Text& t :
         f.texts.first(std::min<qsizetype>(f.texts.size(), kSummaryTexts)))
      parts.append(textLine(t));
    lines.append(QStringLiteral("type: ") + parts.join(QStringLiteral("; ")));
  }
  if (!f.shapes.isEmpty()) {
    QStringList parts;
    for (const ReferenceVision::Shape& s :
         f.shapes.first(std::min<qsizetype>(f.shapes.size(), kSummaryShapes)))
      parts.append(shapeLine(s));
    lines.append(QStringLiteral("shapes: ") + parts.join(QStringLiteral("; ")));
  }
  if (!f.pictures.isEmpty()) {
    QStringList parts;
    for (qsizetype i = 0; i < f.pictures.size(); ++i) parts.append(pictureLine(i, f.pictures[i]));
    lines.append(QStringLiteral("pictures: ") + parts.join(QStringLiteral("; ")));
  }
  QString background =
      QStringLiteral("background: ") + f.background.kind + u' ' + f.background.colors.join(u' ');
  if (!reading->grammars.isEmpty())
    background += QStringLiteral("; grammars: ") + reading->grammars.join(QStringLiteral(", "));
  lines.append(background);
  return lines;
}

QJsonObject grammars(const StoredStudy& study) {
  QJsonObject o;
  o.insert(QStringLiteral("lineart"),
           study.study.trace && study.study.trace->isLineArt
               ? QStringLiteral("yes \u2014 draw from trace.nodes/edges")
               : QStringLiteral("no \u2014 ignore trace.nodes, they are not a drawing"));
  const std::optional<ReferenceVision::FrameReading> settled =
      study.vision ? study.vision->settled() : std::nullopt;
  if (settled) {
    const ReferenceVision::FrameReading& f = *settled;
    o.insert(QStringLiteral("type"),
             f.texts.isEmpty() ? QStringLiteral("none")
                               : QString::number(f.texts.size()) +
                                     QStringLiteral(" block(s) \u2014 place from read.texts"));
    o.insert(QStringLiteral("layout"),
             f.shapes.isEmpty() ? QStringLiteral("none")
                                : QString::number(f.shapes.size()) +
                                      QStringLiteral(" shape(s) \u2014 place from read.shapes"));
    const bool footage = isFootage(f.background);
    qsizetype lifted = 0;
    for (const ReferenceVision::Picture& p : f.pictures)
      if (p.lift && !(footage && p.box.w * p.box.h > kFootageCover)) ++lifted;
    o.insert(QStringLiteral("lift"),
             lifted == 0 ? QStringLiteral("none")
                         : QString::number(lifted) +
                               QStringLiteral(" picture(s) must be lifted, not redrawn"));
    o.insert(QStringLiteral("background"),
             footage ? f.background.kind +
                           QStringLiteral(
                               " \u2014 footage under the graphics; rebuild only what sits on it")
                     : f.background.kind);
  } else {
    o.insert(QStringLiteral("type"), QStringLiteral("unread"));
  }
  qsizetype entrances = 0;
  if (study.motion)
    for (const ReferenceMotionTrace::Track& t : study.motion->tracks)
      if (t.entrance) ++entrances;
  o.insert(QStringLiteral("motion"), study.motion ? QString::number(study.motion->tracks.size()) +
                                                        QStringLiteral(" tracked element(s), ") +
                                                        QString::number(entrances) +
                                                        QStringLiteral(" entrances read")
                                                  : QStringLiteral("not traced"));
  return o;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "study_reference_shot",
          R"(Studies ONE shot of a reference (fromSeconds to toSeconds) closely enough to rebuild it, frame-stepping it where analyze_reference reads a whole video for style. Returns measurements to build from and a studyId. Three readers run:
- pixels: paper and ink colours, content extents, dots and nodes with positions and sizes, the strokes between them, and a trace of nodes and edges for line art;
- the vision reader: read.texts, read.shapes, read.pictures, read.background, the palette and grammars;
- the motion trace at 15 fps: motion.tracks with keyframes and an entrance {start, duration, motion (rise, drop, slide, grow, pop, fade, draw), easing (linear, ease-out, ease-in, ease-in-out, overshoot)}, motion.camera keys, countCurve for bursts, and leave times.
Positions are frame fractions with y down. Use it for every 'recreate / match this' brief, once per shot, BEFORE writing anything, then call scaffold_from_study. Defaults to the reference of the last analyze_reference; a link already fetched there is not fetched again. frames 3-16, default 8. read and motion default to true; the vision reader's result is cached.)",
          {string(
               "url",
               R"(The reference link (the one given to analyze_reference — already fetched, so this is instant))"),
           string("path", R"(Or a file path on this computer)"),
           string("mediaId", R"(Or a library asset id)"),
           number("fromSeconds", R"(Start of the shot in the reference)"),
           number("toSeconds", R"(End of the shot in the reference)"),
           integer("frames", R"(Tiles to frame-step for the pixel study (3-16, default 8))"),
           boolean(
               "read",
               R"(Run the vision reader for type/shapes/pictures (default true; costs a small model call, cached))"),
           boolean("motion", R"(Trace the motion at 15fps (default true))")},
          {"fromSeconds", "toSeconds"}),
      {.body = studyReferenceShot, .timeLimit = 600});
  LiftTool::registerTools(table);
  MotionCompareTool::registerTools(table);
}

}  // namespace StudyTools
