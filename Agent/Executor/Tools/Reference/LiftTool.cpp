#include "Agent/Executor/Tools/Reference/LiftTool.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/LibraryImport.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Recreation/Lift.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/QorError.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace LiftTool {

namespace {

using ToolOutput::json;

using EditTools::Edit;

const QString kTool = QStringLiteral("lift_reference_element");

MediaResult<FrameGrabber::Grab> grabFrame(const QString& path, double seconds,
                                          const CancelFlag& cancel) {
  FrameGrabber::Options options;
  options.maxSide = Lift::kMaxFrameSide;
  options.cancel = cancel;
  MediaResult<FrameGrabber> grabber = FrameGrabber::open(path, options);
  if (!grabber) return grabber.error();
  return grabber->frame(seconds);
}

// A failure from the frame on: ToolFailure's answer, not charged.
ToolResult failed(const std::exception_ptr& error) {
  QJsonObject out = ToolFailure::result(error, kTool);
  out.insert(QStringLiteral("charged"), false);
  return json(out);
}

// "box" when it is an object whose "x", "y", "w" and "h" are all numbers.
std::optional<QorPixels::Box> boxOf(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  for (const char* key : {"x", "y", "w", "h"})
    if (!o.value(QLatin1String(key)).isDouble()) return std::nullopt;
  return QorPixels::Box{o.value("x").toDouble(), o.value("y").toDouble(), o.value("w").toDouble(),
                        o.value("h").toDouble()};
}

QJsonObject boxJson(const QorPixels::Box& box) {
  return {{"x", box.x}, {"y", box.y}, {"w", box.w}, {"h", box.h}};
}

// What the worker made of the frame.
struct Written {
  QorPixels::Box box;
  bool transparent = false;
  QSize pixels;
  bool saved = false;  // the PNG is on disk at the call's path
  std::exception_ptr error;
};

// Cut, encode and write; blocking, on a worker. Stops before each step once
// the call is stopped (the caller then removes what was written).
Written cutAndWrite(const QImage& frame, QorPixels::Box box, std::optional<bool> transparent,
                    const QString& path, const CancelFlag& cancel) {
  Written out;
  try {
    if (cancel.isCancelled()) return out;
    const Lift::Cutout cut = Lift::cut(frame, box, transparent);
    out.box = cut.box;
    out.transparent = cut.transparent;
    out.pixels = cut.picture.size();
    if (cancel.isCancelled()) return out;
    const QByteArray bytes = Lift::png(cut.picture);
    if (cancel.isCancelled()) return out;
    const AtomicFile::Result wrote = AtomicFile::write(path, bytes);
    if (!wrote.ok()) throw std::runtime_error(wrote.errorText.toStdString());
    out.saved = true;
  } catch (...) {
    out.error = std::current_exception();
  }
  return out;
}

// Removes the PNG of a call that does not succeed, however it ends.
class Keep {
 public:
  explicit Keep(QString path) : path_(std::move(path)) {}
  ~Keep() {
    if (!kept_) QFile::remove(path_);
  }
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;
  void keep() { kept_ = true; }

