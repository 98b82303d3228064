// A whole agent run that reframes a wide shot for a vertical delivery: the
// model asks "reframe_clip" for 9:16 on a 1920 × 1080 shot in which a face
// drifts right from well left of the centre, through the session's own
// executor against the stand-in backend. The ratio and the transform are two
// undo steps, the timeline checker passes on every document the run and the
// undos publish, and the exported vertical movie keeps the face in its
// middle third, where a centred crop would not show it at all.

#include "Agent/Run/RunFixture.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/Model/ModelJson.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Vision/FaceDetector.h"
#include "support/ExportFrames.h"
#include "support/ModelRequests.h"

#include <QImage>

namespace {

// The astronaut's head (x 130…330, y 20…230 of the 512-pixel portrait, the
// face at x 183…272) drawn 2.5 times its size on a dark 1920 × 1080 frame,
// moving 25 px a second to the right: the face's centre goes from x 600
// (0.31 of the width) at 0 s to 700 at 4 s. 10 frames a second.
constexpr double kFaceStartX = 600;
constexpr double kFaceSpeed = 25;

QString driftingFace(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("drifting-face.mp4"));
  const int left = int(kFaceStartX - (227.5 - 130) * 2.5);
  const bool made = TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "color=c=0x283038:size=1920x1080:rate=10", "-loop", "1", "-i",
       QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/astronaut.jpg"), "-filter_complex",
       QStringLiteral("[1:v]crop=200:210:130:20,scale=500:525[head];"
                      "[0:v][head]overlay=x='%1+%2*t':y=280:shortest=0")
           .arg(left)
           .arg(kFaceSpeed),
       "-t", "4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
  return made ? path : QString();
}

class ReframeRun : public RunFixture {
 protected:
  QTemporaryDir media;
  QString clipId;
  QJsonObject answer;  // what "reframe_clip" told the model

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    if (latest.contains("frame")) answer = latest.value("frame");
    QList<QJsonObject> blocks;
    if (answer.isEmpty())
      blocks = {
          ModelScript::toolUse("frame", "reframe_clip", {{"clipId", clipId}, {"ratio", "9:16"}})};
    else
      blocks = {ModelScript::text("The shot is reframed for 9:16 and follows her face.")};
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }
};

TEST_F(ReframeRun, AVerticalCropFollowsTheFaceInTwoUndoSteps) {
  ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
  const QString file = driftingFace(media);
  ASSERT_FALSE(file.isEmpty());
  AssetCache::clear();
  VideoClip shot;
  shot.name = "drift.mp4";
  shot.sourceURL = QUrl::fromLocalFile(file);
  shot.sourceDuration = 4;
  ProjectState start;
  start.clips = {shot};
  store.load(start);
  clipId = uuidText(shot.id);

  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });
  EditFixtures::CheckEveryStep checked(store);
  run("Make this shot vertical for a story and keep her in frame.");
  EXPECT_EQ(reportedOutcome(), "finished");
  // A long clip samples for minutes: the call is watched under the long limit.
  EXPECT_EQ(limits, (QList<std::pair<QString, bool>>{{"reframe_clip", false}}));
  EXPECT_EQ(ToolCallRules::sequentialSeconds("reframe_clip"), 600);

  ASSERT_EQ(answer.value("ok"), true) << QJsonDocument(answer).toJson().toStdString();
  EXPECT_EQ(answer.value("canvas").toString(), "9:16");
  EXPECT_EQ(answer.value("clipSize").toString(), "1920x1080");
  EXPECT_EQ(answer.value("samples").toInt(), 9);
  EXPECT_EQ(answer.value("tracked").toInt(), 9);
  EXPECT_GT(answer.value("keyframes").toInt(), 2);  // the crop moves with her

  // Two undo steps: the transform, then the ratio.
  const ProjectState reframed = store.state();
  ASSERT_EQ(store.undoStack().size(), 2);
  ASSERT_TRUE(reframed.clips[0].transform);
  EXPECT_EQ(reframed.clips[0].transform->scale, 3.16);
  store.undo();
  EXPECT_EQ(store.state().ratio, CanvasRatio::vertical);
  EXPECT_FALSE(store.state().clips[0].transform);
  store.undo();
  EXPECT_EQ(store.state(), start);
  store.redo();
  store.redo();
  EXPECT_EQ(store.state(), reframed);
  EXPECT_EQ(checked.steps(), 6);

  // The exported movie, 720 × 1280, twice a second: the face in the middle
  // third of every frame.
  const ExportFrames::Exported movie = ExportFrames::exportAndDecode(
      reframed, media.filePath("vertical.mp4"), Exporter::Resolution::hd720, {.filter = "fps=2"});
  ASSERT_FALSE(movie.error) << movie.error.value_or(QString()).toStdString();
  constexpr int kWidth = 720, kHeight = 1280;
  constexpr qsizetype kFrame = qsizetype(kWidth) * kHeight * 3;
  ASSERT_GE(movie.frames.size(), 6 * kFrame);
  FaceDetector faces;
  for (qsizetype f = 0; f * kFrame < movie.frames.size(); ++f) {
    SCOPED_TRACE(f);
    const QImage frame(reinterpret_cast<const uchar*>(movie.frames.constData() + f * kFrame),
                       kWidth, kHeight, kWidth * 3, QImage::Format_RGB888);
    const QList<QRectF> found = faces.detect(frame);
    ASSERT_FALSE(found.isEmpty());
    EXPECT_GT(found.first().center().x(), 1.0 / 3);
    EXPECT_LT(found.first().center().x(), 2.0 / 3);
  }
}

}  // namespace
