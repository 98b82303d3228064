// The read rule of the tools that take a path from the model, through the
// executor as the agent calls them: "replace_audio", "measure_audio",
// "import_media" and "import_lut" refuse a hidden folder, a place outside
// the home folder, qor's own data folder and /etc/shadow with the same
// answer whether or not anything is there; a folder of links reaches none
// of them; links to a named pipe or a device, and the kernel's pseudo files,
// are refused without a read that could block.

#include "Agent/Executor/AgentExecutor.h"
#include "Agent/Executor/ExecutorTestSupport.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Engine/Model/MediaSource.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/AppPaths.h"
#include "support/AgentTestSupport.h"
#include "support/MediaFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kIdentityCube =
    "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

class ReadRule : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
    cube_ = QStringLiteral("look-") + QUuid::createUuid().toString(QUuid::Id128) + ".cube";
    // The refused places, each holding a sound and a LUT the tools would
    // otherwise take.
    hidden_ = home_.filePath(".private");
    data_ = AppPaths::dataFolder(QStringLiteral("read-rule"));
    for (const QString& place : {hidden_, outside_.path(), data_, home_.filePath("ok")}) {
      QDir().mkpath(place);
      write(place + "/tone.wav", MediaFiles::silentWav());  // a fifth of a second
      write(place + "/" + cube_, kIdentityCube);
    }
    // The data folder lies inside an attached source, so only its own rule
    // refuses it.
    MediaSource source;
    source.path = QFileInfo(AppPaths::dataRoot()).absolutePath();
    picture_.name = QStringLiteral("a.mov");
    picture_.sourceURL = QUrl::fromLocalFile(home_.filePath("ok/a.mov"));
    picture_.sourceDuration = 2;
    ProjectState s;
    s.sources.append(source);
    s.clips.append(picture_);
    store_.load(s);
    before_ = store_.state();
    executor_.store = &store_;
  }
  void TearDown() override { qputenv("HOME", savedHome_); }

  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
  }

  QJsonObject run(const QString& tool, QJsonObject input) {
    if (tool == QLatin1String("replace_audio")) input.insert("clipId", uuidText(picture_.id));
    return AgentTestSupport::await(executor_.execute(tool, input), 60000).json.toObject();
  }

  // The file a tool is given in a place: a LUT for import_lut, else a sound.
  QString fileFor(const QString& tool) const {
    return tool == QLatin1String("import_lut") ? cube_ : QStringLiteral("tone.wav");
  }

  QTemporaryDir home_;
  QTemporaryDir outside_{QDir::tempPath() + "/qor-outside-XXXXXX"};
  QByteArray savedHome_;
  QString hidden_, data_, cube_;
  VideoClip picture_;
  ProjectStore store_;
  ProjectState before_;
  AgentExecutor executor_;
};

const char* const kTools[] = {"replace_audio", "measure_audio", "import_media", "import_lut"};

TEST_F(ReadRule, RefusedPlacesAnswerAlikeWhetherOrNotAFileIsThere) {
  ASSERT_FALSE(outside_.path().startsWith(home_.path()));
  ASSERT_TRUE(QFile::link(outside_.path(), home_.filePath("shortcut")));
  struct Place {
    const char* name;
    QString folder;  // holding the tool's file; "missing" is not there
  };
  const Place places[] = {
      {"a hidden folder", hidden_},
      {"outside the home folder", outside_.path()},
      {"a link in home that leads outside", home_.filePath("shortcut")},
      {"qor's data folder", data_},
  };
  for (const char* tool : kTools) {
    for (const Place& p : places) {
      SCOPED_TRACE(std::string(tool) + ", " + p.name);
      const QString there = p.folder + "/" + fileFor(tool);
      const QString missing = p.folder + "/missing-" + fileFor(tool);
      ASSERT_TRUE(QFileInfo::exists(there));
      const QJsonObject a = run(tool, {{"path", there}});
      const QJsonObject b = run(tool, {{"path", missing}});
      EXPECT_EQ(a.value("cause").toString(), "outside_allowed_folders")
          << a.value("error").toString().toStdString();
      EXPECT_EQ(a.value("retryable"), QJsonValue(false));
      // The same answer but for the name itself.
      QJsonObject renamed = b;
      renamed.insert("error", b.value("error").toString().replace(FileTools::resolvedPath(missing),
                                                                  FileTools::resolvedPath(there)));
      EXPECT_EQ(renamed, a);
    }
    SCOPED_TRACE(std::string(tool) + ", /etc/shadow");
    const QJsonObject shadow = run(tool, {{"path", "/etc/shadow"}});
    const QJsonObject none = run(tool, {{"path", "/etc/qor-no-such-file"}});
    EXPECT_EQ(shadow.value("cause").toString(), "outside_allowed_folders");
    EXPECT_EQ(none.value("error").toString().replace("/etc/qor-no-such-file", "/etc/shadow"),
              shadow.value("error").toString());
  }
  // The data folder's own sentence, though a source holds it.
  EXPECT_TRUE(run("import_media", {{"path", data_}})
                  .value("error")
                  .toString()
                  .contains("qor's own private folder"));
  EXPECT_EQ(store_.state(), before_);
  EXPECT_TRUE(store_.undoStack().isEmpty());

  // The same tools take the same file from an allowed place.
  const QString ok = home_.filePath("ok/tone.wav");
  EXPECT_TRUE(run("replace_audio", {{"path", ok}}).value("ok").toBool());
  EXPECT_FALSE(run("measure_audio", {{"path", ok}}).contains("cause"));
  EXPECT_TRUE(run("import_lut", {{"path", home_.filePath("ok/" + cube_)}}).value("ok").toBool());
  EXPECT_TRUE(run("import_media", {{"path", ok}}).value("ok").toBool());
}

