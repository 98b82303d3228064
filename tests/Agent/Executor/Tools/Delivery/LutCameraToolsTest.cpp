// "list_luts", "import_lut" and "detect_cameras": the registry's order, the
// folder import's choice and order of files, names never taken over unless
// "replace" is given, and cameras grouped from a timeline of generated
// clips in a home folder of the test's own.

#include "Agent/Executor/ExecutorTestSupport.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Engine/Color/CameraDetect.h"
#include "Engine/Effects/CubeLUT.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "support/AgentTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray kIdentity =
    "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
const QByteArray kInverted =
    "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";
const QByteArray kOneD = "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n";

class LutCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
  }
  void TearDown() override { qputenv("HOME", savedHome_); }

  QString write(const QString& relative, const QByteArray& bytes) {
    const QString path = home_.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  QJsonObject run(const QString& tool, const QJsonObject& input = {}) {
    return AgentTestSupport::await(ToolDispatch::run(ToolContext{&store_}, tool, input), 60000)
        .json.toObject();
  }
  static QStringList texts(const QJsonValue& list) {
    QStringList out;
    for (const QJsonValue& v : list.toArray()) out << v.toString();
    return out;
  }

  QTemporaryDir home_;
  QByteArray savedHome_;
  ProjectStore store_;
};

TEST_F(LutCamera, ListedByNameWithTheBuiltInsMarked) {
  const auto out = run("list_luts");
  QStringList names;
  for (const QJsonValue& v : out.value("luts").toArray()) {
    const QJsonObject lut = v.toObject();
    names << lut.value("name").toString();
    EXPECT_EQ(lut.value("builtIn").toBool(), CubeLUT::builtInNames().contains(names.last()))
        << names.last().toStdString();
  }
  QStringList sorted = CubeLUT::names();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);
  QStringList builtIns;
  for (const QString& n : names)
    if (CubeLUT::builtInNames().contains(n)) builtIns << n;
  EXPECT_EQ(builtIns, (QStringList{"Silver", "Teal & Orange", "Warm Film"}));
}

TEST_F(LutCamera, AFolderImportsItsCubeFilesByName) {
  write("Looks/b.cube", kIdentity);
  write("Looks/A.CUBE", kIdentity);
  write("Looks/._a.cube", "\0\1junk");
  write("Looks/notes.txt", kIdentity);
  write("Looks/nested/c.cube", kIdentity);
  write("Looks/one.cube", kOneD);
  const auto out = run("import_lut", {{"path", "~/Looks"}});
  ASSERT_TRUE(out.value("ok").toBool()) << QJsonDocument(out).toJson().toStdString();
  EXPECT_EQ(texts(out.value("imported")), (QStringList{"A", "b"}));
  EXPECT_EQ(texts(out.value("failed")),
            QStringList{"one.cube: Invalid LUT: 1D LUTs are not supported"});
  EXPECT_EQ(out.value("note").toString(),
            "Apply with set_clip_grade lutName (exact name above) plus lutMix.");
  EXPECT_TRUE(QFileInfo::exists(CubeLUT::userFolder() + "/A.CUBE"));
  EXPECT_TRUE(CubeLUT::named("b"));
}

