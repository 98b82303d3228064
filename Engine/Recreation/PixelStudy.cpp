#include "Engine/Recreation/PixelStudy.h"

#include "Engine/Color/FrameCapture.h"
#include "Platform/Media/FrameGrabber.h"
#include "Platform/Ocr/TextRecognizer.h"
#include "Platform/QorError.h"
#include "QorPixels/Mask.h"
#include "QorPixels/Tiles.h"
#include "QorPixels/Tracing.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <map>

namespace ReferenceShotStudy {

namespace {

const char* const kUnreliable =
    "pixel study unreliable: the frame has a photograph's palette (dozens of colours), not a "
    "graphic's \u2014 this shot is footage or a photograph. Dot counts and the trace mean nothing "
    "here; rebuild only what the vision reader lists as type/shapes, and treat the picture as a "
    "lift (or the user's own footage).";

constexpr int kSheetColumns = 4;
constexpr int kSheetCellWidth = 480;
constexpr int kLabelBand = 18;

struct Point {
  double x = 0;
  double y = 0;
};

// The mean centre of the two dots with the largest smaller box side (the
// earlier of equals first); nothing without dots.
std::optional<Point> anchorOf(const std::vector<QorPixels::Blob>& dots) {
  if (dots.empty()) return std::nullopt;
  std::vector<size_t> order(dots.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto side = [&](size_t i) { return std::min(dots[i].boxW(), dots[i].boxH()); };
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return side(a) > side(b); });
  const size_t used = std::min<size_t>(2, order.size());
  Point anchor;
  for (size_t k = 0; k < used; ++k) {
    anchor.x += dots[order[k]].cx;
    anchor.y += dots[order[k]].cy;
  }
  anchor.x /= double(used);
  anchor.y /= double(used);
  return anchor;
}

// Fills each trace node's appearsAtTile from the dots of every frame,
// shifted so their anchors meet the last frame's (frames before a pull-back
// settled stay as they are and count dots instead).
void fillArrivals(QorPixels::Trace& trace, const QList<QorPixels::Tile>& tiles,
                  const std::vector<std::vector<QorPixels::Blob>>& dots, int width, int height) {
  const std::optional<Point> last = anchorOf(dots.back());
  const std::optional<PullBack> pull = pullBack(tiles);
  const qsizetype settled = pull ? pull->settled : 0;
  std::vector<std::vector<Point>> points(dots.size());
  for (size_t i = 0; i < dots.size(); ++i) {
    const std::optional<Point> own = anchorOf(dots[i]);
    const bool shift = qsizetype(i) >= settled && last && own;
    const double dx = shift ? last->x - own->x : 0;
    const double dy = shift ? last->y - own->y : 0;
    for (const QorPixels::Blob& b : dots[i]) points[i].push_back({b.cx + dx, b.cy + dy});
  }
  for (size_t j = 0; j < trace.nodes.size(); ++j) {
    QorPixels::Node& node = trace.nodes[j];
    const double x = node.x * width;
    const double y = node.y * height;
    const double reach = std::max(0.012 * width, 3 * node.r * height);
    std::optional<int64_t> found;
    for (size_t i = 0; i < points.size() && !found; ++i)
      for (const Point& p : points[i])
        if (std::hypot(p.x - x, p.y - y) <= reach) {
          found = int64_t(i);
          break;
        }
    for (qsizetype t = 0; t < settled && t < tiles.size(); ++t)
      if (int64_t(j) < tiles[t].nodeCount) {
        if (!found || t < *found) found = t;
        break;
      }
    node.appearsAtTile = found;
  }
}

// The frames of one open file.
class GrabbedFrames : public FrameSource {
 public:
  explicit GrabbedFrames(FrameGrabber* grabber) : grabber_(grabber) {}
  std::optional<Frame> frame(double seconds) override {
    if (!grabber_) return std::nullopt;
    MediaResult<FrameGrabber::Grab> grab = grabber_->frame(seconds);
    if (!grab) return std::nullopt;
    return Frame{std::move(grab->image), grab->seconds};
  }

