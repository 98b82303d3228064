#include "Engine/Color/FrameCapture.h"
#include "Engine/Recreation/PixelStudy.h"
#include "Platform/QorError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace {

using ReferenceShotStudy::FrameSource;
using ReferenceShotStudy::Study;

// Answers frame k of its list at the k-th request, shown at k + 0.5 s, and
// records the times asked; an empty picture is a failed request.
class ListedFrames : public FrameSource {
 public:
  explicit ListedFrames(QList<QImage> images) : images_(std::move(images)) {}
  std::optional<Frame> frame(double seconds) override {
    asked.append(seconds);
    const qsizetype k = asked.size() - 1;
    const QImage image = k < images_.size() ? images_[k] : images_.last();
    if (image.isNull()) return std::nullopt;
    return Frame{image, double(k) + 0.5};
  }
  QList<double> asked;

 private:
  QList<QImage> images_;
};

QImage paper(int w = 320, int h = 180) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

void dot(QImage& image, QPointF centre, double radius) {
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(centre, radius, radius);
}

QImage noise(int w = 320, int h = 180) {
  QImage image(w, h, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, 0xff000000u | (random.generate() & 0xffffff));
  return image;
}

QString captureError(const std::function<void()>& run) {
  try {
    run();
  } catch (const QorError& e) {
    return e.errorDescription();
  }
  return {};
}

TEST(PixelStudy, StepsEvenlyThroughTheShotWithinThreeToSixteenFrames) {
  const QList<double> eight = ReferenceShotStudy::requestTimes(2, 4, 8);
  ASSERT_EQ(eight.size(), 8);
  EXPECT_DOUBLE_EQ(eight.first(), 2.0375);
  EXPECT_DOUBLE_EQ(eight[1], 2.2875);
  EXPECT_DOUBLE_EQ(eight.last(), 3.7875);
  EXPECT_EQ(ReferenceShotStudy::requestTimes(0, 1, 1).size(), 3);
  EXPECT_EQ(ReferenceShotStudy::requestTimes(0, 1, 40).size(), 16);

  ListedFrames source({paper()});
  const Study study = ReferenceShotStudy::study(source, 2, 4, 8);
  EXPECT_EQ(source.asked, eight);
  EXPECT_EQ(study.tiles.size(), 8);
  EXPECT_EQ(study.frameWidth, 320);
  EXPECT_EQ(study.frameHeight, 180);
  EXPECT_EQ(study.tiles[3].seconds, 3.5);
}

TEST(PixelStudy, RefusesBadBoundsBeforeAskingForFrames) {
  for (const auto& [from, to] : {std::pair{4.0, 4.0}, {5.0, 4.0}, {0.0, std::nan("")}}) {
    ListedFrames source({paper()});
    EXPECT_EQ(captureError([&] { ReferenceShotStudy::study(source, from, to, 8); }),
              "Capture failed: toSeconds must be after fromSeconds");
    EXPECT_TRUE(source.asked.isEmpty());
  }
}

TEST(PixelStudy, FailedFramesAreLeftOutAndNoneIsAFailure) {
  ListedFrames none({QImage()});
  EXPECT_EQ(captureError([&] { ReferenceShotStudy::study(none, 0, 1, 4); }),
            "Capture failed: No frames could be decoded");
  // Pictures too small to measure count as failed, and nothing hangs.
  ListedFrames tiny({paper(7, 7)});
  EXPECT_EQ(captureError([&] { ReferenceShotStudy::study(tiny, 0, 1, 4); }),
            "Capture failed: No frames could be decoded");

  ListedFrames someFail({paper(), QImage(), paper(), QImage()});
  const Study study = ReferenceShotStudy::study(someFail, 0, 1, 4);
  ASSERT_EQ(study.tiles.size(), 2);
  EXPECT_EQ(study.tiles[1].seconds, 2.5);  // the third request
}