 private:
  QString path_;
  bool kept_ = false;
};

QCoro::Task<ToolResult> liftReferenceElement(ToolContext context, QJsonObject input) {
  // Taken before the first suspension (see ToolCallCancel::current).
  const Edit edit = Edit::begin();
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const QPointer<ProjectStore> store(context.store);
  if (!store) co_return json(EditTools::stoppedError());
  const Seams seams = ReferenceSeams::of(context).lift;
  const std::shared_ptr<ReferenceSession> session = ReferenceSession::of(context);

  QString pictureName = ToolInput::text(input, QStringLiteral("name")).value_or(Lift::kDefaultName);
  std::optional<bool> transparent = ToolInput::boolean(input, QStringLiteral("transparent"));
  const QJsonValue atValue = input.value(QStringLiteral("atSeconds"));
  std::optional<double> moment =
      atValue.isDouble() ? std::optional<double>(atValue.toDouble()) : std::nullopt;
  std::optional<QorPixels::Box> box = boxOf(input.value(QStringLiteral("box")));

  // A study is copied out of the store before anything is awaited.
  const std::optional<QString> studyId = ToolInput::text(input, QStringLiteral("studyId"));
  const std::optional<StudyTools::StoredStudy> study =
      studyId ? session->studies.find(*studyId) : std::nullopt;
  QString reference;
  if (study) {
    reference = study->referencePath;
    const std::optional<ReferenceVision::FrameReading> settled =
        study->vision ? study->vision->settled() : std::nullopt;
    if (!moment) moment = settled ? settled->seconds : study->to - 0.05;
    const QJsonValue indexValue = input.value(QStringLiteral("pictureIndex"));
    if (settled && indexValue.isDouble()) {
      const double index = std::trunc(indexValue.toDouble());
      if (index >= 0 && index < double(settled->pictures.size())) {
        const ReferenceVision::Picture& picture = settled->pictures[qsizetype(index)];
        if (!box) box = picture.box;
        if (!input.contains(QStringLiteral("name")))
          pictureName = Lift::titleCased(picture.description);
        if (!transparent)
          transparent =
              settled->background.kind == u"flat" || settled->background.kind == u"texture";
      }
    }
  } else {
    ReferenceResolution::Options options;
    options.tool = kTool;
    options.fallBack = true;
    // A link is fetched from its start, so it must reach the moment.
    if (moment && std::isfinite(*moment))
      options.maxSeconds = std::clamp(std::ceil(*moment) + 1, options.maxSeconds, 24.0 * 3600);
    options.cancel = cancel;
    options.understanding = ToolServices::of(context).reference;
    options.session = session;
    options.looks = ReferenceSeams::of(context).looks;
    options.fetcher = ReferenceSeams::of(context).fetcher;
    QCoro::Task<ReferenceResolution::Resolution> resolving =
        ReferenceResolution::resolve(store->state(), input, options);
    ReferenceResolution::Resolution resolution = co_await std::move(resolving);
    if (resolution.answer) co_return std::move(*resolution.answer);
    if (edit.cancelled() || !store) co_return json(EditTools::stoppedError());
    if (!resolution.file || resolution.file->path.isEmpty())
      co_return json(ToolOutput::error(ReferenceResolution::kNothingToStudy));
    reference = resolution.file->path;
  }
  if (!moment || !box) co_return json(ToolOutput::error(kRequiredInputs));

  const Seams::Grab grab = seams.grab ? seams.grab : grabFrame;
  QFuture<MediaResult<FrameGrabber::Grab>> grabbing = Workers::movieReads().run(
      [grab, reference, at = *moment, cancel] { return grab(reference, at, cancel); });
  const MediaResult<FrameGrabber::Grab> grabbed = co_await grabbing;
  if (edit.cancelled() || !store) co_return json(EditTools::stoppedError());
  if (!grabbed)
    co_return failed(std::make_exception_ptr(QorError::readFailed(grabbed.error().message)));

  const QString path = liftedFolder() + u'/' + Lift::fileName(pictureName, QUuid::createUuid());
  Keep file(path);
  QFuture<Written> writing = Workers::movieReads().run(
      [frame = grabbed->image, cropped = *box, transparent, path, cancel] {
        return cutAndWrite(frame, cropped, transparent, path, cancel);
      });
  const Written written = co_await writing;
  if (edit.cancelled() || !store) co_return json(EditTools::stoppedError());
  if (written.error) co_return failed(written.error);
  if (!written.saved) co_return json(EditTools::stoppedError());

  const QUrl url = QUrl::fromLocalFile(path);
  MediaImport::Services services = LibraryImport::stoppable(edit);
  if (seams.prepare) services.prepare = seams.prepare;
  const QList<QUrl> files{url};
  QCoro::Task<MediaScan::Report> importing = MediaImport::importFiles(
      files, *store, MediaImport::Placement::libraryOnly, std::move(services));
  const MediaScan::Report report = co_await std::move(importing);
  if (!store) co_return json(EditTools::stoppedError());
  const std::optional<MediaAsset> asset = LibraryImport::inLibrary(store->state(), url);
  if (!asset) {
    if (report.stopped || edit.cancelled()) co_return json(EditTools::stoppedError());
    co_return failed(std::make_exception_ptr(QorError::captureFailed(kDidNotLand)));
  }
  // The document holds the asset now: its file stays with it.
  file.keep();

  const QString id = uuidText(asset->id);
  const Lift::Layer layer = Lift::layerOf(written.box);
  const QSize canvas = canvasRatioRenderSize(store->state().ratio).toSize();
  co_return json(QJsonObject{
      {"ok", true},
      {"mediaId", id},
      {"name", asset->name},
      {"pixels",
       QJsonObject{{"width", written.pixels.width()}, {"height", written.pixels.height()}}},
      {"box", boxJson(written.box)},
      {"transparent", written.transparent},
      {"layer", QJsonObject{{"kind", "image"},
                            {"assetId", id},
                            {"x", layer.x},
                            {"y", layer.y},
                            {"sizeRel", layer.sizeRel}}},
      {"web", Lift::webElement(id, Lift::webPlacementOf(written.box, canvas))},
      {"note", kNote},
  });
}

}  // namespace

QString liftedFolder() { return AppPaths::dataFolder(QStringLiteral("lifted")); }

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "lift_reference_element",
          R"(Cuts a picture out of the reference into the library as an image asset, tightened to its content, with a flat background knocked out to transparency. Logos, illustrations, photos, 3D renders and complex icons are matched this way: LIFTED, never redrawn. Source: a study (studyId and pictureIndex into read.pictures) or any moment (url/path, atSeconds and a box {x,y,w,h} in frame fractions, y down). Returns mediaId, a ready image layer in canvas fractions and a web image snippet; pass the id to scaffold_from_study as lifted. Transparency defaults to on for flat or textured backgrounds.)",
          {string("studyId", R"(From study_reference_shot)"),
           integer("pictureIndex", R"(Index into read.pictures of that study)"),
           string("url", R"(Or the reference link)"), string("path", R"(Or a file path)"),
           number("atSeconds", R"(Moment in the reference to lift from)"),
           object("box", R"({x,y,w,h} in frame fractions, y down)"),
           string("name", R"(Asset name)"),
           boolean(
               "transparent",
               R"(Knock the flat background out (default: yes on flat/textured backgrounds))")}),
      {.body = liftReferenceElement, .timeLimit = 600});
}

}  // namespace LiftTool
