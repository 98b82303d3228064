// The learned person matte: a network the test writes (a 1 × 1 convolution
// over the colour channels and a sigmoid, its ONNX bytes encoded here by
// hand) pinned beside the picture-search archives, fetched from the
// loopback stand-in by the one install, checked before it is loaded, and
// used for the matte; a file that is not the pinned one is deleted and
// the classical matte is drawn.

#include "Engine/Footage/VisualModels.h"
#include "Platform/Log.h"
#include "Platform/Vision/SubjectSegmenter.h"
#include "support/TestSupport.h"
#include "support/VisualInstallFixture.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <vector>

namespace person_model_test {
namespace {

using namespace VisualInstallFixture;

// ---- protocol buffer encoding ---------------------------------------------------

QByteArray varint(quint64 value) {
  QByteArray out;
  while (value >= 0x80) {
    out.append(char((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.append(char(value));
  return out;
}
QByteArray number(int field, quint64 value) { return varint(quint64(field) << 3) + varint(value); }
QByteArray message(int field, const QByteArray& body) {
  return varint((quint64(field) << 3) | 2) + varint(quint64(body.size())) + body;
}
QByteArray text(int field, const char* value) { return message(field, QByteArray(value)); }
QByteArray floats(int field, const std::vector<float>& values) {
  QByteArray raw(qsizetype(values.size() * 4), Qt::Uninitialized);
  std::memcpy(raw.data(), values.data(), values.size() * 4);  // little-endian, as ONNX stores
  return message(field, raw);
}

// onnx.proto: TensorProto dims 1, data_type 2 (1 = float), float_data 4,
// name 8; ValueInfoProto name 1, type 2; TypeProto tensor_type 1;
// TypeProto.Tensor elem_type 1, shape 2; TensorShapeProto dim 1;
// Dimension dim_value 1, dim_param 2; NodeProto input 1, output 2,
// op_type 4, attribute 5; AttributeProto name 1, ints 8, type 20 (7 =
// ints); GraphProto node 1, name 2, initializer 5, input 11, output 12;
// ModelProto ir_version 1, graph 7, opset_import 8; OperatorSetIdProto
// version 2.
QByteArray tensor(const char* name, const std::vector<quint64>& dims,
                  const std::vector<float>& values) {
  QByteArray body;
  for (quint64 d : dims) body += number(1, d);
  body += number(2, 1) + floats(4, values) + text(8, name);
  return body;
}
QByteArray picture(const char* name, int channels) {
  const QByteArray shape = message(1, number(1, 1)) + message(1, number(1, quint64(channels))) +
                           message(1, text(2, "height")) + message(1, text(2, "width"));
  return text(1, name) + message(2, message(1, number(1, 1) + message(2, shape)));
}

// p = sigmoid(w · (r, g, b) + bias) for each pixel.
QByteArray convolutionAndSigmoid(const std::vector<float>& w, float bias) {
  const QByteArray kernel = text(1, "kernel_shape") + number(8, 1) + number(8, 1) + number(20, 7);
  const QByteArray conv = text(1, "input") + text(1, "weight") + text(1, "bias") +
                          text(2, "logit") + text(4, "Conv") + message(5, kernel);
  const QByteArray sigmoid = text(1, "logit") + text(2, "person") + text(4, "Sigmoid");
  const QByteArray graph = message(1, conv) + message(1, sigmoid) + text(2, "matte") +
                           message(5, tensor("weight", {1, 3, 1, 1}, w)) +
                           message(5, tensor("bias", {1}, {bias})) +
                           message(11, picture("input", 3)) + message(12, picture("person", 1));
  return number(1, 7) + message(7, graph) + message(8, number(2, 13));
}

// Orange against the grey-blue wall: red minus blue.
const std::vector<float> kWeights{10.0f, 0.0f, -10.0f};
constexpr float kBias = -3.0f;

double expected(QRgb pixel) {
  const double v = kWeights[0] * qRed(pixel) / 255.0 + kWeights[1] * qGreen(pixel) / 255.0 +
                   kWeights[2] * qBlue(pixel) / 255.0 + kBias;
  return 255.0 / (1.0 + std::exp(-v));
}

QImage portrait() {
  QImage image(QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/astronaut.jpg"));
  EXPECT_FALSE(image.isNull());
  return image.convertToFormat(QImage::Format_RGB888);
}

// Points in even patches of the portrait: the suit, the wall, the flag.
const QList<QPoint> kEvenPatches{{90, 420}, {330, 60}, {420, 200}, {20, 120}};

QString installNow() {
  QFuture<QString> future = installAsync();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return future.isFinished(); }));
  return future.isFinished() ? future.result() : QStringLiteral("(still running)");
}

struct Installed {
  Scope scope;
  QByteArray model = convolutionAndSigmoid(kWeights, kBias);
  Installed() {
    QList<VisualModels::Artifact> pinned = VisualModels::artifacts();
    pinned.append(pin(QLatin1String(VisualModels::kPersonModel), model));
    VisualModels::testing::setArtifacts(pinned);
    scope.serveFixtures();
    scope.serve(QLatin1String(VisualModels::kPersonModel), model);
  }
};

TEST(PersonMatteModel, ThisBuildPinsNoneAndInstallsWithoutIt) {
  Scope scope;
  scope.serveFixtures();
  const QList<VisualModels::Artifact> builtIn = [] {
    VisualModels::testing::setArtifacts({});
    QList<VisualModels::Artifact> list = VisualModels::artifacts();
    return list;
  }();
  ASSERT_EQ(builtIn.size(), 4);
  EXPECT_EQ(builtIn.last(),
            (VisualModels::Artifact{QLatin1String(VisualModels::kPersonModel), QString(), 0}));

  // The archives pinned, the person model not: the install asks for the
  // archives only, and no person model is offered.
  QList<VisualModels::Artifact> pinned;
  for (const QString& name : names()) pinned.append(pin(name, fixture(name)));
  pinned.append(builtIn.last());
  VisualModels::testing::setArtifacts(pinned);
  EXPECT_EQ(installNow(), QString());
  EXPECT_TRUE(VisualModels::isInstalled());
  EXPECT_EQ(scope.fetches(QLatin1String(VisualModels::kPersonModel)), 0);
  EXPECT_FALSE(QFileInfo::exists(scope.path(QLatin1String(VisualModels::kPersonModel))));
  EXPECT_EQ(VisualModels::personModel(), std::nullopt);
}

TEST(PersonMatteModel, InstalledCheckedAndUsed) {
  Installed installed;
  EXPECT_EQ(VisualModels::personModel(), std::nullopt);  // pinned, not there yet
  ASSERT_EQ(installNow(), QString());
  EXPECT_EQ(installed.scope.fetches(QLatin1String(VisualModels::kPersonModel)), 1);
  const std::optional<SubjectSegmenter::LearnedModel> model = VisualModels::personModel();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->path, installed.scope.path(QLatin1String(VisualModels::kPersonModel)));
  EXPECT_EQ(model->sha256, pin(QStringLiteral("x"), installed.model).sha256);

  const QImage image = portrait();
  const QImage matte =
      SubjectSegmenter::segment(image, SubjectSegmenter::Mode::person, std::nullopt, model);
  ASSERT_FALSE(matte.isNull());
  EXPECT_EQ(matte.size(), image.size());
  EXPECT_EQ(matte.format(), QImage::Format_Grayscale8);
  for (const QPoint& at : kEvenPatches)
    EXPECT_NEAR(qGray(matte.pixel(at)), expected(image.pixel(at)), 12.0) << at.x() << "," << at.y();
  // Away from edges, where the feather changes little, the whole matte is
  // the network's answer.
  qint64 close = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      close += std::abs(qGray(matte.pixel(x, y)) - expected(image.pixel(x, y))) <= 12.0 ? 1 : 0;
  EXPECT_GE(double(close) / double(image.width() * image.height()), 0.9);
  EXPECT_NE(matte, SubjectSegmenter::segment(image, SubjectSegmenter::Mode::person, std::nullopt));
  // Loaded once per thread: the second matte is the same.
  EXPECT_EQ(SubjectSegmenter::segment(image, SubjectSegmenter::Mode::person, std::nullopt, model),
            matte);
}

TEST(PersonMatteModel, AFileThatIsNotThePinnedOneIsDeletedAndTheClassicalMatteDrawn) {
  struct Case {
    const char* name;
    bool tamper;  // the file changed on disk after the install
    bool wrongDigest;
  } cases[] = {
      {"a digest that does not match", false, true},
      {"the file changed after its install", true, false},
  };
  const QImage image = portrait();
  const QImage classical =
      SubjectSegmenter::segment(image, SubjectSegmenter::Mode::person, std::nullopt);
  ASSERT_FALSE(classical.isNull());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installed installed;
    ASSERT_EQ(installNow(), QString());
    std::optional<SubjectSegmenter::LearnedModel> model = VisualModels::personModel();
    ASSERT_TRUE(model);
    if (c.wrongDigest) model->sha256 = QString(64, QLatin1Char('0'));
    if (c.tamper) {
      QFile file(model->path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(convolutionAndSigmoid({0.0f, 10.0f, 0.0f}, 0.0f));
    }
    QStringList lines;
    QMutex linesLock;
    Log::setSink([&](const QString& line) {
      QMutexLocker lock(&linesLock);
      if (line.startsWith(QStringLiteral("SubjectSegmenter"))) lines.append(line);
    });
    const QImage matte =
        SubjectSegmenter::segment(image, SubjectSegmenter::Mode::person, std::nullopt, model);
    Log::setSink(nullptr);
    EXPECT_FALSE(QFileInfo::exists(model->path));
    EXPECT_EQ(matte, classical);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(model->path)) << lines.first().toStdString();
    EXPECT_EQ(VisualModels::personModel(), std::nullopt);
  }
}

}  // namespace
}  // namespace person_model_test