TEST(PixelStudy, IdenticalFramesChangeNothing) {
  QImage frame = paper();
  dot(frame, {100, 90}, 12);
  ListedFrames source({frame});
  const Study study = ReferenceShotStudy::study(source, 0, 2, 4);
  ASSERT_EQ(study.tiles.size(), 4);
  EXPECT_FALSE(study.tiles[0].changedBox);
  EXPECT_FALSE(study.tiles[0].newNodes);
  for (qsizetype k = 1; k < 4; ++k) {
    EXPECT_FALSE(study.tiles[k].changedBox);
    EXPECT_EQ(study.tiles[k].newNodes, 0);
  }
  EXPECT_TRUE(study.pixelsReliable);
  EXPECT_FALSE(study.trace);  // one dot: not line art, under 3 nodes
}

TEST(PixelStudy, ABuildingLineArtShotIsTracedWithArrivals) {
  const QPointF a(80, 90), b(200, 90), c(240, 130);
  QImage second = paper();
  dot(second, a, 20);
  dot(second, b, 16);
  QImage third = second;
  dot(third, c, 10);
  {
    QPainter p(&third);
    p.fillRect(QRect(80, 89, 120, 2), Qt::black);
  }
  ListedFrames source({paper(), second, third});
  const Study study = ReferenceShotStudy::study(source, 0, 3, 3);
  ASSERT_EQ(study.tiles.size(), 3);
  EXPECT_EQ(study.tiles[1].newNodes, 2);
  EXPECT_EQ(study.tiles[2].newNodes, 1);
  EXPECT_TRUE(study.tiles[2].changedBox);
  ASSERT_TRUE(study.trace);
  ASSERT_EQ(study.trace->nodes.size(), 3u);
  EXPECT_EQ(study.trace->nodes[0].appearsAtTile, 1);
  EXPECT_EQ(study.trace->nodes[1].appearsAtTile, 1);
  EXPECT_EQ(study.trace->nodes[2].appearsAtTile, 2);
  EXPECT_EQ(study.trace->walkedEdges, 1);
  EXPECT_EQ(study.trace->edges.size(), 2u);

  const QStringList& lines = study.summary;
  ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0],
            "paper #FFFFFF, ink #000000; frame 320x180 measured (positions below are fractions of "
            "the frame, y down)");
  EXPECT_EQ(lines[1], QString::fromUtf8("by the last tile the picture spans x 19%–78%, y 39%–78%, "
                                        "4% of the frame inked"));
  EXPECT_EQ(lines[2], "growth: t0=0.5s: 0 dots; t1=1.5s: 2 dots (+2); t2=2.5s: 3 dots (+1)");
  EXPECT_EQ(lines[3],
            "line art: 3 dots (3 large enough to be structural nodes), 1 strokes, median stroke "
            "1.10% of frame height; 1 node-to-node lines traced from the ink, 1 more inferred "
            "(edges marked inferred: an unconnected dot hung off its nearest larger neighbour)");
  EXPECT_EQ(lines[4],
            "where the dots are (8 columns x 4 rows, top row first): 0 0 0 0 0 0 0 0 | 0 1 0 0 1 0 "
            "0 0 | 0 0 0 0 0 1 0 0 | 0 0 0 0 0 0 0 0");
  EXPECT_EQ(lines[5],
            "the shot BUILDS from almost nothing: draw it on over time in the order the tiles "
            "show, not all at once");
  EXPECT_EQ(lines[6],
            QString::fromUtf8("arrivals: time each node by its appearsAtTile — t1 (1.5s): "
                              "2, t2 (2.5s): 1 (a node's line draws in just before the "
                              "node lands; edges marked inferred are the faint canopy "
                              "lines — draw them thinner)"));
}

// A camera pulling back from the seed: while it does, a node has arrived
// once a tile shows more dots than its index; after it settles, by place.
TEST(PixelStudy, ArrivalsDuringAPullBackCountDots) {
  QImage close = paper();
  dot(close, {160, 90}, 40);
  QImage halfway = paper();
  dot(halfway, {160, 90}, 20);
  dot(halfway, {100, 30}, 6);  // not yet where it settles
  QImage settled = paper();
  dot(settled, {160, 90}, 10);
  dot(settled, {60, 90}, 6);
  dot(settled, {260, 90}, 6);
  ListedFrames source({close, close, halfway, settled, settled});
  const Study study = ReferenceShotStudy::study(source, 0, 5, 5);
  const auto pull = ReferenceShotStudy::pullBack(study.tiles);
  ASSERT_TRUE(pull);
  EXPECT_EQ(pull->peak, 0);
  EXPECT_EQ(pull->holdsUntil, 1);
  EXPECT_EQ(pull->settled, 3);
  ASSERT_TRUE(study.trace);
  ASSERT_EQ(study.trace->nodes.size(), 3u);
  EXPECT_EQ(study.trace->nodes[0].appearsAtTile, 0);  // the seed, in place from the start
  EXPECT_EQ(study.trace->nodes[1].appearsAtTile, 2);  // the second dot shown in tile 2
  EXPECT_EQ(study.trace->nodes[2].appearsAtTile, 3);  // in place once settled
  EXPECT_TRUE(std::any_of(study.summary.begin(), study.summary.end(),
                          [](const QString& line) { return line.startsWith("camera: "); }));
}