TEST_F(ReadRule, AFolderOfLinksReachesNothingTheRuleRefuses) {
  const QString links = home_.filePath("links");
  QDir().mkpath(links);
  const QString pipe = home_.filePath("pipe.wav");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString targets[] = {hidden_, outside_.path(), data_};
  int n = 0;
  for (const QString& folder : targets) {
    ++n;
    ASSERT_TRUE(QFile::link(folder + "/tone.wav", links + QStringLiteral("/%1.wav").arg(n)));
    ASSERT_TRUE(QFile::link(folder + "/" + cube_, links + QStringLiteral("/%1.cube").arg(n)));
  }
  ASSERT_TRUE(QFile::link("/etc/shadow", links + "/shadow.wav"));
  ASSERT_TRUE(QFile::link("/etc/shadow", links + "/shadow.cube"));
  ASSERT_TRUE(QFile::link(pipe, links + "/pipe.wav"));
  ASSERT_TRUE(QFile::link("/dev/zero", links + "/zero.wav"));
  ASSERT_TRUE(QFile::link("/dev/zero", links + "/zero.cube"));

  const QJsonObject media = run("import_media", {{"path", links}});
  EXPECT_EQ(media.value("cause").toString(), "outside_allowed_folders")
      << media.value("error").toString().toStdString();
  EXPECT_EQ(run("import_lut", {{"path", links}}),
            QJsonObject({{"error", "No .cube files at " + links}}));
  EXPECT_EQ(store_.state(), before_);

  // A link to an allowed file is taken, by the path it leads to; the rest
  // are counted.
  ASSERT_TRUE(QFile::link(home_.filePath("ok/tone.wav"), links + "/fine.wav"));
  const QJsonObject out = run("import_media", {{"path", links}});
  ASSERT_TRUE(out.value("ok").toBool()) << QJsonDocument(out).toJson().toStdString();
  EXPECT_EQ(out.value("importedCount").toInt(), 1);
  EXPECT_EQ(out.value("refusedOutsideAllowedFolders").toInt(), 4);
  ASSERT_EQ(store_.state().library.size(), 1);
  EXPECT_EQ(store_.state().library[0].url.toLocalFile(),
            QFileInfo(home_.filePath("ok/tone.wav")).canonicalFilePath());
}

TEST_F(ReadRule, PipesDevicesAndKernelFilesAreRefusedWithoutAReadThatBlocks) {
  const QString pipe = home_.filePath("pipe.wav");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(pipe, home_.filePath("to-pipe.wav")));
  ASSERT_TRUE(QFile::link("/dev/zero", home_.filePath("zero.wav")));
  for (const char* name : {"pipe.wav", "to-pipe.wav"}) {
    SCOPED_TRACE(name);
    const QString path = home_.filePath(name);
    EXPECT_TRUE(run("import_media", {{"path", path}})
                    .value("error")
                    .toString()
                    .startsWith("Files found but none could be read as media"));
    EXPECT_EQ(run("replace_audio", {{"path", path}}).value("error").toString(),
              "No file at " + path);
    EXPECT_TRUE(run("measure_audio", {{"path", path}}).contains("error"));
  }
  EXPECT_EQ(run("import_media", {{"path", home_.filePath("zero.wav")}}).value("cause").toString(),
            "outside_allowed_folders");

  // match_font reads a specimen of the project's library: a pipe in its
  // place is refused, not waited on.
  store_.mutate([&](ProjectState& s) {
    MediaAsset still;
    still.name = QStringLiteral("pipe.png");
    still.url = QUrl::fromLocalFile(home_.filePath("pipe.png"));
    still.isImage = true;
    s.library.append(still);
  });
  ASSERT_EQ(::mkfifo(QFile::encodeName(home_.filePath("pipe.png")).constData(), 0600), 0);
  EXPECT_EQ(run("match_font", {{"path", home_.filePath("pipe.png")}}).value("error").toString(),
            "Could not read an image at " + home_.filePath("pipe.png"));

  // The kernel's pseudo files call themselves regular: /proc/kmsg never
  // ends. Reached through an attached source so that only the media
  // layer's check stands in the way.
  if (::geteuid() != 0 || ::access("/proc/kmsg", R_OK) != 0) {
    GTEST_SKIP() << "/proc/kmsg is readable only as root; the pipe cases ran";
  }
  store_.mutate([](ProjectState& s) {
    MediaSource proc;
    proc.path = QStringLiteral("/proc");
    s.sources.append(proc);
  });
  ASSERT_TRUE(QFile::link("/proc/kmsg", home_.filePath("kmsg.wav")));
  EXPECT_TRUE(run("import_media", {{"path", home_.filePath("kmsg.wav")}})
                  .value("error")
                  .toString()
                  .startsWith("Files found but none could be read as media"));
}

}  // namespace
