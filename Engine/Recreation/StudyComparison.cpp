#include "Engine/Recreation/StudyComparison.h"

#include "Engine/Recreation/PixelJson.h"
#include "Engine/Recreation/PixelStudy.h"
#include "Platform/CancelFlags.h"
#include "Platform/Media/FrameGrabber.h"
#include "Platform/QorError.h"
#include "Platform/Workers.h"
#include "QorPixels/Tiles.h"

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QJsonArray>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace ReferenceShotStudy {

namespace {

constexpr double kBoxGap = 0.12;     // of the frame, width, height or top
constexpr double kInkFloor = 0.002;  // coverage below this says nothing of weight
constexpr double kWeightRatio = 1.8;
constexpr int64_t kFewDots = 4;  // both counts below this say nothing
constexpr double kTooMany = 1.6;
constexpr double kTooFew = 0.6;
constexpr double kBackgroundGap = 40;
constexpr double kInkGap = 60;

const QString kEnDash = QStringLiteral("\u2013");
const QString kEmDash = QStringLiteral("\u2014");

QString percent(double share) { return QString::asprintf("%.0f%%", share * 100); }

QString ratio(double r) { return QString::asprintf("%.1fx", r); }

QString span(double from, double length) {
  return percent(from) + kEnDash + percent(from + length);
}

// The distance of two tile colours; nothing when either does not parse.
std::optional<double> colourGap(const std::string& a, const std::string& b) {
  const std::optional<QorPixels::RGB> x = QorPixels::RGB::fromHex(a);
  const std::optional<QorPixels::RGB> y = QorPixels::RGB::fromHex(b);
  if (!x || !y) return std::nullopt;
  return x->distance(*y);
}

QString kindOf(const QString& note) {
  const qsizetype colon = note.indexOf(u':');
  return colon < 0 ? note : note.left(colon);
}

QString seconds(double s) { return QString::asprintf("%.2fs", s); }

// A picture as small as a sheet cell needs; measuring is done before.
QImage cellSized(const QImage& image) {
  if (image.width() <= kCellWidth) return image;
  return image.scaledToWidth(kCellWidth, Qt::SmoothTransformation);
}

QStringList requireNotes(const JsonReader& reader) {
  const QString key = QStringLiteral("notes");
  if (!reader.has(key)) reader.fail(key, QStringLiteral("missing required key"));
  const QString base = reader.pathOf(key);
  const QJsonArray array = jsonArray(reader.value(key), base);
  QStringList notes;
  for (qsizetype i = 0; i < array.size(); ++i) notes << jsonString(array.at(i), indexPath(base, i));
  return notes;
}

// Comparisons wait for the compositor, whose painting runs on Qt's global
// pool: a comparison waiting there could starve the painting it waits on.
// Stopped with the application object: queued comparisons dropped, the
// running ones' flags raised and waited for.
WorkerPool& pool() {
  static WorkerPool& made =
      Workers::named(QStringLiteral("qor.compare"), 2, QThread::InheritPriority);
  return made;
}

}  // namespace

QJsonObject PairDelta::toJson() const {
  return {{"referenceSeconds", referenceSeconds},
          {"mineSeconds", mineSeconds},
          {"reference", PixelJson::toJson(reference)},
          {"mine", PixelJson::toJson(mine)},
          {"contentIoU", contentIoU},
          {"notes", QJsonArray::fromStringList(notes)}};
}

PairDelta PairDelta::fromJson(const JsonReader& reader) {
  PairDelta pair;
  pair.referenceSeconds = reader.requireDouble(QStringLiteral("referenceSeconds"));
  pair.mineSeconds = reader.requireDouble(QStringLiteral("mineSeconds"));
  pair.reference = PixelJson::tileFromJson(reader.requireObject(QStringLiteral("reference")));
  pair.mine = PixelJson::tileFromJson(reader.requireObject(QStringLiteral("mine")));
  pair.contentIoU = reader.requireDouble(QStringLiteral("contentIoU"));
  pair.notes = requireNotes(reader);
  return pair;
}

QStringList differences(const QorPixels::Tile& reference, const QorPixels::Tile& mine) {
  const QorPixels::Box& r = reference.contentBox;
  const QorPixels::Box& m = mine.contentBox;
  QStringList notes;
  if (std::abs(r.w - m.w) > kBoxGap)
    notes << QStringLiteral("width: reference content spans ") + span(r.x, r.w) +
                 QStringLiteral(" of the frame, yours ") + span(m.x, m.w);
  if (std::abs(r.h - m.h) > kBoxGap || std::abs(r.y - m.y) > kBoxGap)
    notes << QStringLiteral("height: reference content spans y ") + span(r.y, r.h) +
                 QStringLiteral(", yours ") + span(m.y, m.h);

  if (reference.coverage > kInkFloor && mine.coverage / reference.coverage > kWeightRatio)
    notes << QStringLiteral("weight: yours puts ") + ratio(mine.coverage / reference.coverage) +
                 QStringLiteral(" as much ink on the frame ") + kEmDash +
                 QStringLiteral(" thinner strokes or fewer elements");
  else if (mine.coverage > kInkFloor && reference.coverage / mine.coverage > kWeightRatio)
    notes << QStringLiteral("weight: reference has ") + ratio(reference.coverage / mine.coverage) +
                 QStringLiteral(" as much ink ") + kEmDash +
                 QStringLiteral(" heavier strokes, larger or more elements");

  if (!(reference.nodeCount < kFewDots && mine.nodeCount < kFewDots)) {
    const double share = double(mine.nodeCount) / double(std::max<int64_t>(reference.nodeCount, 1));
    const QString counts = QStringLiteral("count: ") + QString::number(mine.nodeCount) +
                           QStringLiteral(" dots vs the reference's ") +
                           QString::number(reference.nodeCount) + u' ' + kEmDash;
    if (share > kTooMany)
      notes << counts + QStringLiteral(" too many");
    else if (share < kTooFew)
      notes << counts + QStringLiteral(" too few");
  }

  if (const std::optional<double> gap = colourGap(reference.background, mine.background);
      gap && *gap > kBackgroundGap)
    notes << QStringLiteral("background: reference ") +
                 QString::fromStdString(reference.background) + QStringLiteral(", yours ") +
                 QString::fromStdString(mine.background);
  if (const std::optional<double> gap = colourGap(reference.ink, mine.ink); gap && *gap > kInkGap)
    notes << QStringLiteral("ink: reference ") + QString::fromStdString(reference.ink) +
                 QStringLiteral(", yours ") + QString::fromStdString(mine.ink);
  return notes;
}

QStringList verdictOf(const QList<PairDelta>& pairs) {
  if (pairs.isEmpty()) return {};
  double sum = 0;
  for (const PairDelta& p : pairs) sum += p.contentIoU;
  QStringList lines{QString::asprintf(
      "content placement overlaps %.0f%% on average (over 70%% reads as the same framing)",
      sum / double(pairs.size()) * 100)};
  // A pair holds each kind at most once, so a count is a number of pairs.
  QMap<QString, qsizetype> counts;  // ordered by kind
  for (const PairDelta& p : pairs)
    for (const QString& note : p.notes) ++counts[kindOf(note)];
  const qsizetype needed = pairs.size() <= 3 ? 2 : pairs.size() / 2;
  QStringList recurring;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() >= needed) recurring << it.key();
  if (!recurring.isEmpty())
    lines << QStringLiteral("recurring: ") + recurring.join(QStringLiteral(", "));
  return lines;
}

