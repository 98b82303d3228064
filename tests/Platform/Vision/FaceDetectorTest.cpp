// The on-device face detector on a real photograph: where it puts the face,
// what it refuses, how boxes follow the picture's own size, and what a
// missing cascade does.

#include "Platform/Log.h"
#include "Platform/Vision/FaceDetector.h"

#include <gtest/gtest.h>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTransform>

#include <memory>
#include <optional>

namespace {

// The astronaut portrait (tests/fixtures/faces/README.md), 512 × 512.
QImage portrait() {
  QImage image(QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/astronaut.jpg"));
  EXPECT_FALSE(image.isNull());
  return image;
}

// The face measured by hand once on the 512-pixel picture, hairline to
// chin and cheek to cheek: x 183…272, y 76…172.
const QRectF kHandBox(183.0 / 512, 76.0 / 512, 89.0 / 512, 96.0 / 512);

// Each edge within 20 % of the hand box's size.
void expectNear(const QRectF& found, const QRectF& hand) {
  const double dx = 0.2 * hand.width(), dy = 0.2 * hand.height();
  EXPECT_NEAR(found.left(), hand.left(), dx);
  EXPECT_NEAR(found.right(), hand.right(), dx);
  EXPECT_NEAR(found.top(), hand.top(), dy);
  EXPECT_NEAR(found.bottom(), hand.bottom(), dy);
}

QString describe(const QList<QRectF>& boxes) {
  QStringList parts;
  for (const QRectF& b : boxes)
    parts << QStringLiteral("(%1, %2, %3 × %4)")
                 .arg(b.x(), 0, 'f', 4)
                 .arg(b.y(), 0, 'f', 4)
                 .arg(b.width(), 0, 'f', 4)
                 .arg(b.height(), 0, 'f', 4);
  return parts.join(QStringLiteral(", "));
}

TEST(FaceDetector, FindsThePortraitsOneFaceWhereTheHandBoxIs) {
  FaceDetector detector;
  ASSERT_TRUE(detector.isReady()) << "cascades in " << FaceDetector::cascadeFolder().toStdString();
  struct Case {
    const char* name;
    QImage image;
    QRectF hand;
  };
  const Case cases[] = {
      {"as photographed", portrait(), kHandBox},
      // Turned the other way, the profile cascade runs on the other side:
      // its hits on the same face merge into the frontal one.
      {"mirrored", portrait().mirrored(true, false),
       QRectF(1 - kHandBox.right(), kHandBox.y(), kHandBox.width(), kHandBox.height())},
      {"as ARGB32", portrait().convertToFormat(QImage::Format_ARGB32), kHandBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<QRectF> faces = detector.detect(c.image);
    ASSERT_EQ(faces.size(), 1) << describe(faces).toStdString();
    expectNear(faces.first(), c.hand);
    // Searched only at the coarse scales, and turned faces only without a
    // frontal one: the same face, where the hand box is.
    const QList<QRectF> large = detector.detect(c.image, 0.15, true);
    ASSERT_EQ(large.size(), 1) << describe(large).toStdString();
    expectNear(large.first(), c.hand);
    // A face below the smallest share looked for is not found.
    EXPECT_TRUE(detector.detect(c.image, 0.3).isEmpty()) << describe(faces).toStdString();
  }
}

TEST(FaceDetector, FindsNothingUpsideDownOrInABlankFrame) {
  FaceDetector detector;
  ASSERT_TRUE(detector.isReady());
  QImage blank(1280, 720, QImage::Format_RGBA8888);
  blank.fill(QColor(128, 128, 128));
  struct Case {
    const char* name;
    QImage image;
  };
  const Case cases[] = {
      {"upside down", portrait().transformed(QTransform().rotate(180))},
      {"blank frame", blank},
      {"null picture", QImage()},
      {"tiny picture", portrait().scaled(16, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<QRectF> faces = detector.detect(c.image);
    EXPECT_TRUE(faces.isEmpty()) << describe(faces).toStdString();
  }
}

// The portrait scaled to 1080 wide in the middle of a tall 1080 × 1920
// frame: heights are fractions of 1920, not of the width.
TEST(FaceDetector, GivesFractionsOfATallFramesOwnHeight) {
  FaceDetector detector;
  ASSERT_TRUE(detector.isReady());
  QImage tall(1080, 1920, QImage::Format_ARGB32);
  tall.fill(QColor(60, 60, 70));
  constexpr int top = 420;
  {
    QPainter painter(&tall);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, top, 1080, 1080), portrait());
  }
  const QRectF expected(kHandBox.x(), (top + kHandBox.y() * 1080) / 1920, kHandBox.width(),
                        kHandBox.height() * 1080 / 1920);
  const QList<QRectF> faces = detector.detect(tall);
  ASSERT_EQ(faces.size(), 1) << describe(faces).toStdString();
  expectNear(faces.first(), expected);
  // The same face as in the square picture, measured against the taller frame.
  const QList<QRectF> square = detector.detect(portrait());
  ASSERT_EQ(square.size(), 1);
  EXPECT_NEAR(faces.first().height(), square.first().height() * 1080 / 1920, 0.01);
}

TEST(FaceDetector, AMissingCascadeLogsOnceAndFindsNothing) {
  QTemporaryDir empty;
  QMutex mutex;
  QStringList lines;
  Log::setSink([&](const QString& line) {
    QMutexLocker lock(&mutex);
    lines << line;
  });
  QList<QRectF> first, second;
  {
    FaceDetector a(empty.path());
    FaceDetector b(empty.path());
    EXPECT_FALSE(a.isReady());
    first = a.detect(portrait());
    second = b.detect(portrait());
  }
  Log::setSink(nullptr);
  EXPECT_TRUE(first.isEmpty());
  EXPECT_TRUE(second.isEmpty());
  ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("FaceDetector: ")));
  EXPECT_TRUE(lines.first().contains(empty.path()));
}

// A cascade file that is not a cascade: OpenCV's parser refuses it, and
// the refusal stays inside the detector.
TEST(FaceDetector, AnUnreadableCascadeFindsNothingWithoutThrowing) {
  QTemporaryDir folder;
  QFile file(folder.filePath(QLatin1String(FaceDetector::kFrontalCascade)));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<opencv_storage><cascade>not a cascade");
  file.close();
  Log::setSink([](const QString&) {});
  std::optional<FaceDetector> detector;
  EXPECT_NO_THROW(detector.emplace(folder.path()));
  Log::setSink(nullptr);
  EXPECT_FALSE(detector->isReady());
  EXPECT_TRUE(detector->detect(portrait()).isEmpty());
}

TEST(FaceDetector, EachThreadHasItsOwnDetector) {
  FaceDetector* here = &FaceDetector::forThisThread();
  FaceDetector* there = nullptr;
  QList<QRectF> faces;
  std::unique_ptr<QThread> thread(QThread::create([&] {
    there = &FaceDetector::forThisThread();
    faces = there->detect(portrait());
  }));
  thread->start();
  ASSERT_TRUE(thread->wait(QDeadlineTimer(120000)));
  EXPECT_NE(here, there);
  EXPECT_EQ(&FaceDetector::forThisThread(), here);
  EXPECT_EQ(faces.size(), 1);
}

}  // namespace