TEST_F(LutCamera, ImportRefusals) {
  write("Empty/readme.txt", "x");
  write("Bad/one.cube", kOneD);
  write("look.txt", kIdentity);
  QFile big(write("Huge/big.cube", ""));
  ASSERT_TRUE(big.resize(CubeLUT::kMaxCubeBytes + 1));  // sparse: nothing is written
  struct Case {
    const char* name;
    QJsonObject input;
    QJsonObject result;
  };
  const Case cases[] = {
      {"no path", {}, {{"error", "path required"}}},
      {"nothing there",
       {{"path", "~/Nowhere"}},
       {{"error", "No file or folder at " + home_.filePath("Nowhere")}}},
      {"a folder without LUTs",
       {{"path", "~/Empty"}},
       {{"error", "No .cube files at " + home_.filePath("Empty")}}},
      {"a file that is no .cube",
       {{"path", "~/look.txt"}},
       {{"error",
         home_.filePath("look.txt") + " is not a .cube file; only .cube LUTs are imported"}}},
      {"every file fails",
       {{"path", "~/Bad"}},
       {{"error", "No LUT could be parsed"},
        {"details", QJsonArray{"one.cube: Invalid LUT: 1D LUTs are not supported"}}}},
      {"over 64 MiB",
       {{"path", "~/Huge"}},
       {{"error", "No LUT could be parsed"},
        {"details", QJsonArray{"big.cube: larger than 64 MiB, not a LUT qor reads"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("import_lut", c.input), c.result);
  }
  EXPECT_FALSE(CubeLUT::named("look"));
}

TEST_F(LutCamera, ANameInUseIsReplacedOnlyWhenAsked) {
  const QString name = "grade-" + QUuid::createUuid().toString(QUuid::Id128);
  write("first/" + name + ".cube", kIdentity);
  write("second/" + name + ".cube", kInverted);
  write("third/" + name + ".cube", kOneD);
  write("Silver.cube", kInverted);
  const QString kept = CubeLUT::userFolder() + "/" + name + ".cube";

  EXPECT_EQ(texts(run("import_lut", {{"path", "~/first/" + name + ".cube"}}).value("imported")),
            QStringList{name});
  // Taken: the second file lands beside the first.
  EXPECT_EQ(texts(run("import_lut", {{"path", "~/second/" + name + ".cube"}}).value("imported")),
            QStringList{name + " 2"});
  EXPECT_EQ(CubeLUT::named(name)->data.first(), 0.0f);
  // A file that does not parse replaces nothing.
  EXPECT_EQ(run("import_lut", {{"path", "~/third/" + name + ".cube"}, {"replace", true}})
                .value("error")
                .toString(),
            "No LUT could be parsed");
  EXPECT_EQ(CubeLUT::named(name)->data.first(), 0.0f);
  // Asked: the same name, the new table, the new file.
  EXPECT_EQ(texts(run("import_lut", {{"path", "~/second/" + name + ".cube"}, {"replace", true}})
                      .value("imported")),
            QStringList{name});
  EXPECT_EQ(CubeLUT::named(name)->data.first(), 1.0f);
  QFile copy(kept);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), kInverted);
  // A built-in look is never replaced, even when asked.
  EXPECT_EQ(
      texts(run("import_lut", {{"path", "~/Silver.cube"}, {"replace", true}}).value("imported")),
      QStringList{"Silver (user)"});
  EXPECT_TRUE(CubeLUT::named("Silver")->builtIn);
}

class DetectCameras : public LutCamera {
 protected:
  static void SetUpTestSuite() {
    clips_ = new QTemporaryDir;
    // A flat grey picture from a Sony card reads as S-Log3; bars from a
    // folder of their own do not.
    ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=160x90:r=10", "-t",
                                        "1", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
                                        "ultrafast", clips_->filePath("C0001.MP4")}));
    ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=10", "-t", "1",
                                        "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
                                        "ultrafast", clips_->filePath("bars.mp4")}));
  }
  static void TearDownTestSuite() { delete clips_; }

  QString place(const QString& name, const QString& folder = "card") {
    const QString path = home_.filePath(folder + "/" + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(QFile::copy(clips_->filePath(name), path));
    return path;
  }
  static VideoClip clipOf(const QString& path, double start) {
    VideoClip c;
    c.sourceURL = QUrl::fromLocalFile(path);
    c.sourceDuration = 1;
    c.timelineStart = start;
    return c;
  }

  static QTemporaryDir* clips_;
};
QTemporaryDir* DetectCameras::clips_ = nullptr;

