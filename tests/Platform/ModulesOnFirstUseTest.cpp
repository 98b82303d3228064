// OpenCV (its core and imgproc for the picture kernels; objdetect and dnn
// for faces and subjects), OpenBLAS and libcurl are modules the program
// opens on first use: a process that has not blurred a picture, looked for
// a face, scored a product or sent a large upload has none of them mapped,
// and one whose modules are missing gets each feature's own failure, never
// a crash.
//
// Each case runs in a child: this binary again, started fresh (so nothing
// an earlier case of the run used is mapped yet), with
// QOR_MODULES_CHILD naming the case. The missing case's child is this binary
// hard-linked into a folder with no modules beside it.

#include "Platform/Blas.h"
#include "Platform/HostedUpload.h"
#include "Platform/Image/CvModule.h"
#include "Platform/Image/EffectKernels.h"
#include "Platform/Image/FloatImage.h"
#include "Platform/Image/RasterKernels.h"
#include "Platform/Vision/FaceDetector.h"
#include "Platform/Vision/SubjectSegmenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kChildVariable = "QOR_MODULES_CHILD";

// The file names of the shared objects this process has mapped.
QStringList mappedLibraries() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
  QStringList names;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const qsizetype slash = line.lastIndexOf('/');
    if (slash < 0) continue;
    const QString name = QString::fromUtf8(line.mid(slash + 1));
    if (name.contains(QLatin1String(".so")) && !names.contains(name)) names.append(name);
  }
  return names;
}

bool isMapped(const char* prefix) {
  for (const QString& name : mappedLibraries())
    if (name.startsWith(QLatin1String(prefix))) return true;
  return false;
}

struct Library {
  const char* feature;
  const char* prefix;
};
constexpr std::array<Library, 11> kLibraries{{
    // OpenCV's core loads the system's BLAS and LAPACK, which Debian's
    // alternatives make OpenBLAS (with its thread pool).
    {"kernels", "libqor-cv.so"},
    {"kernels", "libopencv_core.so"},
    {"kernels", "libopencv_imgproc.so"},
    {"kernels", "libopenblas"},
    {"kernels", "liblapack.so"},
    {"faces", "libqor-vision.so"},
    {"faces", "libopencv_objdetect.so"},
    {"faces", "libopencv_dnn.so"},
    // (OpenBLAS itself is the kernels' by then.)
    {"scoring", "libqor-blas.so"},
    {"uploads", "libqor-curl.so"},
    {"uploads", "libcurl"},
}};

// The libraries of `feature` are mapped exactly when `expected`.
void expectMapped(const char* feature, bool expected) {
  for (const Library& library : kLibraries) {
    if (qstrcmp(library.feature, feature) != 0) continue;
    EXPECT_EQ(isMapped(library.prefix), expected) << library.prefix;
  }
}

// Two rows of three values against one vector, checked by hand.
void expectRowDots() {
  const float rows[] = {1, 2, 3, -1, 0.5f, 4};
  const float vector[] = {2, -1, 0.5f};
  float out[2] = {-7, -7};
  Blas::rowDots(rows, 2, 3, vector, out);
  EXPECT_FLOAT_EQ(out[0], 1.5f);
  EXPECT_FLOAT_EQ(out[1], -0.5f);
}

QImage boxOnGrey() {
  QImage image(200, 160, QImage::Format_RGB888);
  image.fill(QColor(128, 128, 128));
  for (int y = 50; y < 110; ++y)
    for (int x = 70; x < 130; ++x) image.setPixelColor(x, y, QColor(220, 30, 30));
  return image;
}

// A premultiplied picture, transparent but for an opaque grey square.
QImage squareOnClear() {
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  for (int y = 15; y < 25; ++y)
    for (int x = 15; x < 25; ++x) image.setPixel(x, y, 0xff808080u);
  return image;
}

// A fresh process: nothing is mapped before its feature's first use, and
// using one feature maps its own libraries only.
void presentChild() {
  for (const char* feature : {"kernels", "faces", "scoring", "uploads"})
    expectMapped(feature, false);

  // The kernels run on the module: the blur spreads the square's coverage.
  QImage picture = squareOnClear();
  RasterKernels::gaussianBlur(picture, 3);
  EXPECT_GT(qAlpha(picture.pixel(12, 20)), 0);
  EXPECT_LT(qAlpha(picture.pixel(20, 20)), 255);
  EXPECT_TRUE(CvModule::failure().isEmpty()) << CvModule::failure().toStdString();
  expectMapped("kernels", true);
  expectMapped("faces", false);
  expectMapped("scoring", false);

  FaceDetector detector;
  (void)detector.detect(boxOnGrey());
  expectMapped("faces", true);
  expectMapped("scoring", false);
  expectMapped("uploads", false);

  expectRowDots();
  expectMapped("scoring", true);
  expectMapped("uploads", false);

  HostedUpload::Request request;
  request.url = QUrl(QStringLiteral("http://127.0.0.1:9/"));
  request.cancel.cancel();
  EXPECT_EQ(HostedUpload::run(request).dropped, BoundedRead::Dropped::cancelled);
  expectMapped("uploads", true);
}