 private:
  FrameGrabber* grabber_;
};

QString percent(double share) { return QString::asprintf("%.0f%%", share * 100); }

// Clears `boxes` (frame fractions), each grown by a quarter of its height
// and at least 2 pixels, from `mask`.
void clearBoxes(QorPixels::Mask& mask, const QList<QorPixels::Box>& boxes) {
  const int W = mask.width(), H = mask.height();
  for (const QorPixels::Box& b : boxes) {
    if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.w) || !std::isfinite(b.h) ||
        !(b.w > 0) || !(b.h > 0))
      continue;
    const double pad = std::max(2.0, 0.25 * b.h * H);
    const int left = std::clamp(int(std::floor(b.x * W - pad)), 0, W);
    const int right = std::clamp(int(std::ceil((b.x + b.w) * W + pad)), 0, W);
    const int top = std::clamp(int(std::floor(b.y * H - pad)), 0, H);
    const int bottom = std::clamp(int(std::ceil((b.y + b.h) * H + pad)), 0, H);
    for (int y = top; y < bottom; ++y)
      std::fill_n(mask.bits.begin() + std::ptrdiff_t(size_t(y) * size_t(W) + size_t(left)),
                  right - left, uint8_t(0));
  }
}

QImage withinMaxSide(const QImage& image) {
  if (image.width() <= kMaxFrameSide && image.height() <= kMaxFrameSide) return image;
  return image.scaled(kMaxFrameSide, kMaxFrameSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QList<double> requestTimes(double fromSeconds, double toSeconds, int count) {
  const int n = std::clamp(count, 3, 16);
  QList<double> times;
  for (int i = 0; i < n; ++i)
    times.append(fromSeconds + (i + 0.15) * (toSeconds - fromSeconds) / n);
  return times;
}

Study study(const QString& path, double fromSeconds, double toSeconds, int count) {
  Q_ASSERT_X(!QCoreApplication::instance() ||
                 QThread::currentThread() != QCoreApplication::instance()->thread(),
             "ReferenceShotStudy::study", "blocking: run it on a worker thread");
  if (!(toSeconds > fromSeconds))
    throw QorError::captureFailed(QStringLiteral("toSeconds must be after fromSeconds"));
  FrameGrabber::Options options;
  options.maxSide = kMaxFrameSide;
  MediaResult<FrameGrabber> opened = FrameGrabber::open(path, options);
  GrabbedFrames source(opened ? &opened.value() : nullptr);
  return study(source, fromSeconds, toSeconds, count, &readLettering);
}

QList<QorPixels::Box> readLettering(const QImage& image) {
  TextRecognizer::Options options;
  options.upscale = TextRecognizer::frameUpscale();
  options.invertedPass = true;
  QList<QorPixels::Box> boxes;
  for (const TextRecognizer::Line& line : TextRecognizer::recognizeNow(image, options)) {
    if (line.confidence < kLeastLetteringConfidence) continue;
    const auto letters = std::count_if(line.text.begin(), line.text.end(),
                                       [](QChar c) { return c.isLetterOrNumber(); });
    if (letters < 2) continue;
    // The recogniser's boxes have their origin at the bottom left.
    const QRectF& r = line.box;
    boxes.append({r.x(), 1.0 - r.y() - r.height(), r.width(), r.height()});
  }
  return boxes;
}

std::optional<QorPixels::Raster> rasterOf(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  return QorPixels::Raster::make(rgba.width(), rgba.height(), rgba.constBits(),
                                 size_t(rgba.bytesPerLine()));
}

Study study(FrameSource& source, double fromSeconds, double toSeconds, int count,
            const Lettering& lettering) {
  if (!(toSeconds > fromSeconds))
    throw QorError::captureFailed(QStringLiteral("toSeconds must be after fromSeconds"));

  Study out;
  QList<std::pair<double, QImage>> frames;
  std::vector<QorPixels::Mask> masks;
  std::vector<std::vector<QorPixels::Blob>> dots;
  std::optional<QorPixels::Raster> lastRaster;
  QorPixels::BlobSplit lastSplit;
  int photographic = 0;
  for (const double t : requestTimes(fromSeconds, toSeconds, count)) {
    std::optional<FrameSource::Frame> frame = source.frame(t);
    if (!frame) continue;
    const QImage image = withinMaxSide(frame->image);
    std::optional<QorPixels::Raster> raster = rasterOf(image);
    if (!raster) continue;
    QorPixels::Mask mask = raster->foregroundMask(0.33);
    QorPixels::BlobSplit split = mask.blobs();
    QorPixels::Tile tile = QorPixels::measure(*raster, mask, split, frame->seconds);
    if (!masks.empty()) {
      tile.changedBox = mask.changedBox(masks.back());
      tile.newNodes = tile.nodeCount - out.tiles.back().nodeCount;
    }
    if (raster->isPhotographic()) ++photographic;
    if (frames.isEmpty()) {
      out.frameWidth = image.width();
      out.frameHeight = image.height();
    }
    frames.append({frame->seconds, image});
    out.tiles.append(tile);
    masks.push_back(std::move(mask));
    dots.push_back(split.nodes);
    lastRaster = std::move(raster);
    lastSplit = std::move(split);
  }
  if (frames.isEmpty()) throw QorError::captureFailed(QStringLiteral("No frames could be decoded"));

  QorPixels::Mask lines = lastRaster->foregroundMask(0.14);
  const QList<QorPixels::Box> letters =
      lettering ? lettering(frames.last().second) : QList<QorPixels::Box>{};
  QorPixels::Trace trace;
  if (letters.isEmpty()) {
    trace = QorPixels::trace(lastSplit, masks.back(), lines);
  } else {
    QorPixels::Mask art = masks.back();
    clearBoxes(art, letters);
    clearBoxes(lines, letters);
    trace = QorPixels::trace(art.blobs(), art, lines);
  }
  fillArrivals(trace, out.tiles, dots, masks.back().width(), masks.back().height());

  out.sheetJPEGBase64 =
      composeSheet(frames, std::min<int>(int(frames.size()), kSheetColumns), kSheetCellWidth, {});
  out.summary = summarize(out.tiles, trace, out.frameWidth, out.frameHeight);
  if (2 * photographic > frames.size()) {
    out.pixelsReliable = false;
    out.summary = QStringList{out.summary.first(), QString::fromUtf8(kUnreliable)};
  } else if (trace.isLineArt || trace.totalNodes >= 3) {
    out.trace = std::move(trace);
  }
  return out;
}

std::optional<PullBack> pullBack(const QList<QorPixels::Tile>& tiles) {
  if (tiles.isEmpty()) return std::nullopt;
  const double last = tiles.last().largestDotR;
  if (!(last > 0)) return std::nullopt;
  int peak = 0;
  for (int i = 1; i < int(tiles.size()); ++i)
    if (tiles[i].largestDotR > tiles[peak].largestDotR) peak = i;
  const double top = tiles[peak].largestDotR;
  if (!(top > 1.3 * last)) return std::nullopt;
  int holds = peak;
  for (int i = int(tiles.size()) - 1; i >= 0; --i)
    if (tiles[i].largestDotR >= 0.85 * top) {
      holds = i;
      break;
    }
  int settled = int(tiles.size()) - 1;
  for (int i = holds + 1; i < int(tiles.size()); ++i)
    if (tiles[i].largestDotR <= 1.15 * last) {
      settled = i;
      break;
    }
  return PullBack{peak, holds, settled};
}

QStringList summarize(const QList<QorPixels::Tile>& tiles, const QorPixels::Trace& trace, int width,
                      int height) {
  QStringList lines;
  if (tiles.isEmpty()) return lines;
  const QorPixels::Tile& first = tiles.first();
  const QorPixels::Tile& last = tiles.last();
  lines << QStringLiteral(
               "paper %1, ink %2; frame %3x%4 measured (positions below are fractions "
               "of the frame, y down)")
               .arg(QString::fromStdString(last.background), QString::fromStdString(last.ink),
                    QString::number(width), QString::number(height));
  const QorPixels::Box& box = last.contentBox;
  lines << QStringLiteral(
               "by the last tile the picture spans x %1\u2013%2, y %3\u2013%4, %5 of the "
               "frame inked")
               .arg(percent(box.x), percent(box.x + box.w), percent(box.y), percent(box.y + box.h),
                    percent(last.coverage));
  QStringList growth;
  for (qsizetype k = 0; k < tiles.size(); ++k) {
    QString entry = QStringLiteral("t%1=%2: %3 dots")
                        .arg(k)
                        .arg(QString::asprintf("%.1fs", tiles[k].seconds))
                        .arg(tiles[k].nodeCount);
    if (tiles[k].newNodes && *tiles[k].newNodes > 0)
      entry += QStringLiteral(" (+%1)").arg(*tiles[k].newNodes);
    growth << entry;
  }
  lines << QStringLiteral("growth: ") + growth.join(QStringLiteral("; "));
  if (trace.isLineArt) {
    const auto structural = std::count_if(trace.nodes.begin(), trace.nodes.end(),
                                          [](const QorPixels::Node& n) { return n.r >= 0.006; });
    lines << QStringLiteral(
                 "line art: %1 dots (%2 large enough to be structural nodes), %3 "
                 "strokes, median stroke %4 of frame height; %5 node-to-node lines "
                 "traced from the ink, %6 more inferred (edges marked inferred: an "
                 "unconnected dot hung off its nearest larger neighbour)")
                 .arg(QString::number(trace.totalNodes), QString::number(qint64(structural)),
                      QString::number(trace.totalStrokes),
                      QString::asprintf("%.2f%%", trace.strokeWidth * 100),
                      QString::number(trace.walkedEdges),
                      QString::number(qint64(trace.edges.size()) - trace.walkedEdges));
    QStringList rows;
    for (size_t r = 0; r < 4; ++r) {
      QStringList counts;
      for (size_t c = 8 * r; c < 8 * r + 8 && c < last.density.size(); ++c)
        counts << QString::number(last.density[c]);
      rows << counts.join(u' ');
    }
    lines << QStringLiteral("where the dots are (8 columns x 4 rows, top row first): ") +
                 rows.join(QStringLiteral(" | "));
  }
  if (const std::optional<PullBack> pull = pullBack(tiles)) {
    const QorPixels::Tile& peak = tiles[pull->peak];
    lines << QString::asprintf(
        "camera: the biggest dot holds at %.1f%% of frame height until %.1fs, then shrinks to "
        "%.1f%% by %.1fs \u2014 the camera pulls back; animate a stage scale from %.2f to 1 over "
        "that span (transform-origin on the seed) rather than shrinking the dot",
        peak.largestDotR * 100, tiles[pull->holdsUntil].seconds, last.largestDotR * 100,
        tiles[pull->settled].seconds, peak.largestDotR / last.largestDotR);
  }
  if (first.coverage < 0.01 && last.coverage > 0.02)
    lines << QStringLiteral(
        "the shot BUILDS from almost nothing: draw it on over time in the order the tiles show, "
        "not all at once");
  if (trace.isLineArt && !trace.nodes.empty()) {
    const qsizetype lastIndex = tiles.size() - 1;
    std::map<qsizetype, int> arrivals;
    for (const QorPixels::Node& n : trace.nodes) {
      qsizetype k = n.appearsAtTile ? qsizetype(*n.appearsAtTile) : lastIndex;
      if (k < 0 || k > lastIndex) k = lastIndex;
      ++arrivals[k];
    }
    QStringList entries;
    for (const auto& [k, n] : arrivals)
      entries << QStringLiteral("t%1 (%2): %3")
                     .arg(k)
                     .arg(QString::asprintf("%.1fs", tiles[k].seconds))
                     .arg(n);
    lines << QStringLiteral("arrivals: time each node by its appearsAtTile \u2014 ") +
                 entries.join(QStringLiteral(", ")) +
                 QStringLiteral(
                     " (a node's line draws in just before the node lands; edges "
                     "marked inferred are the faint canopy lines \u2014 draw them "
                     "thinner)");
  }
  return lines;
}

QString sheetLabel(qsizetype k, double seconds, int column, const QStringList& labels) {
  const QString time = FrameCapture::timeLabel(seconds);
  if (column < labels.size()) return labels[column] + QStringLiteral("  ") + time;
  return QStringLiteral("t%1  ").arg(k) + time;
}

QString composeSheet(const QList<std::pair<double, QImage>>& frames, int columns, int tileWidth,
                     const QStringList& labels) {
  if (frames.isEmpty()) throw QorError::captureFailed(QStringLiteral("No frames"));
  const int c = std::max(columns, 1);
  const int rows = int((frames.size() + c - 1) / c);
  const QImage& first = frames.first().second;
  const int h = int(std::lround(double(first.height()) / std::max(1, first.width()) * tileWidth));
  const int cellHeight = h + kLabelBand;
  QImage sheet;
  if (tileWidth > 0 && h >= 0 && int64_t(c) * tileWidth * int64_t(rows) * cellHeight < (1 << 28))
    sheet = QImage(c * tileWidth, rows * cellHeight, QImage::Format_RGBA8888_Premultiplied);
  if (sheet.isNull())
    throw QorError::captureFailed(QStringLiteral("Sheet bitmap allocation failed"));
  sheet.fill(Qt::black);
  {
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (qsizetype k = 0; k < frames.size(); ++k) {
      const int column = int(k % c);
      const int row = int(k / c);
      const QRect cell(column * tileWidth, row * cellHeight, tileWidth, cellHeight);
      painter.drawImage(QRect(cell.left(), cell.top(), tileWidth, h), frames[k].second);
      FrameCapture::drawCellLabel(painter, cell, sheetLabel(k, frames[k].first, column, labels),
                                  {12, 5, 2});
    }
  }
  const QByteArray jpeg = FrameCapture::jpegData(sheet, 0.8);
  if (jpeg.isEmpty()) throw QorError::captureFailed(QStringLiteral("JPEG encoding failed"));
  return QString::fromLatin1(jpeg.toBase64());
}

}  // namespace ReferenceShotStudy
