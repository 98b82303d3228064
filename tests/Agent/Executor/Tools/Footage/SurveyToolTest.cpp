// "survey_footage" through the dispatch: which target a call surveys, the
// tile count and range it asks for (read back from the times delivered by
// an all-keyframe file, where each asked time is its own frame), the text
// naming the time basis, its errors, and the read rule on paths with the
// references folder admitted. The document never changes.

#include "Agent/Executor/Tools/Footage/SurveyTool.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Executor/Tools/ToolHarness.h"
#include "Engine/Model/MediaSource.h"
#include "Platform/AppPaths.h"
#include "support/RecordBuilders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace surveytest {

using namespace tooltest;

// 10 s of 320×180 at 20 fps, every picture a keyframe, in `folder`.
QString keyframeFilm(const QString& folder) {
  QDir().mkpath(folder);
  const QString path = folder + "/film.mp4";
  if (QFileInfo(path).size() > 0) return path;
  const QString partial = folder + "/film.part.mp4";
  const bool made = TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=20", "-t",
                                            "10", "-pix_fmt", "yuv420p", "-c:v", "libx264",
                                            "-preset", "ultrafast", "-g", "1", partial});
  return made && QFile::rename(partial, path) ? path : QString();
}

QString mediaFolder() { return TestSupport::sandboxRoot() + "/survey-media"; }

ToolResult runRaw(Harness& h, const QJsonObject& input) {
  ToolContext context{&h.store, &h.playback, nullptr, nullptr, false};
  return AgentTestSupport::await(ToolDispatch::run(context, "survey_footage", input), 120000);
}

QString described(const ToolResult& r) {
  return r.isImage() ? r.text : QString::fromUtf8(QJsonDocument(r.json.toObject()).toJson());
}

// The times a sheet's text lists, and the basis it names.
struct Listed {
  QString basis;
  QList<double> times;
};
Listed listed(const QString& text) {
  static const QRegularExpression shape(
      "^Contact sheet, reading order left to right then down\\. Tile timestamps \\((timeline "
      "seconds|source seconds)\\): \\[(.*)\\]$");
  const QRegularExpressionMatch m = shape.match(text);
  if (!m.hasMatch()) return {};
  Listed out{m.captured(1), {}};
  for (const QString& t : m.captured(2).split(", ", Qt::SkipEmptyParts))
    out.times.append(t.toDouble());
  return out;
}

class Survey : public ::testing::Test {
 protected:
  void SetUp() override {
    film_ = keyframeFilm(mediaFolder());
    if (film_.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the fixture";
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
    video_ = RecordBuilders::mediaAsset(QUrl::fromLocalFile(film_), 10);
    sound_ = RecordBuilders::mediaAsset(QUrl::fromLocalFile(mediaFolder() + "/missing.m4a"), 30);
    sound_.hasVideo = false;
    ProjectState s;
    s.library = {sound_, video_};
    s.clips.append(RecordBuilders::videoClip(0, 10, 0, QUrl::fromLocalFile(film_), "film"));
    // The fixtures' folder is attached, so the read rule admits it.
    MediaSource source;
    source.path = mediaFolder();
    s.sources.append(source);
    h_.load(s);
  }
  void TearDown() override {
    if (!savedHome_.isNull()) qputenv("HOME", savedHome_);
  }

  QTemporaryDir home_;
  QByteArray savedHome_;
  QString film_;
  MediaAsset video_, sound_;
  Harness h_;
};

TEST_F(Survey, TargetCountAndRange) {
  const QString id = idOf(video_.id);
  const QList<double> fourOfTen{1.3, 3.8, 6.3, 8.8};  // 1.25, 3.75, 6.25, 8.75 rounded
  struct Case {
    const char* name;
    QJsonObject input;
    const char* basis;
    int tiles;
    QList<double> times;  // when given, exactly these
  };
  const Case cases[] = {
      {"no input: the timeline, 20 tiles", {}, "timeline seconds", 20, {}},
      {"count 2 asks for 4", {{"count", 2}}, "timeline seconds", 4, fourOfTen},
      {"count 100 asks for 35", {{"count", 100}}, "timeline seconds", 35, {}},
      {"count 7.9 asks for 7", {{"count", 7.9}}, "timeline seconds", 7, {}},
      {"a library asset in source seconds",
       {{"mediaId", id}, {"count", 4}},
       "source seconds",
       4,
       fourOfTen},
      {"a range",
       {{"mediaId", id}, {"fromSeconds", 2}, {"toSeconds", 6}, {"count", 4}},
       "source seconds",
       4,
       {2.5, 3.5, 4.5, 5.5}},
      {"ends outside the file are held to it",
       {{"mediaId", id}, {"fromSeconds", -5}, {"toSeconds", 99}, {"count", 4}},
       "source seconds",
       4,
       fourOfTen},
      {"a file by path", {{"path", film_}, {"count", 4}}, "source seconds", 4, fourOfTen},
      {"the asset wins over a path",
       {{"mediaId", id}, {"path", "/nowhere.mp4"}, {"count", 4}},
       "source seconds",
       4,
       fourOfTen},
      {"an empty path and a numeric id count as absent",
       {{"path", ""}, {"mediaId", 7}, {"count", 4}},
       "timeline seconds",
       4,
       fourOfTen},
  };
  const qint64 revision = h_.store.revision();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult result = runRaw(h_, c.input);
    ASSERT_TRUE(result.isImage()) << described(result).toStdString();
    EXPECT_EQ(result.mediaType, "image/jpeg");
    const Listed l = listed(result.text);
    EXPECT_EQ(l.basis, c.basis) << result.text.toStdString();
    EXPECT_EQ(l.times.size(), c.tiles) << result.text.toStdString();
    if (!c.times.isEmpty()) EXPECT_EQ(l.times, c.times) << result.text.toStdString();
    // Five 280-px tiles a row, 158 + 16 px high at 16:9.
    const QImage sheet = QImage::fromData(QByteArray::fromBase64(result.base64.toLatin1()), "JPG");
    EXPECT_EQ(sheet.size(), QSize(1400, (c.tiles + 4) / 5 * (158 + 16)));
  }
  EXPECT_EQ(h_.store.revision(), revision);
  EXPECT_EQ(h_.undoSteps(), 0);
}

