// A whole agent run that imports a folder through "import_media", against a
// scripted model on the stand-in backend: the clip lands on V1 with its
// sound linked on A1, and the model reads the placement from the result.

#include "Agent/Run/RunFixture.h"

#include "Engine/Model/ModelJson.h"
#include "support/TestSupport.h"

#include <QJsonArray>

#include <QDir>
#include <QTemporaryDir>

namespace {

class ImportRun : public RunFixture {
 protected:
  QHash<QString, QJsonObject> results;

  Reply modelTurn(const StandInBackend::Request& request, const QString& folder) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QJsonArray messages = body.value("messages").toArray();
    int turns = 0;
    for (const QJsonValue& m : messages) turns += m.toObject().value("role") == "assistant";
    for (const QJsonValue& b : messages.last().toObject().value("content").toArray())
      if (b.toObject().value("type") == "tool_result")
        results.insert(
            b.toObject().value("tool_use_id").toString(),
            QJsonDocument::fromJson(b.toObject().value("content").toString().toUtf8()).object());
    const QList<QJsonObject> blocks =
        turns == 0
            ? QList<QJsonObject>{ModelScript::toolUse("imp", "import_media", {{"path", folder}})}
            : QList<QJsonObject>{ModelScript::text("Your footage is on the timeline.")};
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }
};

TEST_F(ImportRun, TheModelImportsAFolderOntoTheTimeline) {
  QTemporaryDir home;
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", home.path().toUtf8());
  const QString folder = home.filePath("shoot");
  QDir().mkpath(folder);
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=1",
                                      "-f", "lavfi", "-i", "sine=duration=1", "-shortest", "-c:v",
                                      "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                      folder + "/interview.mp4"}));

  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute, [this](const StandInBackend::Request& r) {
    return modelTurn(r, QStringLiteral("~/shoot"));
  });
  run("Bring in the footage in ~/shoot.");
  qputenv("HOME", savedHome);

  EXPECT_EQ(reportedOutcome(), "finished");
  ASSERT_TRUE(results.contains("imp"));
  const QJsonObject out = results.value("imp");
  EXPECT_EQ(out.value("importedCount").toInt(), 1);
  EXPECT_EQ(out.value("foldersWalked").toInt(), 1);
  const ProjectState& s = store.state();
  ASSERT_EQ(s.library.size(), 1);
  EXPECT_EQ(s.library.at(0).name, "interview");
  ASSERT_EQ(s.clips.size(), 1);
  ASSERT_EQ(s.audio.size(), 1);
  EXPECT_EQ(s.clips.at(0).track, 0);
  EXPECT_TRUE(s.clips.at(0).isMuted);
  EXPECT_EQ(s.clips.at(0).linkID, s.audio.at(0).linkID);
  EXPECT_EQ(out.value("placedOnTimeline").toArray().at(0).toObject().value("clipId").toString(),
            uuidText(s.clips.at(0).id));
  EXPECT_NEAR(s.clips.at(0).sourceDuration, 1, 0.1);
}

}  // namespace
