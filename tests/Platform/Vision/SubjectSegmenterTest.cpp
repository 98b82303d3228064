// Subject mattes and detection on the device: the work copy's size, mask
// bounds, people cut out of real photographs one by one or all together,
// the salient foreground, and the same answers from several threads.

#include "Platform/Media/FrameGrabber.h"
#include "Platform/Vision/SubjectSegmenter.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <functional>
#include <optional>

namespace segmenter_test {
namespace {

using Mode = SubjectSegmenter::Mode;

// The astronaut portrait (tests/fixtures/faces/README.md), 512 × 512.
QImage portrait() {
  QImage image(QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/astronaut.jpg"));
  EXPECT_FALSE(image.isNull());
  return image;
}

// The frame at 1.25 s of the walking clip, 512 × 384.
QImage walkingFrame() {
  MediaResult<FrameGrabber> grabber = FrameGrabber::open(
      QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/people-walking.mp4"));
  EXPECT_TRUE(grabber);
  if (!grabber) return {};
  MediaResult<FrameGrabber::Grab> grab = grabber->frame(1.25);
  EXPECT_TRUE(grab);
  return grab ? grab->image : QImage();
}

// Boxes measured by hand once, in pixels of the fixtures.
// The astronaut: her head, hairline to chin and ear to ear, and her suit's
// chest below the collar ring, left arm to the harness.
const QRect kHead(160, 30, 130, 150);
const QRect kChest(40, 300, 220, 180);
// Background far from her: the wall above the shuttle's nose cone, and
// the wall right of her hair.
const QList<QRect> kAwayFromHer{QRect(310, 0, 80, 40), QRect(440, 0, 72, 40)};
// The walking clip at 1.25 s: the man in a dark jacket left of the sign,
// his body from the collar to the ankles between his arms, and grass far
// below everyone.
const QRect kWalker(250, 124, 12, 45);
const QRect kGrass(0, 250, 180, 90);

// Share of the box's pixels at 128 or more.
double covered(const QImage& matte, const QRect& box) {
  qint64 set = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) set += qGray(matte.pixel(x, y)) >= 128 ? 1 : 0;
  return double(set) / double(box.width() * box.height());
}

int brightest(const QImage& matte, const QRect& box) {
  int most = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) most = std::max(most, qGray(matte.pixel(x, y)));
  return most;
}

QImage filled(int w, int h, QImage::Format format = QImage::Format_RGB32) {
  QImage image(w, h, format);
  image.fill(Qt::darkCyan);
  return image;
}

TEST(SubjectSegmenter, DownscaledCopyKeepsAtMost540PixelsHigh) {
  struct Case {
    const char* name;
    QImage image;
    QSize expected;  // empty: no copy
  } cases[] = {
      {"full HD", filled(1920, 1080), {960, 540}},
      {"already small", filled(640, 360), {640, 360}},
      {"exactly 540 high", filled(720, 540), {720, 540}},
      {"tall portrait", filled(1080, 1920), {304, 540}},
      {"one pixel high", filled(640, 1), {}},
      {"null", QImage(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage copy = SubjectSegmenter::downscaledCopy(c.image);
    if (c.expected.isEmpty()) {
      EXPECT_TRUE(copy.isNull());
      continue;
    }
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(copy.size(), c.expected);
    EXPECT_EQ(qRgb(0, 128, 128) & 0xffffff,
              copy.pixel(copy.width() / 2, copy.height() / 2) & 0xffffff);
  }
}

TEST(SubjectSegmenter, BoundsSampleEverySecondRowAndColumn) {
  QImage floats(100, 100, QImage::Format_RGBA32FPx4);
  floats.fill(Qt::black);
  floats.setPixelColor(0, 0, QColor::fromRgbF(0.6f, 0, 0));
  EXPECT_EQ(SubjectSegmenter::bounds(floats), QRectF(0, 0, 0.01, 0.01));
  floats.fill(Qt::black);
  floats.setPixelColor(1, 1, QColor::fromRgbF(1, 1, 1));
  EXPECT_EQ(SubjectSegmenter::bounds(floats), std::nullopt);
  // A float value of 0.5 is not above the threshold.
  floats.fill(Qt::black);
  reinterpret_cast<float*>(floats.scanLine(40))[40 * 4] = 0.5f;
  EXPECT_EQ(SubjectSegmenter::bounds(floats), std::nullopt);

  QImage grey(200, 100, QImage::Format_Grayscale8);
  grey.fill(0);
  QPainter(&grey).fillRect(QRect(20, 10, 40, 30), QColor(128, 128, 128));
  // Columns 20…58 and rows 10…38 are the sampled set ones.
  EXPECT_EQ(SubjectSegmenter::bounds(grey), QRectF(0.1, 0.1, 39.0 / 200, 29.0 / 100));
  grey.fill(127);
  EXPECT_EQ(SubjectSegmenter::bounds(grey), std::nullopt);
  EXPECT_EQ(SubjectSegmenter::bounds(QImage()), std::nullopt);
}

TEST(SubjectSegmenter, CutsTheAstronautOutOfHerPortrait) {
  const QImage matte = SubjectSegmenter::segment(portrait(), Mode::person, std::nullopt);
  ASSERT_FALSE(matte.isNull());
  EXPECT_EQ(matte.format(), QImage::Format_Grayscale8);
  EXPECT_EQ(matte.size(), QSize(512, 512));
  EXPECT_GE(covered(matte, kHead), 0.8);
  EXPECT_GE(covered(matte, kChest), 0.8);
  for (const QRect& away : kAwayFromHer) EXPECT_EQ(brightest(matte, away), 0) << away.x();
  // The edge is soft: values between the two ends exist.
  bool soft = false;
  for (int x = 0; x < 512 && !soft; ++x) {
    const int v = qGray(matte.pixel(x, 100));
    soft = v > 0 && v < 255;
  }
  EXPECT_TRUE(soft);
}

TEST(SubjectSegmenter, NumbersPeopleLeftToRight) {
  // Two portraits side by side: two people.
  const QImage one = portrait();
  QImage two(1024, 512, QImage::Format_RGB32);
  {
    QPainter painter(&two);
    painter.drawImage(0, 0, one);
    painter.drawImage(512, 0, one);
  }
  const SubjectSegmenter::Detection found = SubjectSegmenter::detect(two);
  ASSERT_EQ(found.people.size(), 2);
  EXPECT_LT(found.people[0].x, 0.5);
  EXPECT_GT(found.people[1].x, 0.5);
  EXPECT_EQ(found.people[0].index, 0);
  EXPECT_EQ(found.people[1].index, 1);
  EXPECT_EQ(found.people[0].kind, QStringLiteral("person"));
  EXPECT_DOUBLE_EQ(found.people[1].area, found.people[1].width * found.people[1].height);
  ASSERT_EQ(found.faces.size(), 2);
  EXPECT_LT(found.faces[0].x, found.faces[1].x);
  EXPECT_EQ(found.faces[1].kind, QStringLiteral("face"));

  const QRect leftHead = kHead, rightHead = kHead.translated(512, 0);
  const QImage left = SubjectSegmenter::segment(two, Mode::person, 0);
  const QImage right = SubjectSegmenter::segment(two, Mode::person, 1);
  const QImage all = SubjectSegmenter::segment(two, Mode::person, -1);
  ASSERT_FALSE(left.isNull());
  ASSERT_FALSE(right.isNull());
  ASSERT_FALSE(all.isNull());
  EXPECT_GE(covered(left, leftHead), 0.8);
  EXPECT_LT(covered(left, rightHead), 0.05);
  EXPECT_GE(covered(right, rightHead), 0.8);
  EXPECT_LT(covered(right, leftHead), 0.05);
  EXPECT_GE(covered(all, leftHead), 0.8);
  EXPECT_GE(covered(all, rightHead), 0.8);
  EXPECT_EQ(SubjectSegmenter::segment(two, Mode::person, std::nullopt), all);
  EXPECT_TRUE(SubjectSegmenter::segment(two, Mode::person, 2).isNull());
}

TEST(SubjectSegmenter, FindsTheWalkersFromAbove) {
  const QImage frame = walkingFrame();
  ASSERT_EQ(frame.size(), QSize(512, 384));
  const QImage matte = SubjectSegmenter::segment(frame, Mode::person, std::nullopt);
  ASSERT_FALSE(matte.isNull());
  EXPECT_EQ(matte.size(), frame.size());
  EXPECT_GE(covered(matte, kWalker), 0.8);
  EXPECT_EQ(brightest(matte, kGrass), 0);
  const SubjectSegmenter::Detection found = SubjectSegmenter::detect(frame);
  EXPECT_GE(found.people.size(), 2);
  for (qsizetype i = 1; i < found.people.size(); ++i)
    EXPECT_LE(found.people[i - 1].x - found.people[i - 1].width / 2,
              found.people[i].x - found.people[i].width / 2 + 1e-9);
}

// Grey noise, and on it a bright disc when `disc` is set.
QImage noise(bool disc) {
  QImage image(480, 270, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int v = 60 + int(random.bounded(60));
      image.setPixel(x, y, qRgb(v, v, v));
    }
  if (disc) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 250));
    painter.drawEllipse(QPointF(330, 120), 40, 40);
  }
  return image;
}

TEST(SubjectSegmenter, ForegroundIsTheBrightDiscOnNoise) {
  const QImage picture = noise(true);
  const QImage matte = SubjectSegmenter::segment(picture, Mode::foreground, std::nullopt);
  ASSERT_FALSE(matte.isNull());
  EXPECT_EQ(matte.size(), picture.size());
  EXPECT_GE(covered(matte, QRect(302, 92, 56, 56)), 0.8);  // inside the disc
  EXPECT_EQ(brightest(matte, QRect(0, 0, 200, 270)), 0);
  EXPECT_EQ(SubjectSegmenter::segment(picture, Mode::foreground, 0), matte);
  EXPECT_TRUE(SubjectSegmenter::segment(picture, Mode::foreground, 1).isNull());

  const SubjectSegmenter::Detection found = SubjectSegmenter::detect(picture);
  ASSERT_EQ(found.objects.size(), 1);
  EXPECT_EQ(found.objects[0].kind, QStringLiteral("object"));
  EXPECT_EQ(found.objects[0].index, 0);
  EXPECT_NEAR(found.objects[0].x, 330.0 / 480, 0.03);
  EXPECT_NEAR(found.objects[0].y, 120.0 / 270, 0.05);
  EXPECT_TRUE(found.people.isEmpty());
}

// A plain shape on a plain wall; the shape's pixels and its box in
// fractions of the picture.
struct PlainShape {
  const char* name;
  QSize size;
  QRect shape;
  bool disc = false;
  QColor colour = QColor(230, 230, 230);
  QColor wall = QColor(30, 30, 30);
};

QImage pictureOf(const PlainShape& c, QImage* truth) {
  QImage image(c.size, QImage::Format_RGB32);
  image.fill(c.wall);
  *truth = QImage(c.size, QImage::Format_Grayscale8);
  truth->fill(0);
  for (QImage* target : {&image, truth}) {
    QPainter painter(target);
    painter.setPen(Qt::NoPen);
    painter.setBrush(target == truth ? QColor(Qt::white) : c.colour);
    if (c.disc)
      painter.drawEllipse(c.shape);
    else
      painter.drawRect(c.shape);
  }
  return image;
}

TEST(SubjectSegmenter, ForegroundIsThePlainShapeOnAPlainWall) {
  const PlainShape cases[] = {
      {"card in the middle", {320, 180}, {120, 60, 80, 60}},
      {"small card", {320, 180}, {150, 80, 20, 20}},
      {"top-left corner", {320, 180}, {12, 10, 70, 50}},
      {"bottom-right corner", {320, 180}, {230, 118, 76, 52}, false, {240, 200, 60}, {20, 40, 90}},
      {"large card", {320, 180}, {40, 25, 240, 130}},
      {"disc", {320, 180}, {100, 50, 90, 90}, true, {220, 60, 50}, {40, 60, 70}},
      {"right of centre", {960, 540}, {560, 200, 160, 140}},
      {"small card HD", {960, 540}, {450, 250, 64, 48}},
      {"top-right corner HD", {960, 540}, {760, 30, 170, 120}},
      {"bottom-left corner HD",
       {960, 540},
       {30, 380, 200, 130},
       false,
       {60, 200, 90},
       {200, 190, 180}},
      {"large card HD", {960, 540}, {150, 80, 660, 380}},
      {"dark disc on a light wall HD",
       {960, 540},
       {300, 150, 240, 240},
       true,
       {40, 30, 60},
       {235, 230, 220}},
  };
  for (const PlainShape& c : cases) {
    SCOPED_TRACE(c.name);
    QImage truth;
    const QImage picture = pictureOf(c, &truth);
    const SubjectSegmenter::Detection found = SubjectSegmenter::detect(picture);
    EXPECT_EQ(found.objects.size(), 1);
    if (found.objects.size() != 1) continue;
    const SubjectSegmenter::Subject& object = found.objects[0];
    const double w = c.size.width(), h = c.size.height();
    EXPECT_NEAR(object.x, (c.shape.x() + c.shape.width() / 2.0) / w, 0.03);
    EXPECT_NEAR(object.y, (c.shape.y() + c.shape.height() / 2.0) / h, 0.03);
    EXPECT_NEAR(object.width, c.shape.width() / w, 0.03);
    EXPECT_NEAR(object.height, c.shape.height() / h, 0.03);

    const QImage matte = SubjectSegmenter::segment(picture, Mode::foreground, std::nullopt);
    EXPECT_EQ(matte.size(), c.size);
    if (matte.size() != c.size) continue;
    EXPECT_EQ(SubjectSegmenter::segment(picture, Mode::foreground, 0), matte);
    qint64 shape = 0, shapeSet = 0, wall = 0, wallSet = 0;
    for (int y = 0; y < c.size.height(); ++y) {
      const uchar* in = truth.constScanLine(y);
      const uchar* out = matte.constScanLine(y);
      for (int x = 0; x < c.size.width(); ++x) {
        const bool set = out[x] >= 128;
        if (in[x] >= 128) {
          ++shape;
          shapeSet += set;
        } else {
          ++wall;
          wallSet += set;
        }
      }
    }
    EXPECT_GE(double(shapeSet) / double(shape), 0.95);
    EXPECT_LE(double(wallSet) / double(wall), 0.02);

    const QList<SubjectSegmenter::Salient> salient = SubjectSegmenter::salientBoxes(picture);
    EXPECT_EQ(salient.size(), 1);
    if (salient.size() != 1) continue;
    EXPECT_NEAR(salient[0].box.center().x(), object.x, 0.01);
    EXPECT_GT(salient[0].confidence, 0.3);
  }
}

// Two cards apart are two objects in reading order, each matte its own.
TEST(SubjectSegmenter, TwoCardsAreTwoObjectsInReadingOrder) {
  QImage picture(320, 180, QImage::Format_RGB32);
  picture.fill(QColor(30, 30, 30));
  const QRect right(200, 40, 60, 50), left(50, 90, 60, 50);
  {
    QPainter painter(&picture);
    painter.fillRect(right, QColor(230, 230, 230));
    painter.fillRect(left, QColor(230, 230, 230));
  }
  const SubjectSegmenter::Detection found = SubjectSegmenter::detect(picture);
  ASSERT_EQ(found.objects.size(), 2);
  // The right card's first row lies higher: it comes first.
  EXPECT_NEAR(found.objects[0].x, (right.x() + right.width() / 2.0) / 320, 0.03);
  EXPECT_NEAR(found.objects[1].x, (left.x() + left.width() / 2.0) / 320, 0.03);
  const QImage first = SubjectSegmenter::segment(picture, Mode::foreground, 0);
  const QImage second = SubjectSegmenter::segment(picture, Mode::foreground, 1);
  ASSERT_FALSE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_GE(covered(first, right.adjusted(2, 2, -2, -2)), 0.95);
  EXPECT_EQ(brightest(first, left), 0);
  EXPECT_GE(covered(second, left.adjusted(2, 2, -2, -2)), 0.95);
  EXPECT_EQ(brightest(second, right), 0);
  EXPECT_TRUE(SubjectSegmenter::segment(picture, Mode::foreground, 2).isNull());
}

TEST(SubjectSegmenter, NothingToCutOut) {
  QImage flat = filled(320, 180);
  EXPECT_TRUE(SubjectSegmenter::segment(noise(false), Mode::foreground, std::nullopt).isNull());
  EXPECT_TRUE(SubjectSegmenter::segment(flat, Mode::foreground, std::nullopt).isNull());
  EXPECT_TRUE(SubjectSegmenter::segment(flat, Mode::person, std::nullopt).isNull());
  EXPECT_TRUE(SubjectSegmenter::segment(portrait(), Mode::prompt, std::nullopt).isNull());
  EXPECT_TRUE(SubjectSegmenter::segment(filled(1, 100), Mode::person, std::nullopt).isNull());
  EXPECT_TRUE(SubjectSegmenter::segment(QImage(), Mode::foreground, std::nullopt).isNull());
  const SubjectSegmenter::Detection found = SubjectSegmenter::detect(flat);
  EXPECT_TRUE(found.people.isEmpty() && found.faces.isEmpty() && found.objects.isEmpty());
}

TEST(SubjectSegmenter, TallFramesAreCutAtTheWorkSizeAndMatteAtTheirOwn) {
  const QImage big = portrait().scaled(1080, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage matte = SubjectSegmenter::segment(big, Mode::person, std::nullopt);
  ASSERT_FALSE(matte.isNull());
  EXPECT_EQ(matte.size(), QSize(1080, 1080));
  const double s = 1080.0 / 512;
  const QRect head(int(kHead.x() * s), int(kHead.y() * s), int(kHead.width() * s),
                   int(kHead.height() * s));
  EXPECT_GE(covered(matte, head), 0.8);
}

// The frames of the walking clip from `from` seconds on, in order.
QList<QImage> walkingFrames(double from, int count) {
  QList<QImage> frames;
  MediaResult<FrameGrabber> grabber = FrameGrabber::open(
      QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/people-walking.mp4"));
  EXPECT_TRUE(grabber);
  if (!grabber) return frames;
  for (int i = 0; i < count; ++i) {
    MediaResult<FrameGrabber::Grab> grab = grabber->frame(from + i * 0.1);
    EXPECT_TRUE(grab);
    if (grab) frames.append(grab->image);
  }
  return frames;
}

// Intersection over union of the set pixels (128 or more) of two mattes.
double agreement(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 0;
  qint64 both = 0, either = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const bool p = qGray(a.pixel(x, y)) >= 128, q = qGray(b.pixel(x, y)) >= 128;
      both += p && q;
      either += p || q;
    }
  return either == 0 ? 1.0 : double(both) / double(either);
}

TEST(SubjectSegmenterRun, FollowsTheWalkersBetweenLooks) {
  // 0.95 s to 2.05 s at 10 frames a second; the frame at 1.25 s is the
  // fourth, its people carried from the look at the first.
  const QList<QImage> frames = walkingFrames(0.95, 12);
  ASSERT_EQ(frames.size(), 12);
  SubjectSegmenter::Run run(Mode::person);
  QList<std::function<QImage()>> pending;
  for (const QImage& frame : frames) pending.append(run.next(frame));
  // At the first frame, the sixth and the eleventh at least; a person
  // whose patch is lost between makes one more.
  EXPECT_GE(run.looks(), 3);
  EXPECT_LE(run.looks(), 5);
  // Finished out of order, as the frame pool may.
  QList<QImage> mattes(frames.size());
  for (qsizetype i = frames.size() - 1; i >= 0; --i) mattes[i] = pending[i]();
  EXPECT_EQ(mattes[0], SubjectSegmenter::segment(frames[0], Mode::person, std::nullopt));
  for (qsizetype i = 0; i < frames.size(); ++i) {
    ASSERT_FALSE(mattes[i].isNull()) << i;
    EXPECT_EQ(mattes[i].size(), frames[i].size());
    EXPECT_EQ(brightest(mattes[i], kGrass), 0) << i;
    // Mostly the people found where every frame is looked at (one who
    // steps out from behind the sign is found at the next look).
    const QImage alone = SubjectSegmenter::segment(frames[i], Mode::person, std::nullopt);
    EXPECT_GE(agreement(mattes[i], alone), 0.5) << i;
  }
  EXPECT_GE(covered(mattes[3], kWalker), 0.8);
}

TEST(SubjectSegmenterRun, LooksAgainWhereTheCarriedPeopleNoLongerFit) {
  const QImage walker = walkingFrame();
  const QImage astronaut = portrait().scaled(walker.size(), Qt::IgnoreAspectRatio);
  QImage flat = filled(walker.width(), walker.height());
  QImage small = walker.scaled(256, 192);
  struct Case {
    const char* name;
    QList<QImage> pictures;
    int looks;
  };
  const QList<Case> cases{
      {"a cut to another shot", {walker, walker, astronaut, astronaut}, 2},
      {"a cut to a flat picture", {walker, flat, walker}, 3},
      {"another size", {walker, small, small}, 2},
      {"nobody there and nothing changes: looked at again fifteen pictures on",
       QList<QImage>(16, flat), 2},
  };
  for (const Case& c : cases) {
    SubjectSegmenter::Run run(Mode::person);
    for (const QImage& picture : c.pictures) {
      const QImage matte = run.next(picture)();
      const QImage alone = SubjectSegmenter::segment(picture, Mode::person, std::nullopt);
      ASSERT_EQ(matte.isNull(), alone.isNull()) << c.name;
      if (!alone.isNull()) EXPECT_GE(agreement(matte, alone), 0.7) << c.name;
    }
    EXPECT_EQ(run.looks(), c.looks) << c.name;
  }
}

TEST(SubjectSegmenterRun, CarriesASubjectWhoMovesLittleUntilSomebodyComesIn) {
  // The astronaut on a plain wall; what lies inside the boxes people are
  // found in drifts right 2 pixels a picture for seven pictures, the rest stays;
  // then a second, smaller person appears on the wall; then a cut to the
  // walking clip.
  QImage still(1024, 512, QImage::Format_RGB32);
  still.fill(Qt::darkCyan);
  QPainter(&still).drawImage(0, 0, portrait());
  QRect found;
  for (const SubjectSegmenter::Subject& p : SubjectSegmenter::detect(still).people)
    found |=
        QRect(int((p.x - p.width / 2) * still.width()), int((p.y - p.height / 2) * still.height()),
              int(p.width * still.width()), int(p.height * still.height()));
  ASSERT_TRUE(found.contains(kHead.center()));
  const QRect box = found.adjusted(8, 8, -8, -8);
  const QImage inside = still.copy(box);
  const auto scene = [&](int i, std::optional<QRect> newcomer = std::nullopt) {
    QImage picture = still;
    QPainter painter(&picture);
    painter.drawImage(box.topLeft() + QPoint(2 * i, 0), inside);
    if (newcomer) painter.drawImage(*newcomer, portrait());
    return picture;
  };
  const QRect newcomer(640, 96, 320, 320);
  SubjectSegmenter::Run run(Mode::person);
  for (int i = 0; i < 7; ++i) {
    const QImage picture = scene(i);
    const QImage matte = run.next(picture)();
    // Close to the matte every picture gets when each is looked at (a
    // carried picture is cut in two GrabCut rounds instead of four).
    const QImage alone = SubjectSegmenter::segment(picture, Mode::person, std::nullopt);
    ASSERT_FALSE(alone.isNull()) << i;
    EXPECT_GE(agreement(matte, alone), 0.75) << i;
    EXPECT_GE(covered(matte, kHead.translated(2 * i, 0) & box.translated(2 * i, 0)), 0.8) << i;
    EXPECT_LT(brightest(matte, QRect(600, 0, 424, 90)), 128) << i;
  }
  // Nothing came in: the fifth picture on was not looked at (it was before).
  EXPECT_EQ(run.looks(), 1);
  // The newcomer is found where they appear, not at the next fifth picture.
  const QImage both = run.next(scene(7, newcomer))();
  EXPECT_EQ(run.looks(), 2);
  const QRect newcomerHead(newcomer.x() + kHead.x() * 5 / 8, newcomer.y() + kHead.y() * 5 / 8,
                           kHead.width() * 5 / 8, kHead.height() * 5 / 8);
  EXPECT_GE(covered(both, newcomerHead), 0.8);
  EXPECT_GE(covered(both, kHead.translated(14, 0) & box.translated(14, 0)), 0.8);
  // A cut to another shot of the same size is looked at at once.
  const QImage other = walkingFrame().scaled(1024, 512, Qt::IgnoreAspectRatio);
  const QImage cut = run.next(other)();
  EXPECT_EQ(run.looks(), 3);
  EXPECT_EQ(cut, SubjectSegmenter::segment(other, Mode::person, std::nullopt));
}

TEST(SubjectSegmenterRun, KeepsTheIndexAndTheOtherModes) {
  QImage two(1024, 512, QImage::Format_RGB32);
  {
    QPainter painter(&two);
    painter.drawImage(0, 0, portrait());
    painter.drawImage(512, 0, portrait());
  }
  // A still picture: the boxes carried are those found; the right-hand
  // person stays the one cut out, the left-hand one stays out.
  SubjectSegmenter::Run right(Mode::person, 1);
  const QImage alone = SubjectSegmenter::segment(two, Mode::person, 1);
  EXPECT_EQ(right.next(two)(), alone);
  for (int i = 0; i < 3; ++i) {
    const QImage carried = right.next(two)();
    EXPECT_GE(agreement(carried, alone), 0.9) << i;
    EXPECT_GE(covered(carried, kHead.translated(512, 0)), 0.8) << i;
    EXPECT_LT(covered(carried, kHead), 0.05) << i;
  }
  EXPECT_EQ(right.looks(), 1);
  SubjectSegmenter::Run third(Mode::person, 2);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(third.next(two)().isNull()) << i;
  SubjectSegmenter::Run foreground(Mode::foreground);
  const QImage disc = noise(true);
  EXPECT_EQ(foreground.next(disc)(),
            SubjectSegmenter::segment(disc, Mode::foreground, std::nullopt));
  SubjectSegmenter::Run person(Mode::person);
  EXPECT_TRUE(person.next(QImage())().isNull());
  EXPECT_TRUE(person.next(filled(1, 100))().isNull());
  EXPECT_TRUE(SubjectSegmenter::Run(Mode::prompt).next(two)().isNull());
}

TEST(SubjectSegmenter, SameMatteOnEveryThread) {
  const QImage picture = portrait();
  const QImage alone = SubjectSegmenter::segment(picture, Mode::person, std::nullopt);
  ASSERT_FALSE(alone.isNull());
  QList<QFuture<QImage>> runs;
  for (int i = 0; i < 4; ++i)
    runs.append(QtConcurrent::run(
        [picture] { return SubjectSegmenter::segment(picture, Mode::person, std::nullopt); }));
  for (QFuture<QImage>& run : runs) EXPECT_EQ(run.result(), alone);
}

}  // namespace
}  // namespace segmenter_test