TEST(PixelStudy, MostlyPhotographicFramesAreUnreliable) {
  struct Case {
    int photographs;
    bool reliable;
  } cases[] = {{4, true}, {5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.photographs);
    QList<QImage> frames;
    for (int k = 0; k < 8; ++k) {
      QImage drawn = paper();
      dot(drawn, {60.0 + 25 * k, 90}, 8);
      dot(drawn, {60.0 + 25 * k, 40}, 6);
      dot(drawn, {60.0 + 25 * k, 140}, 6);
      frames << (k < c.photographs ? noise() : drawn);
    }
    ListedFrames source(frames);
    const Study study = ReferenceShotStudy::study(source, 0, 8, 8);
    EXPECT_EQ(study.pixelsReliable, c.reliable);
    if (c.reliable) {
      EXPECT_TRUE(study.trace);
      EXPECT_GT(study.summary.size(), 2);
    } else {
      EXPECT_FALSE(study.trace);
      ASSERT_EQ(study.summary.size(), 2);
      EXPECT_TRUE(study.summary[0].startsWith("paper "));
      EXPECT_TRUE(
          study.summary[1].startsWith("pixel study unreliable: the frame has a "
                                      "photograph's palette (dozens of colours)"));
    }
  }
}

QorPixels::Tile tileWith(double seconds, double largestDotR) {
  QorPixels::Tile tile;
  tile.seconds = seconds;
  tile.largestDotR = largestDotR;
  tile.background = "#FFFFFF";
  tile.ink = "#000000";
  tile.density = std::vector<int64_t>(32, 0);
  return tile;
}

TEST(PixelStudy, AShrinkingBiggestDotIsACameraPullBack) {
  QList<QorPixels::Tile> tiles;
  const double radii[] = {0.05, 0.048, 0.045, 0.03, 0.015};
  for (int k = 0; k < 5; ++k) tiles << tileWith(k * 0.5, radii[k]);
  const auto pull = ReferenceShotStudy::pullBack(tiles);
  ASSERT_TRUE(pull);
  EXPECT_EQ(pull->peak, 0);
  EXPECT_EQ(pull->holdsUntil, 2);
  EXPECT_EQ(pull->settled, 4);
  const QStringList lines = ReferenceShotStudy::summarize(tiles, {}, 320, 180);
  EXPECT_TRUE(lines.contains(QString::fromUtf8(
      "camera: the biggest dot holds at 5.0% of frame height until 1.0s, then shrinks to 1.5% by "
      "2.0s — the camera pulls back; animate a stage scale from 3.33 to 1 over that span "
      "(transform-origin on the seed) rather than shrinking the dot")))
      << lines.join('\n').toStdString();

  QList<QorPixels::Tile> steady;
  for (const double r : {0.02, 0.025, 0.02}) steady << tileWith(0, r);
  EXPECT_FALSE(ReferenceShotStudy::pullBack(steady));
  EXPECT_FALSE(ReferenceShotStudy::pullBack({tileWith(0, 0.05), tileWith(1, 0)}));
  EXPECT_FALSE(ReferenceShotStudy::pullBack({}));
  EXPECT_TRUE(ReferenceShotStudy::summarize({}, {}, 320, 180).isEmpty());
}

QImage decodedSheet(const QString& base64) {
  return QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "JPG");
}

QImage filled(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Bounds of the bright pixels of `image` inside `area`.
QRect brightBounds(const QImage& image, const QRect& area) {
  QRect bounds;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) > 140) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