TEST_F(DetectCameras, OneFileUsedFiveTimesIsInspectedOnceWithEveryClip) {
  const QString log = place("C0001.MP4");
  const QString bars = place("bars.mp4", "broll");
  ProjectState s;
  for (int i = 0; i < 5; ++i) s.clips.append(clipOf(log, 10 - i));
  s.clips.append(clipOf(bars, 20));
  GradeSettings converted;
  converted.input = CameraLog::slog3;
  s.clips[1].setPrimaryGrade(converted);
  s.clips.append(clipOf("/srv/elsewhere/x.mov", 30));
  store_.load(s);

  const int before = CameraDetector::detectionCount();
  const auto out = run("detect_cameras");
  EXPECT_EQ(CameraDetector::detectionCount(), before + 2);
  const QJsonArray cameras = out.value("cameras").toArray();
  ASSERT_EQ(cameras.size(), 2) << QJsonDocument(out).toJson().toStdString();
  const QJsonObject sony = cameras.at(0).toObject();
  EXPECT_EQ(sony.value("camera").toString(), "Sony");
  EXPECT_EQ(sony.value("make").toString(), "Sony");
  EXPECT_EQ(sony.value("model").toString(), "");
  EXPECT_EQ(sony.value("suggestedInput").toString(), "slog3");
  EXPECT_EQ(texts(sony.value("files")), QStringList{"C0001.MP4"});
  QStringList all, unconverted;
  for (int i = 0; i < 5; ++i) {
    all << uuidText(s.clips[i].id);
    if (i != 1) unconverted << uuidText(s.clips[i].id);
  }
  EXPECT_EQ(texts(sony.value("clipIds")), all);  // document order
  EXPECT_EQ(texts(sony.value("unconvertedClipIds")), unconverted);
  const QJsonObject other = cameras.at(1).toObject();
  EXPECT_EQ(other.value("suggestedInput").toString(), "");
  EXPECT_EQ(texts(other.value("unconvertedClipIds")), QStringList{});
  EXPECT_TRUE(out.value("note").toString().startsWith("Log footage found."));
  // A file outside the places the agent may read is not opened.
  EXPECT_EQ(texts(out.value("skippedFiles")), QStringList{"x.mov"});
}

TEST_F(DetectCameras, AtMostTwoHundredFilesTheEarliestFirst) {
  ProjectState s;
  // 250 files that are not there: the detector answers for each from its
  // folder, cheaply. Listed latest first, so the order is the start time's.
  for (int i = 249; i >= 0; --i)
    s.clips.append(clipOf(home_.filePath(QStringLiteral("many/f%1.mov").arg(i)), i));
  store_.load(s);
  const int before = CameraDetector::detectionCount();
  const auto out = run("detect_cameras");
  EXPECT_EQ(CameraDetector::detectionCount(), before + 200);
  QStringList files;
  for (const QJsonValue& g : out.value("cameras").toArray()) files += texts(g.toObject()["files"]);
  ASSERT_EQ(files.size(), 200);
  EXPECT_EQ(files.first(), "f0.mov");
  EXPECT_EQ(files.last(), "f199.mov");
  EXPECT_EQ(out.value("note").toString(), "No log footage detected; grade as Rec.709.");
}

TEST_F(DetectCameras, TheLibraryScopeInspectsMoviesOnly) {
  const QString bars = place("bars.mp4");
  ProjectState s;
  MediaAsset movie;
  movie.url = QUrl::fromLocalFile(bars);
  MediaAsset still;
  still.url = QUrl::fromLocalFile(home_.filePath("card/still.png"));
  still.isImage = true;
  MediaAsset sound;
  sound.url = QUrl::fromLocalFile(home_.filePath("card/sound.wav"));
  sound.hasVideo = false;
  s.library = {movie, still, sound};
  store_.load(s);
  const auto out = run("detect_cameras", {{"scope", "library"}});
  const QJsonArray cameras = out.value("cameras").toArray();
  ASSERT_EQ(cameras.size(), 1);
  EXPECT_EQ(texts(cameras.at(0).toObject().value("files")), QStringList{"bars.mp4"});
  EXPECT_TRUE(cameras.at(0).toObject().value("clipIds").toArray().isEmpty());
  // An empty timeline has no cameras.
  EXPECT_TRUE(run("detect_cameras").value("cameras").toArray().isEmpty());
}

}  // namespace