Comparison compareWith(const ReferenceReader& reference, const QList<double>& referenceTimes,
                       const TimelineRenderer& render, const QList<double>& timelineTimes,
                       const CancelFlag& cancel) {
  const qsizetype count = std::min(referenceTimes.size(), timelineTimes.size());
  if (count == 0) throw QorError::captureFailed(QStringLiteral("No frames"));

  Comparison out;
  QList<std::pair<double, QImage>> frames;  // reference, then yours, per pair
  for (qsizetype i = 0; i < count; ++i) {
    cancel.throwIfCancelled();
    std::variant<ReferenceFrame, QString> decoded = reference(referenceTimes[i]);
    cancel.throwIfCancelled();
    std::optional<QorPixels::Raster> theirs;
    QString why;
    if (ReferenceFrame* frame = std::get_if<ReferenceFrame>(&decoded)) {
      theirs = rasterOf(frame->image);
      if (!theirs) why = QStringLiteral("the picture is too small to measure");
    } else {
      why = std::get<QString>(decoded);
    }
    if (!theirs) {
      out.leftOut << QStringLiteral("left out: the reference frame at ") +
                         seconds(referenceTimes[i]) + QStringLiteral(" did not decode (") + why +
                         QStringLiteral(") ") + kEmDash + QStringLiteral(" yours at ") +
                         seconds(timelineTimes[i]) + QStringLiteral(" was not compared");
      continue;
    }
    const ReferenceFrame& shown = std::get<ReferenceFrame>(decoded);

    const FrameCapture::Rendered mine = render(timelineTimes[i]);
    const std::optional<QorPixels::Raster> ours = rasterOf(mine.image);
    if (!ours)
      throw QorError::captureFailed(QStringLiteral("The rendered frame is too small to measure"));

    PairDelta pair;
    pair.referenceSeconds = QorPixels::roundTo(shown.seconds, 2);
    pair.mineSeconds = mine.seconds;
    pair.reference = QorPixels::measure(*theirs, shown.seconds);
    pair.mine = QorPixels::measure(*ours, mine.seconds);
    pair.contentIoU = QorPixels::iou(pair.reference.contentBox, pair.mine.contentBox);
    pair.notes = differences(pair.reference, pair.mine);
    out.pairs.append(std::move(pair));
    frames.append({shown.seconds, cellSized(shown.image)});
    frames.append({mine.seconds, cellSized(mine.image)});
  }
  cancel.throwIfCancelled();
  if (out.pairs.isEmpty())
    throw QorError::captureFailed(QStringLiteral("No frames could be decoded"));

  out.sheetJPEGBase64 =
      composeSheet(frames, 2, kCellWidth, {QStringLiteral("reference"), QStringLiteral("yours")});
  out.verdict = verdictOf(out.pairs) + out.leftOut;
  return out;
}