TEST(PixelStudy, ContactSheetsLayOutCellsWithLabelBands) {
  const QImage two = decodedSheet(ReferenceShotStudy::composeSheet(
      {{0, filled(480, 270, Qt::red)}, {1, filled(480, 270, Qt::blue)}}, 2, 480, {}));
  EXPECT_EQ(two.size(), QSize(960, 288));
  EXPECT_GT(qRed(two.pixel(240, 135)), 200);
  EXPECT_GT(qBlue(two.pixel(720, 135)), 200);

  QList<std::pair<double, QImage>> five;
  for (int k = 0; k < 5; ++k) five.append({k * 1.0, filled(640, 360, Qt::darkGreen)});
  const QImage grid = decodedSheet(ReferenceShotStudy::composeSheet(five, 4, 480, {}));
  EXPECT_EQ(grid.size(), QSize(1920, 2 * 288));
  EXPECT_LT(qGreen(grid.pixel(480 + 240, 288 + 135)), 30);  // no sixth cell

  EXPECT_EQ(ReferenceShotStudy::sheetLabel(3, 75.3, 3, {}), "t3  1:15.3");
  EXPECT_EQ(ReferenceShotStudy::sheetLabel(0, 2.04, 0, {}), "t0  0:02.0");
  EXPECT_EQ(ReferenceShotStudy::sheetLabel(1, 2.04, 1, {"reference", "yours"}), "yours  0:02.0");
  EXPECT_EQ(ReferenceShotStudy::sheetLabel(2, 2.04, 2, {"reference", "yours"}), "t2  0:02.0");
}

TEST(PixelStudy, SheetLabelsAreTheFrameCaptureLabelsAtTheirPlace) {
  const QImage sheet = decodedSheet(
      ReferenceShotStudy::composeSheet({{75.3, filled(480, 270, Qt::black)}}, 1, 480, {}));
  QImage expected(480, 288, QImage::Format_RGB32);
  expected.fill(Qt::black);
  {
    QPainter p(&expected);
    FrameCapture::drawCellLabel(p, QRect(0, 0, 480, 288), "t0  1:15.3", {12, 5, 2});
  }
  const QRect band(0, 270, 480, 18);
  const QRect want = brightBounds(expected, band);
  const QRect got = brightBounds(sheet, band);
  ASSERT_FALSE(want.isEmpty());
  EXPECT_LE(std::abs(got.left() - want.left()), 1);
  EXPECT_LE(std::abs(got.right() - want.right()), 1);
  EXPECT_LE(std::abs(got.top() - want.top()), 1);
  EXPECT_LE(std::abs(got.bottom() - want.bottom()), 1);
  EXPECT_GE(want.left(), 5);
  EXPECT_LE(want.bottom(), 285);
}

TEST(PixelStudy, SheetFailures) {
  EXPECT_EQ(captureError([] { ReferenceShotStudy::composeSheet({}, 4, 480, {}); }),
            "Capture failed: No frames");
  EXPECT_EQ(captureError([] {
              ReferenceShotStudy::composeSheet({{0, filled(480, 270, Qt::red)}}, 1, 0, {});
            }),
            "Capture failed: Sheet bitmap allocation failed");
}

TEST(PixelStudy, RastersArePremultiplied) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(QColor(255, 0, 0, 128));
  image.setPixelColor(1, 1, QColor(255, 255, 255, 0));
  const auto raster = ReferenceShotStudy::rasterOf(image);
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->pixel(1, 1), (QorPixels::RGB{0, 0, 0}));
  EXPECT_NEAR(double(raster->pixel(3, 3).r), 128, 1);
  EXPECT_FALSE(ReferenceShotStudy::rasterOf(QImage(7, 8, QImage::Format_RGB32)));
}

// A study of a file, run on a worker as its callers do: the study or the
// error's text.
std::pair<std::optional<Study>, QString> studyOnWorker(const QString& path, double from, double to,
                                                       int count) {
  return QtConcurrent::run([=]() -> std::pair<std::optional<Study>, QString> {
           try {
             return {ReferenceShotStudy::study(path, from, to, count), {}};
           } catch (const QorError& e) {
             return {std::nullopt, e.errorDescription()};
           }
         })
      .result();
}

