// A whole agent run that rebuilds a reference shot: the model studies a
// generated three-second title rising over paper (the real pixel study and
// motion trace, the vision reading served by the stand-in backend) and
// scaffolds it. One motion clip with one web layer lands on the timeline,
// and its baked frame at 2.5 s holds the title where the reference has it.

#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ScaffoldTool.h"
#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Agent/Recreation/VisionReader.h"
#include "Agent/Run/StudyRunFixture.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/WebMotion/WebBake.h"
#include "Engine/WebMotion/WebMotionBaker.h"
#include "Platform/Web/DevToolsBrowser.h"
#include "QorPixels/Raster.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRefW = 480;
constexpr int kRefH = 270;
constexpr int kRefFps = 15;
const QString kTitle = QStringLiteral("RISE UP");

// The title's top edge (pixels) at `t`: 70 px low at the start, in place
// from 1 s on, eased out.
double titleTop(double t) {
  const double p = std::clamp(t, 0.0, 1.0);
  return 100 + 70 * std::pow(1 - p, 2);
}

QImage referenceFrame(double t) {
  QImage image(kRefW, kRefH, QImage::Format_RGB32);
  image.fill(QColor(0xF4, 0xF1, 0xEA));
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(44);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x1A, 0x1A, 0x1A));
  p.drawText(QRectF(96, titleTop(t), 360, 70), Qt::AlignLeft | Qt::AlignTop, kTitle);
  return image;
}

// The content box of a picture, in frame fractions.
QorPixels::Box inkBox(const QImage& picture) {
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  const std::optional<QorPixels::Raster> raster = QorPixels::Raster::make(
      rgba.width(), rgba.height(), rgba.constBits(), size_t(rgba.bytesPerLine()));
  if (!raster) return {};
  return raster->foregroundMask(0.33).contentBox();
}

std::string boxText(const QorPixels::Box& b) {
  return QString::asprintf("(%.3f, %.3f, %.3f × %.3f)", b.x, b.y, b.w, b.h).toStdString();
}

class StudyScaffoldRun : public StudyRunFixture {
 protected:
  QTemporaryDir media{QDir::homePath() + QStringLiteral("/qor-scaffold-run-XXXXXX")};
  QString reference;
  QString studyId;
  int turn = 0;
  int visionRequests = 0;

  // Three seconds of the title rising, drawn frame by frame and encoded.
  QString risingTitle() {
    return encodedReference(media, 3, kRefFps, [](double t) { return referenceFrame(t); });
  }