TEST_F(Survey, Errors) {
  const QString notMedia = mediaFolder() + "/notes.mp4";
  {
    QFile f(notMedia);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a movie");
  }
  const auto failure = [](const QString& text) {
    return QJsonObject{{"error", text}, {"cause", "unknown"}, {"retryable", true}};
  };
  struct Case {
    const char* name;
    QJsonObject input;
    QJsonObject expected;  // empty: any retryable failure with a text
  };
  const Case cases[] = {
      {
          "an empty range",
          {{"fromSeconds", 10}, {"toSeconds", 10}},
          failure("Capture failed: Empty time range"),
      },
      {
          "a range past the file",
          {{"mediaId", idOf(video_.id)}, {"fromSeconds", 12}},
          failure("Capture failed: Empty time range"),
      },
      {
          "a lower-case id",
          {{"mediaId", idOf(video_.id).toLower()}, {"path", film_}},
          ToolOutput::error("No library asset with that id"),
      },
      {
          "a sound-only asset is not decoded",
          {{"mediaId", idOf(sound_.id)}},
          ToolOutput::error("That asset has no video; use get_transcript for audio"),
      },
      {
          "nothing at a path under the home folder",
          {{"path", "~/footage/none.mp4"}},
          ToolOutput::error("No file at " + home_.path() + "/footage/none.mp4"),
      },
      // The platform's own text, as a failure.
      {"a file that is not media", {{"path", notMedia}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult result = runRaw(h_, c.input);
    ASSERT_FALSE(result.isImage()) << result.text.toStdString();
    if (!c.expected.isEmpty())
      EXPECT_EQ(result.json.toObject(), c.expected) << described(result).toStdString();
    else {
      EXPECT_FALSE(errorOf(result.json.toObject()).isEmpty());
      EXPECT_EQ(result.json.toObject().value("cause"), "unknown");
    }
  }

  Harness empty;
  empty.load(ProjectState{});
  EXPECT_EQ(runRaw(empty, {}).json.toObject(), failure("Capture failed: Timeline is empty"));
}

// A path goes by the read rule, judged before anything is looked at, plus
// the data folder's references folder; a file both refuse is refused with
// the rule's own result whether or not it exists.
TEST_F(Survey, PathsGoByTheReadRuleAndTheReferencesFolder) {
  const auto placed = [&](const QString& folder) {
    QDir().mkpath(folder);
    const QString path = folder + "/shot.mp4";
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(film_, path)) << path.toStdString();
    return path;
  };
  const QString reference = placed(AppPaths::dataRoot() + "/references");
  const QString hidden = placed(home_.path() + "/.ssh");
  const QString own = placed(AppPaths::dataFolder("survey"));
  // The data folder inside an attached source: only qor's own rule refuses it.
  ProjectState s = h_.store.state();
  MediaSource around;
  around.path = QFileInfo(AppPaths::dataRoot()).absolutePath();
  s.sources.append(around);
  h_.load(s);

  const ToolResult sheeted = runRaw(h_, {{"path", reference}, {"count", 4}});
  ASSERT_TRUE(sheeted.isImage()) << described(sheeted).toStdString();
  EXPECT_EQ(listed(sheeted.text).times.size(), 4);

  for (const QString& path : {QString("~/.ssh/shot.mp4"), hidden, own, QString("~/.ssh/absent.mp4"),
                              AppPaths::dataRoot() + "/references/../survey/shot.mp4"}) {
    SCOPED_TRACE(path.toStdString());
    const std::optional<QString> rule =
        FileTools::refusal(FileTools::expandTilde(path), h_.store.state());
    ASSERT_TRUE(rule);
    EXPECT_EQ(runRaw(h_, {{"path", path}}).json.toObject(), FileTools::refusalResult(*rule));
  }

  // The allowance the sheet is drawn under refuses them too, and admits
  // what the tool admits.
  const FrameCapture::Allowance allowed =
      SurveyTool::pathAllowance(h_.store.state(), SurveyTool::referencesFolder());
  EXPECT_TRUE(allowed(QFileInfo(reference).canonicalFilePath()));
  EXPECT_TRUE(allowed(QFileInfo(film_).canonicalFilePath()));
  EXPECT_FALSE(allowed(QFileInfo(hidden).canonicalFilePath()));
  EXPECT_FALSE(allowed(QFileInfo(own).canonicalFilePath()));
}

TEST(SurveyToolText, TimesInTheirShortestForm) {
  EXPECT_EQ(SurveyTool::sheetText({12.5, 30, 0.1}, false).toStdString(),
            "Contact sheet, reading order left to right then down. Tile timestamps (source "
            "seconds): [12.5, 30.0, 0.1]");
  EXPECT_EQ(SurveyTool::sheetText({}, true).toStdString(),
            "Contact sheet, reading order left to right then down. Tile timestamps (timeline "
            "seconds): []");
}

}  // namespace surveytest