TEST(PixelStudy, StudiesAFileThroughOneGrabberAtExactTimes) {
  // 2 s of 1080p at 25 fps: white paper, a black square in the middle.
  const QString file = TestSupport::sandboxRoot() + QStringLiteral("/square.mp4");
  ASSERT_TRUE(
      TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=white:s=1920x1080:r=25:d=2", "-vf",
                              "drawbox=x=920:y=500:w=80:h=80:color=black:t=fill", "-c:v", "libx264",
                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", file}));
  ASSERT_GT(QFileInfo(file).size(), 0);
  const auto [study, error] = studyOnWorker(file, 0, 2, 4);
  ASSERT_TRUE(study) << error.toStdString();
  EXPECT_EQ(study->frameWidth, 1280);
  EXPECT_EQ(study->frameHeight, 720);
  ASSERT_EQ(study->tiles.size(), 4);
  // Asked at 0.075, 0.575, 1.075 and 1.575 s: each tile has the time of the
  // picture on screen then, 0.04 s apart.
  const double shown[] = {0.04, 0.56, 1.04, 1.56};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(study->tiles[k].seconds, shown[k], 0.011) << k;
  for (const QorPixels::Tile& tile : study->tiles) EXPECT_EQ(tile.nodeCount, 1);
  EXPECT_TRUE(study->pixelsReliable);
  EXPECT_FALSE(study->sheetJPEGBase64.isEmpty());

  EXPECT_EQ(
      studyOnWorker(TestSupport::sandboxRoot() + QStringLiteral("/missing.mp4"), 0, 2, 4).second,
      "Capture failed: No frames could be decoded");
  EXPECT_EQ(studyOnWorker(file, 2, 1, 4).second,
            "Capture failed: toSeconds must be after fromSeconds");
}

// A title of 44 px bold capitals over three linked dots, 480 × 270: the
// letters are lettering, never dots of the line art.
TEST(PixelStudy, LetteringIsLeftOutOfTheTrace) {
  QImage frame = paper(480, 270);
  const QRect title(40, 20, 400, 60);
  {
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(44);
    font.setBold(true);
    p.setFont(font);
    p.drawText(title, Qt::AlignCenter, QStringLiteral("BOLD NEWS"));
    p.fillRect(QRect(100, 199, 240, 2), Qt::black);
  }
  for (const QPointF& at : {QPointF(100, 200), QPointF(340, 200), QPointF(220, 240)})
    dot(frame, at, 14);
  const QString still = TestSupport::sandboxRoot() + QStringLiteral("/title.png");
  const QString file = TestSupport::sandboxRoot() + QStringLiteral("/title.mp4");
  ASSERT_TRUE(frame.save(still));
  ASSERT_TRUE(
      TestSupport::runFfmpeg({"-y", "-loop", "1", "-i", still, "-t", "1", "-r", "10", "-c:v",
                              "libx264", "-crf", "10", "-pix_fmt", "yuv420p", file}));

  const QList<QorPixels::Box> read = ReferenceShotStudy::readLettering(frame);
  ASSERT_FALSE(read.isEmpty());
  for (const QorPixels::Box& b : read) {
    EXPECT_GE(b.x + b.w, double(title.left()) / 480);
    EXPECT_LE(b.x, double(title.right()) / 480);
    EXPECT_GE(b.y + b.h, double(title.top()) / 270);
    EXPECT_LE(b.y, double(title.bottom()) / 270);
  }

  const auto [study, error] = studyOnWorker(file, 0, 1, 3);
  ASSERT_TRUE(study) << error.toStdString();
  EXPECT_TRUE(study->pixelsReliable);
  ASSERT_TRUE(study->trace) << study->summary.join("\n").toStdString();
  EXPECT_TRUE(study->trace->isLineArt);
  for (const QorPixels::Node& n : study->trace->nodes)
    EXPECT_GT(n.y, double(title.bottom() + 4) / 270) << n.x << "," << n.y;
  EXPECT_EQ(study->trace->nodes.size(), 3u);

  // Without a lettering reader the same frame's letters are traced.
  ListedFrames source({frame});
  const Study unread = ReferenceShotStudy::study(source, 0, 1, 3);
  ASSERT_TRUE(unread.trace);
  EXPECT_GT(unread.trace->nodes.size(), 3u);
}

}  // namespace
