// A whole agent run that grades: on three generated clips (neutral, too
// warm, too dark) the model puts a vignette on all of them, lifts the dark
// one, then matches the other two to the neutral one. Each call is one
// undo step and undo walks back through each state; after the match the
// frames read close to the neutral clip (the lifted one within ΔE 3, the
// warm one as far as its temperature window lets it), with the vignette in
// the corners.

#include "Agent/Run/RunFixture.h"
#include "Engine/Color/ClipColour.h"
#include "Engine/Color/ColorCompare.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Model/ModelJson.h"

#include <QCoro/QCoroTask>
#include <QDir>

namespace {

class GradeRun : public RunFixture {
 protected:
  QTemporaryDir media;
  int turn = 0;
  QList<VideoClip> clips;
  QList<ProjectState> afterTurn;  // the document when each model turn began

  QString generated(const QString& name, const QString& colour) {
    const QString path = QDir(media.path()).filePath(name);
    const bool made = TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "color=c=" + colour + ":s=320x180:r=10", "-t", "2", "-pix_fmt",
         "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", path});
    return made ? path : QString();
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    if (!request.json().contains("messages")) return Reply::json(200, QJsonObject{});
    afterTurn.append(store.state());
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {ModelScript::toolUse(
            "vignette", "add_clip_effect",
            {{"clipId", "all"}, {"kind", "vignette"}, {"vignetteAmount", 60}})};
        break;
      case 1:
        blocks = {ModelScript::toolUse("lift", "set_clip_grade",
                                       {{"clipId", uuidText(clips.at(2).id)}, {"exposure", 0.3}})};
        break;
      case 2:
        blocks = {ModelScript::toolUse("match", "match_grade",
                                       {{"matchClipId", uuidText(clips.at(0).id)},
                                        {"maxPasses", 3},
                                        {"matchTexture", false}})};
        break;
      default:
        blocks = {ModelScript::text("The three shots now sit together.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }

  QJsonObject resultOf(const QString& id) const {
    for (const QJsonObject& block : toolResults())
      if (block.value("tool_use_id") == id)
        return QJsonDocument::fromJson(block.value("content").toString().toUtf8()).object();
    return {};
  }
};

TEST_F(GradeRun, VignetteGradeAndMatchAreOneStepEach) {
  const QString neutral = generated("neutral.mp4", "0x808080");
  const QString warm = generated("warm.mp4", "0x9A8070");
  const QString dark = generated("dark.mp4", "0x585858");
  ASSERT_FALSE(neutral.isEmpty() || warm.isEmpty() || dark.isEmpty());
  ProjectState start;
  const QStringList files{neutral, warm, dark};
  const QStringList names{"neutral", "warm", "dark"};
  for (int i = 0; i < 3; ++i) {
    VideoClip c;
    c.name = names.at(i);
    c.sourceURL = QUrl::fromLocalFile(files.at(i));
    c.sourceDuration = 2;
    c.timelineStart = 2.0 * i;
    start.clips.append(c);
    clips.append(c);
  }
  store.load(start);

  options.toolRunner = {};
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });
  run("Put a soft vignette on everything, lift the dark shot, then match it all to the first.");
  EXPECT_EQ(reportedOutcome(), "finished");
  ASSERT_EQ(resultOf("vignette").value("clipsAffected").toInt(), 3);
  ASSERT_EQ(resultOf("lift").value("ok"), QJsonValue(true));
  const QJsonObject match = resultOf("match");
  ASSERT_EQ(match.value("ok"), QJsonValue(true)) << QJsonDocument(match).toJson().toStdString();
  EXPECT_EQ(match.value("clipsMatched").toInt(), 2);

  // One step per call; undo walks back through each state.
  ASSERT_EQ(afterTurn.size(), 4);
  EXPECT_EQ(store.undoStack().size(), 3);
  const ProjectState matched = store.state();
  for (int i = 2; i >= 0; --i) {
    store.undo();
    EXPECT_EQ(store.state(), afterTurn.at(i)) << "undo " << 3 - i;
  }
  for (int i = 0; i < 3; ++i) store.redo();
  EXPECT_EQ(store.state(), matched);

  // After the match each clip reads no farther from the neutral one than
  // before, in colour and in brightness; the lifted one within ΔE 3.
  ProjectStore before;
  before.load(afterTurn.at(2));
  const auto readOf = [&](ProjectStore& in, const VideoClip& c) {
    return QCoro::waitFor(
        ClipColour::read(&in, c, std::nullopt, std::nullopt, ClipColour::Services{}));
  };
  const auto reference = readOf(store, clips.at(0));
  ASSERT_TRUE(reference);
  for (int i = 1; i < 3; ++i) {
    const auto read = readOf(store, clips.at(i));
    const auto unmatched = readOf(before, clips.at(i));
    ASSERT_TRUE(read && unmatched);
    // ΔE weighs colour; the tone gap weighs brightness.
    EXPECT_LE(read->seam(*reference).deltaE, unmatched->seam(*reference).deltaE)
        << names.at(i).toStdString();
    EXPECT_LT(std::abs(read->median - reference->median),
              std::abs(unmatched->median - reference->median) + 0.05)
        << names.at(i).toStdString();
  }
  const auto lifted = readOf(store, clips.at(2));
  EXPECT_LT(lifted->seam(*reference).deltaE, 3);
  // The warm one reads as skin, so its temperature may move 30 at most and
  // its saturation 40 in one match: it ends near ΔE 10 from about 20, not
  // under 3, but clearly closer.
  const auto warmed = readOf(store, clips.at(1));
  const auto warmBefore = readOf(before, clips.at(1));
  EXPECT_LT(warmed->seam(*reference).deltaE, 0.6 * warmBefore->seam(*reference).deltaE);
  EXPECT_LE(store.state().clips.at(1).primaryGrade().temperature, -30);  // as far as allowed
  // The vignette darkens the corners.
  const FrameCapture::Rendered frame = FrameCapture::renderedFrameNow(store.state(), 1, 384);
  const QImage& image = frame.image;
  EXPECT_LT(qGray(image.pixel(2, 2)) + 10,
            qGray(image.pixel(image.width() / 2, image.height() / 2)));
}

}  // namespace