Comparison compareNow(const QString& referencePath, const QList<double>& referenceTimes,
                      const ProjectState& state, const QList<double>& timelineTimes,
                      const CancelFlag& cancel) {
  Q_ASSERT_X(!QCoreApplication::instance() ||
                 QThread::currentThread() != QCoreApplication::instance()->thread(),
             "ReferenceShotStudy::compareNow", "blocking: run it on a worker thread");
  if (referenceTimes.isEmpty() || timelineTimes.isEmpty())
    throw QorError::captureFailed(QStringLiteral("No frames"));
  cancel.throwIfCancelled();
  FrameGrabber::Options options;
  options.maxSide = kMaxFrameSide;
  options.cancel = cancel;
  MediaResult<FrameGrabber> opened = FrameGrabber::open(referencePath, options);
  if (!opened) {
    cancel.throwIfCancelled();
    throw QorError::readFailed(opened.error().message);
  }
  FrameGrabber& grabber = opened.value();
  const ReferenceReader reader = [&](double at) -> std::variant<ReferenceFrame, QString> {
    MediaResult<FrameGrabber::Grab> grab = grabber.frame(at);
    if (!grab) {
      cancel.throwIfCancelled();  // a stopped decode is no undecodable frame
      return grab.error().message;
    }
    return ReferenceFrame{std::move(grab->image), grab->seconds};
  };
  const TimelineRenderer renderer = [&](double at) {
    return FrameCapture::renderedFrameNow(state, at, kRenderSide);
  };
  return compareWith(reader, referenceTimes, renderer, timelineTimes, cancel);
}

QCoro::Task<Comparison> compare(QString referencePath, QList<double> referenceTimes,
                                ProjectState state, QList<double> timelineTimes,
                                CancelFlag cancel) {
  using Outcome = std::variant<Comparison, std::exception_ptr>;
  const CancelFlags::Held held = pool().hold(cancel);
  QFuture<Outcome> comparing = pool().run([=]() -> Outcome {
    try {
      return compareNow(referencePath, referenceTimes, state, timelineTimes, cancel);
    } catch (...) {
      return std::current_exception();
    }
  });
  Outcome outcome = co_await comparing;
  if (const std::exception_ptr* error = std::get_if<std::exception_ptr>(&outcome))
    std::rethrow_exception(*error);
  co_return std::get<Comparison>(std::move(outcome));
}

}  // namespace ReferenceShotStudy
