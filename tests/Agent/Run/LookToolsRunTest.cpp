// A whole agent run that looks at the picture: the model captures a frame,
// reads the colour of every V1 clip and measures one clip of a project of a
// warm and a cool generated clip. What the model receives matches the frame
// capture, the warm clip reads warmer, and nothing in the document changes.

#include "Agent/Run/RunFixture.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Model/ModelJson.h"

#include <QDir>
#include <QImage>

namespace {

class LookToolsRun : public RunFixture {
 protected:
  QTemporaryDir media;
  int turn = 0;
  QString warmId;

  QString generated(const QString& name, const QString& colour) {
    const QString path = QDir(media.path()).filePath(name);
    const bool made = TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "color=c=" + colour + ":s=320x180:r=10", "-t", "2", "-pix_fmt",
         "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", path});
    return made ? path : QString();
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    if (!request.json().contains("messages")) return Reply::json(200, QJsonObject{});
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {ModelScript::toolUse("look", "capture_frame", {{"atSeconds", 1.0}})};
        break;
      case 1:
        blocks = {ModelScript::toolUse("all", "read_color", {{"target", "all"}})};
        break;
      case 2:
        blocks = {
            ModelScript::toolUse("clip", "measure_clip", {{"clipId", warmId}, {"samples", 3}})};
        break;
      default:
        blocks = {ModelScript::text("The first shot is warm, the second cool.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }

  QJsonObject resultOf(const QString& id) const {
    for (const QJsonObject& block : toolResults())
      if (block.value("tool_use_id") == id) return block;
    return {};
  }
  static QJsonObject jsonContent(const QJsonObject& block) {
    return QJsonDocument::fromJson(block.value("content").toString().toUtf8()).object();
  }
};

TEST_F(LookToolsRun, CapturesReadsAndMeasuresWithoutChangingTheDocument) {
  const QString warm = generated("warm.mp4", "0xC88C5A");
  const QString cool = generated("cool.mp4", "0x5A82C8");
  ASSERT_FALSE(warm.isEmpty() || cool.isEmpty());
  ProjectState start;
  VideoClip first;
  first.name = "warm";
  first.sourceURL = QUrl::fromLocalFile(warm);
  first.sourceDuration = 2;
  VideoClip second = first;
  second.id = QUuid::createUuid();
  second.name = "cool";
  second.sourceURL = QUrl::fromLocalFile(cool);
  second.timelineStart = 2;
  start.clips = {first, second};
  store.load(start);
  warmId = uuidText(first.id);

  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });
  run("How do these two shots sit together?");
  EXPECT_EQ(reportedOutcome(), "finished");

  // The picture the model saw is the frame capture's at that time.
  const QJsonArray look = resultOf("look").value("content").toArray();
  ASSERT_EQ(look.size(), 2) << QJsonDocument(resultOf("look")).toJson().toStdString();
  const QJsonObject source = look.at(0).toObject().value("source").toObject();
  EXPECT_EQ(source.value("media_type"), "image/jpeg");
  const QImage seen =
      QImage::fromData(QByteArray::fromBase64(source.value("data").toString().toLatin1()), "JPG")
          .convertToFormat(QImage::Format_RGBA8888);
  const FrameCapture::Capture expected = FrameCapture::captureNow(start, 1.0);
  const QImage reference =
      QImage::fromData(QByteArray::fromBase64(expected.jpegBase64.toLatin1()), "JPG")
          .convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(seen.size(), reference.size());
  EXPECT_EQ(std::max(seen.width(), seen.height()), 768);
  double difference = 0;
  for (int y = 0; y < seen.height(); y += 7)
    for (int x = 0; x < seen.width(); x += 7) {
      const QColor a = seen.pixelColor(x, y), b = reference.pixelColor(x, y);
      difference = std::max({difference, double(std::abs(a.red() - b.red())),
                             double(std::abs(a.green() - b.green())),
                             double(std::abs(a.blue() - b.blue()))});
    }
  EXPECT_LE(difference, 4);
  const QJsonObject caption =
      QJsonDocument::fromJson(look.at(1).toObject().value("text").toString().toUtf8()).object();
  EXPECT_EQ(caption.value("timeSeconds").toDouble(), 1.0);
  EXPECT_EQ(caption.value("scopes").toObject(), expected.stats.toJson());

  // The warm clip reads warmer.
  const QJsonArray rows = jsonContent(resultOf("all")).value("clips").toArray();
  ASSERT_EQ(rows.size(), 2) << QJsonDocument(resultOf("all")).toJson().toStdString();
  EXPECT_EQ(rows.at(0).toObject().value("name"), "warm");
  EXPECT_GT(rows.at(0).toObject().value("warmth").toDouble(),
            rows.at(1).toObject().value("warmth").toDouble() + 20);

  const QJsonObject measured = jsonContent(resultOf("clip"));
  EXPECT_EQ(measured.value("clip"), "warm");
  EXPECT_EQ(measured.value("samples").toArray().size(), 3);
  EXPECT_EQ(measured.value("note"), "Exposure is steady across the shot.");

  EXPECT_EQ(store.state(), start);
  EXPECT_TRUE(store.undoStack().isEmpty());
}

}  // namespace