  // The vision model's answer: the title in every frame sent, at the box
  // the reference has it at that time ("Frame i at T.TTs:").
  Reply visionReading(const StandInBackend::Request& request) {
    ++visionRequests;
    QJsonArray frames;
    for (const auto& [index, t] : visionFrames(request)) {
      const QorPixels::Box box = inkBox(referenceFrame(t));
      frames.append(QJsonObject{
          {"index", index},
          {"texts",
           QJsonArray{QJsonObject{
               {"text", kTitle},
               {"box", QJsonObject{{"x", box.x}, {"y", box.y}, {"w", box.w}, {"h", box.h}}},
               {"sizeRel", box.h},
               {"weight", "bold"},
               {"style", "sans"},
               {"color", "#1A1A1A"},
               {"align", "left"}}}},
          {"background", QJsonObject{{"kind", "flat"}, {"colors", QJsonArray{"#F4F1EA"}}}}});
    }
    const QJsonObject reading{{"frames", frames},
                              {"grammars", QJsonArray{"type"}},
                              {"palette", QJsonArray{"#F4F1EA", "#1A1A1A"}}};
    return ModelScript::reply({ModelScript::text(
        QString::fromUtf8(QJsonDocument(reading).toJson(QJsonDocument::Compact)))});
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    if (!request.json().contains("messages")) return Reply::json(200, QJsonObject{});
    if (request.json()["system"].toArray().at(0).toObject()["text"].toString() ==
        ReferenceVision::systemPrompt())
      return visionReading(request);
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {
            ModelScript::toolUse("study", "study_reference_shot",
                                 {{"path", reference}, {"fromSeconds", 0}, {"toSeconds", 3}})};
        break;
      case 1: {
        const QJsonArray content = resultOf("study").value("content").toArray();
        const QString text = content.isEmpty() ? QString() : content.last()["text"].toString();
        const qsizetype at = text.indexOf(u'{');
        studyId = QJsonDocument::fromJson(text.mid(at).toUtf8()).object()["studyId"].toString();
        blocks = {ModelScript::toolUse("scaffold", "scaffold_from_study",
                                       {{"studyId", studyId}, {"atSeconds", 0}})};
        break;
      }
      default:
        blocks = {ModelScript::text("The title shot is rebuilt on the timeline.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }

  QJsonObject resultOf(const QString& id) const {
    for (const QJsonObject& block : toolResults())
      if (block.value("tool_use_id") == id) return block;
    return {};
  }
};

TEST_F(StudyScaffoldRun, StudiesATitleShotAndRebuildsItWhereTheReferenceHasIt) {
  if (Web::DevToolsBrowser::findProgram().isEmpty()) GTEST_SKIP() << "no headless browser";
  reference = risingTitle();
  ASSERT_FALSE(reference.isEmpty());
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });
  run("Make an intro like 0:00–0:03 of this reference");
  EXPECT_EQ(reportedOutcome(), "finished");

  // The study: read through the stand-in, kept under its id.
  EXPECT_EQ(visionRequests, 1);
  ASSERT_FALSE(studyId.isEmpty()) << QJsonDocument(resultOf("study")).toJson().toStdString();
  const std::optional<StudyTools::StoredStudy> study =
      session->executor().reference->studies.find(studyId);
  ASSERT_TRUE(study);
  ASSERT_TRUE(study->vision);
  ASSERT_TRUE(study->vision->settled());
  EXPECT_EQ(study->vision->settled()->texts.value(0).text, kTitle);

  // The scaffold: one motion clip of one web layer, in one undo step.
  const QJsonObject scaffolded =
      QJsonDocument::fromJson(resultOf("scaffold").value("content").toString().toUtf8()).object();
  ASSERT_EQ(scaffolded.value("ok"), QJsonValue(true))
      << QJsonDocument(scaffolded).toJson().toStdString();
  const ProjectState end = store.state();
  ASSERT_EQ(end.motions.size(), 1);
  const MotionClip& clip = end.motions.first();
  ASSERT_EQ(clip.spec.layers.size(), 1);
  EXPECT_EQ(clip.spec.layers.first().kind, MotionLayer::Kind::web);
  EXPECT_NEAR(clip.duration(), 3.0, 1e-6);
  EXPECT_EQ(store.undoStack().size(), 1);
  for (const QJsonValue& line : scaffolded.value("webBake").toArray())
    EXPECT_TRUE(line.toString().startsWith("FRAMING:")) << line.toString().toStdString();

  // The baked movie's frame at 2.5 s against the reference's.
  const QList<WebMotionBaker::Job> jobs =
      WebMotionBaker::webJobs(clip.spec.layers, canvasRatioRenderSize(end.ratio), clip.duration());
  ASSERT_EQ(jobs.size(), 1);
  const QString movie = WebMotionBaker::moviePath(jobs.first());
  ASSERT_TRUE(QFileInfo::exists(movie)) << movie.toStdString();
  const QString still = media.filePath(QStringLiteral("baked.png"));
  ASSERT_TRUE(TestSupport::runFfmpeg({"-ss", "2.5", "-i", movie, "-frames:v", "1", still}));
  QImage baked(still);
  ASSERT_FALSE(baked.isNull());
  // Over the paper, as the clip shows it.
  QImage onPaper(baked.size(), QImage::Format_RGB32);
  onPaper.fill(QColor(0xF4, 0xF1, 0xEA));
  QPainter(&onPaper).drawImage(0, 0, baked);
  if (qEnvironmentVariableIsSet("QOR_SCAFFOLD_RUN_FRAME"))
    onPaper.save(qEnvironmentVariable("QOR_SCAFFOLD_RUN_FRAME"));

  const QorPixels::Box want = inkBox(referenceFrame(2.5));
  const QorPixels::Box got = inkBox(onPaper);
  SCOPED_TRACE("reference " + boxText(want) + ", baked " + boxText(got));
  ASSERT_GT(want.w, 0.3);  // the reference's title is there to compare with
  EXPECT_NEAR(got.x, want.x, 0.05);
  EXPECT_NEAR(got.y, want.y, 0.05);
  EXPECT_NEAR(got.w, want.w, 0.05);
  EXPECT_NEAR(got.h, want.h, 0.05);
}

}  // namespace
