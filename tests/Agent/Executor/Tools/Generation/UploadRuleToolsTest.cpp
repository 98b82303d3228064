// The upload rule of the tools that send a file's picture or sound out of
// the machine, through the executor as the agent calls them: a library item
// or clip whose file is hidden, outside the home folder or in qor's private
// data folder is refused before any of it is read or sent, whatever the
// tool; qor's own generated media may go.

#include "Agent/Executor/AgentExecutor.h"
#include "Agent/Executor/Tools/Generation/VideoTools.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/AppPaths.h"
#include "support/AgentTestSupport.h"
#include "support/MediaFiles.h"
#include "support/RecordBuilders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class UploadRule : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
    auto tools = std::make_shared<ToolServices>(*ToolServices::defaults());
    VideoTools::Services& s = tools->video;
    // Whatever reaches a video service is counted and goes no further.
    s.frame = [this](QString path, FrameCapture::Allowance, double,
                     std::optional<ClipTransform>) -> QCoro::Task<QByteArray> {
      sent_ << path;
      co_return stillJPEG();
    };
    s.scene = [this](VideoGen::SceneRequest,
                     CancelFlag) -> QCoro::Task<Result<VideoGen::GeneratedVideo>> {
      sent_ << QStringLiteral("generate_video");
      co_return QorError::hostedFailed(QStringLiteral("stand-in video service"));
    };
    s.transition = [this](VideoGen::TransitionRequest,
                          CancelFlag) -> QCoro::Task<Result<VideoGen::GeneratedVideo>> {
      sent_ << QStringLiteral("generate_transition");
      co_return QorError::hostedFailed(QStringLiteral("stand-in video service"));
    };
    executor_.store = &store_;
    executor_.services = tools;
  }
  void TearDown() override { qputenv("HOME", savedHome_); }

  static QByteArray stillJPEG() {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
  }

  // A still, a sound and a "movie" in `folder` (the movie is never decoded:
  // the frame service is the fake above).
  static void fill(const QString& folder) {
    QDir().mkpath(folder);
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(folder + "/still.png"));
    for (const char* name : {"tone.wav", "shot.mov"}) {
      QFile f(folder + "/" + name);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(MediaFiles::silentWav());
    }
  }

  // The project: the still in the library, two butted V1 shots of the movie
  // and an audio item of the sound, all from `folder`.
  void load(const QString& folder) {
    ProjectState s;
    MediaAsset still = RecordBuilders::mediaAsset(QUrl::fromLocalFile(folder + "/still.png"), 0,
                                                  true, false, "still.png");
    still.isImage = true;
    s.library.append(still);
    const QUrl movie = QUrl::fromLocalFile(folder + "/shot.mov");
    s.clips.append(RecordBuilders::videoClip(0, 2, 0, movie, "left"));
    s.clips.append(RecordBuilders::videoClip(2, 2, 0, movie, "right"));
    s.audio.append(RecordBuilders::audioClip(0, 1, 0, QUrl::fromLocalFile(folder + "/tone.wav")));
    store_.load(s);
    stillID_ = uuidText(still.id);
    shotID_ = uuidText(s.clips.front().id);
    soundID_ = uuidText(s.audio.front().id);
  }

  QJsonObject input(const char* tool) const {
    const QString name = QLatin1String(tool);
    if (name == u"generate_video")
      return {{"prompt", "the still comes alive"}, {"animateAssetId", stillID_}};
    if (name == u"generate_transition") return {{"prompt", "through glass"}, {"atCutSeconds", 2}};
    if (name == u"preview_cut") return {{"atCutSeconds", 2}};
    if (name == u"track_subject") return {{"clipId", shotID_}, {"subject", "the dog"}};
    return {{"clipId", soundID_}};  // the sound tools and get_transcript
  }

  QJsonObject run(const char* tool) {
    return AgentTestSupport::await(executor_.execute(QLatin1String(tool), input(tool)), 60000)
        .json.toObject();
  }

  QTemporaryDir home_;
  QTemporaryDir outside_{QDir::tempPath() + "/qor-outside-XXXXXX"};
  QByteArray savedHome_;
  ProjectStore store_;
  AgentExecutor executor_;
  QString stillID_, shotID_, soundID_;
  QStringList sent_;
};

const char* const kTools[] = {"generate_video",        "generate_transition",   "preview_cut",
                              "isolate_voice_on_clip", "clone_voice_from_clip", "track_subject",
                              "get_transcript"};

TEST_F(UploadRule, EveryToolRefusesToSendAFileTheReadRuleRefuses) {
  struct Place {
    const char* name;
    QString folder;
  };
  const Place places[] = {
      {"a hidden folder in home", home_.filePath(".hidden")},
      {"outside the home folder", outside_.path()},
      {"qor's private data folder", AppPaths::dataFolder(QStringLiteral("upload-rule"))},
  };
  for (const Place& p : places) {
    fill(p.folder);
    load(p.folder);
    const ProjectState before = store_.state();
    for (const char* tool : kTools) {
      SCOPED_TRACE(std::string(tool) + ", " + p.name);
      sent_.clear();
      const QJsonObject a = run(tool);
      EXPECT_EQ(a.value("cause").toString(), "outside_allowed_folders")
          << QJsonDocument(a).toJson().toStdString();
      EXPECT_TRUE(a.value("error").toString().startsWith("Refused: "));
      EXPECT_EQ(sent_, QStringList());
      EXPECT_EQ(store_.state(), before);
    }
  }
}

TEST_F(UploadRule, AllowedPlacesAndQorsOwnMediaGoOut) {
  for (const QString& folder : {home_.filePath("Videos"),
                                AppPaths::dataFolder(QStringLiteral("sounds")) + "/upload-rule"}) {
    SCOPED_TRACE(folder.toStdString());
    fill(folder);
    load(folder);
    for (const char* tool : {"generate_video", "generate_transition"}) {
      SCOPED_TRACE(tool);
      sent_.clear();
      const QJsonObject a = run(tool);
      EXPECT_NE(a.value("cause").toString(), "outside_allowed_folders");
      EXPECT_TRUE(sent_.contains(QLatin1String(tool))) << sent_.join(", ").toStdString();
    }
    EXPECT_FALSE(FileTools::uploadRefusal(folder + "/tone.wav", store_.state()));
  }
  // A hidden name below the data folder, or a private folder of it, is not
  // qor's media.
  EXPECT_TRUE(FileTools::uploadRefusal(AppPaths::dataRoot() + "/sounds/.keys/a.wav", {}));
  EXPECT_TRUE(FileTools::uploadRefusal(AppPaths::dataRoot() + "/conversations/a.json", {}));
  EXPECT_TRUE(FileTools::uploadRefusal(QUrl("https://example.org/a.png"), {}));
}

}  // namespace