// No modules beside the program: each feature fails its own way.
void missingChild() {
  // The kernels that need OpenCV leave their pictures as they are (or give
  // none) and say why; the centre scale has a plain lookup to fall back on.
  const QImage square = squareOnClear();
  QImage kept = square;
  RasterKernels::gaussianBlur(kept, 3);
  RasterKernels::dilate(kept, 2);
  RasterKernels::bloom(kept, 9, 1);
  EXPECT_EQ(kept, square);
  EXPECT_TRUE(RasterKernels::areaReduced(square, QSize(10, 10)).isNull());
  EXPECT_TRUE(RasterKernels::blurredWithMargin(square, 2, 4).isNull());
  const RasterKernels::GrainAfter grain{0.5, 0, 0};
  const RasterKernels::Uniform parts =
      RasterKernels::bloom(kept, 4, 1, {QRect(15, 15, 10, 10), 0}, &grain);
  EXPECT_EQ(parts.inside, QRect(15, 15, 10, 10));
  EXPECT_NE(kept, square) << "the grain needs no module";
  std::vector<float> plane(8 * 6);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = float(i % 8);
  std::vector<float> blurred = plane;
  Pixels::gaussianBlur(blurred, 8, 6, 2);
  EXPECT_EQ(blurred, plane);
  std::vector<float> scaled;
  Pixels::scaleAboutCentre(plane, scaled, 8, 6, 1.0);
  EXPECT_EQ(scaled, plane);
  // Enlarged twice about x = 3.5: the first pixel reads x = 1.75.
  Pixels::scaleAboutCentre(plane, scaled, 8, 6, 2.0);
  EXPECT_FLOAT_EQ(scaled[0], 1.75f);
  const QString kernels = CvModule::failure();
  EXPECT_TRUE(kernels.startsWith(QLatin1String("The picture kernels can't be loaded:")))
      << kernels.toStdString();
  EXPECT_TRUE(kernels.contains(QLatin1String("libqor-cv.so"))) << kernels.toStdString();
  EXPECT_TRUE(kernels.contains(QLatin1String("no such file"))) << kernels.toStdString();

  FaceDetector detector;
  EXPECT_FALSE(detector.isReady());
  EXPECT_TRUE(FaceDetector::forThisThread().detect(boxOnGrey()).isEmpty());
  const QString text = FaceDetector::unavailableText();
  EXPECT_TRUE(text.startsWith(QLatin1String("Faces can't be read:"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("libqor-vision.so"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("no such file"))) << text.toStdString();

  const QImage picture = boxOnGrey();
  EXPECT_TRUE(SubjectSegmenter::segment(picture, SubjectSegmenter::Mode::foreground, std::nullopt)
                  .isNull());
  EXPECT_TRUE(SubjectSegmenter::detect(picture).objects.isEmpty());
  SubjectSegmenter::Run run(SubjectSegmenter::Mode::person);
  EXPECT_TRUE(run.next(picture)().isNull());
  EXPECT_EQ(run.looks(), 0);
  // The part that needs no OpenCV still answers.
  QImage mask(10, 10, QImage::Format_Grayscale8);
  mask.fill(255);
  // (every second row and column from 0: the last seen is the ninth)
  EXPECT_EQ(SubjectSegmenter::bounds(mask), QRectF(0, 0, 9.0 / 10, 9.0 / 10));

  // The products are the same sums without OpenBLAS.
  Blas::setThreads(2);
  expectRowDots();

  HostedUpload::Request request;
  request.url = QUrl(QStringLiteral("http://127.0.0.1:9/"));
  request.body = QByteArray(16, 'x');
  request.deadline = std::chrono::seconds(5);
  request.transferTimeout = std::chrono::seconds(5);
  const HostedUpload::Outcome outcome = HostedUpload::run(request);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.dropped, BoundedRead::Dropped::no);
  EXPECT_TRUE(outcome.transportError.contains(QLatin1String("libqor-curl.so")))
      << outcome.transportError.toStdString();

  for (const char* feature : {"kernels", "faces", "scoring", "uploads"})
    expectMapped(feature, false);
}

// Runs `program` as the child of the current case; its output on failure.
void runChild(const QString& program, const char* mode) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QLatin1String(kChildVariable), QLatin1String(mode));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(program,
              {QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))});
  ASSERT_TRUE(child.waitForFinished(TestSupport::hangGuardMs())) << "the child did not finish";
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

bool isChild(const char* mode) { return qgetenv(kChildVariable) == mode; }

TEST(ModulesOnFirstUse, EachFeatureMapsItsLibrariesOnlyWhenFirstUsed) {
  if (isChild("present")) return presentChild();
  runChild(QCoreApplication::applicationFilePath(), "present");
}

TEST(ModulesOnFirstUse, WithoutTheModulesEachFeatureFailsItsOwnWay) {
  if (isChild("missing")) return missingChild();
  // Beside the build's program, so a hard link works on the same file system.
  QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/modules-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
  const QString program = dir.filePath(QStringLiteral("bin/platform_tests"));
  std::error_code error;
  std::filesystem::create_hard_link(QCoreApplication::applicationFilePath().toStdString(),
                                    program.toStdString(), error);
  if (error)
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program))
        << "could not place the program without its modules";
  runChild(program, "missing");
}

}  // namespace
