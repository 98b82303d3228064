// "export_video", "cancel_export" and "inspect_export" over small generated
// media and a real exporter writing into an export folder of the test's
// own: the format and size words, the names, the busy refusal, the
// inspection's errors, verdict, notes and frame sheet.

#include "Agent/Executor/ExecutorTestSupport.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Delivery/ExportTools.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Media/ExportProbe.h"
#include "Platform/UserDefaults.h"
#include "support/AgentTestSupport.h"
#include "support/TestSupport.h"

#include "Agent/Executor/Tools/ExporterPeer.h"

#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ExportTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = new QTemporaryDir;
    const QString d = media_->path();
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=0.4", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=0.4", "-shortest", "-c:v", "libx264", "-preset", "ultrafast",
         "-pix_fmt", "yuv420p", d + "/talk.mp4"}));
    ASSERT_TRUE(
        TestSupport::runFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.3", d + "/tone.wav"}));
  }
  static void TearDownTestSuite() { delete media_; }

  void SetUp() override {
    UserDefaults::standard().setString(QStringLiteral("qor.exportDir"), folder_.path());
  }
  void TearDown() override { UserDefaults::standard().remove(QStringLiteral("qor.exportDir")); }

  void loadPicture(const QString& name = "Launch") {
    VideoClip c;
    c.name = "talk";
    c.sourceURL = QUrl::fromLocalFile(media_->filePath("talk.mp4"));
    c.sourceDuration = 0.4;
    ProjectState s;
    s.name = name;
    s.clips.append(c);
    store_.load(s);
  }
  void loadSound(const QString& name) {
    AudioClip a;
    a.name = "tone";
    a.sourceURL = QUrl::fromLocalFile(media_->filePath("tone.wav"));
    a.sourceDuration = 0.3;
    ProjectState s;
    s.name = name;
    s.audio.append(a);
    store_.load(s);
  }

  ToolResult call(const QString& tool, const QJsonObject& input = {}) {
    return AgentTestSupport::await(
        ToolDispatch::run(ToolContext{&store_, nullptr, &exporter_}, tool, input), 60000);
  }
  QJsonObject run(const QString& tool, const QJsonObject& input = {}) {
    return call(tool, input).json.toObject();
  }
  QStringList exported() const {
    return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

  static QTemporaryDir* media_;
  QTemporaryDir folder_;
  ProjectStore store_;
  Exporter exporter_;
};
QTemporaryDir* ExportTool::media_ = nullptr;

TEST(ExportWords, FormatAndSizeWordsInAnyCase) {
  struct Case {
    const char* word;
    Exporter::Format format;
    const char* extension;
  };
  const Case formats[] = {
      {"HEVC", Exporter::Format::hevc, "mp4"},
      {"h.265", Exporter::Format::hevc, "mp4"},
      {"wav", Exporter::Format::mp4H264, "mp4"},
      {"QuickTime", Exporter::Format::movH264, "mov"},
      {"ProRes422", Exporter::Format::prores422, "mov"},
      {"M4A", Exporter::Format::audioM4A, "m4a"},
      {"", Exporter::Format::mp4H264, "mp4"},
  };
  for (const Case& c : formats) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(ExportTools::formatFor(c.word), c.format);
    EXPECT_EQ(Exporter::fileExtension(ExportTools::formatFor(c.word)), c.extension);
  }
  struct Size {
    const char* word;
    double shortSide;
  };
  const Size sizes[] = {{"720", 720}, {"4K", 2160},    {"UHD", 2160},
                        {"8k", 1080}, {"1080P", 1080}, {"Full", 1080 /* the 16:9 canvas itself */}};
  for (const Size& c : sizes) {
    SCOPED_TRACE(c.word);
    for (QSizeF canvas : {QSizeF(1920, 1080), QSizeF(1080, 1920)}) {
      const QSizeF out = Exporter::renderSize(ExportTools::resolutionFor(c.word), canvas);
      EXPECT_EQ(std::min(out.width(), out.height()), c.shortSide);
      EXPECT_DOUBLE_EQ(out.width() / out.height(), canvas.width() / canvas.height());
    }
  }
}

TEST_F(ExportTool, AnHevcWordWritesAnH265Mp4AtTheAskedSize) {
  loadPicture();
  const auto out = run("export_video", {{"format", "HEVC"}, {"resolution", "720p"}});
  ASSERT_TRUE(out.value("ok").toBool()) << QJsonDocument(out).toJson().toStdString();
  const QString path = out.value("path").toString();
  EXPECT_EQ(path, folder_.filePath("Launch.mp4"));
  const ExportProbe::Report report = ExportProbe::probeNow(path);
  EXPECT_TRUE(report.videoCodec == "hvc1" || report.videoCodec == "hev1")
      << report.videoCodec->toStdString();
  EXPECT_EQ(report.height, 720);
  EXPECT_EQ(report.width, 1280);
}

TEST_F(ExportTool, NamesAreCleanedAndNeverWrittenOver) {
  struct Case {
    const char* name;
    QString project;
    QJsonValue filename;
    QString file;
  };
  const Case cases[] = {
      {"a slash", "Film", "a/b", "a-b.m4a"},
      {"again", "Film", "a/b", "a-b 2.m4a"},
      {"a third time", "Film", "a/b", "a-b 3.m4a"},
      {"blank: the project's name", "Launch / cut", "  \n", "Launch - cut.m4a"},
      {"absent: the project's name", "Launch / cut", QJsonValue(QJsonValue::Undefined),
       "Launch - cut 2.m4a"},
      {"not text: the project's name", "Launch / cut", 12, "Launch - cut 3.m4a"},
      {"nothing left", " ", " ", "qor export.m4a"},
      {"dots stay inside the folder", "Film", "../../up", "-..-up.m4a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadSound(c.project);
    QJsonObject input{{"format", "audio"}};
    if (!c.filename.isUndefined()) input.insert("filename", c.filename);
    const auto out = run("export_video", input);
    EXPECT_EQ(out, (QJsonObject{{"ok", true}, {"path", folder_.filePath(c.file)}}));
  }
  EXPECT_EQ(exported().size(), 8);
}

TEST_F(ExportTool, AnEmptyTimelineWritesNothingAndCancelWhileIdleIsANote) {
  EXPECT_EQ(run("export_video"), (QJsonObject{{"error", "Timeline is empty"}}));
  EXPECT_TRUE(exported().isEmpty());
  EXPECT_FALSE(exporter_.lastError());
  EXPECT_EQ(run("cancel_export"), (QJsonObject{{"ok", true}, {"note", "No export is running"}}));
}

// While another caller's export runs, export_video answers "busy" at once:
// no name is taken, the running job keeps its state, and stopping it from
// the tool discards its partial file.
TEST_F(ExportTool, WhileAnExportRunsAnotherIsRefusedAndTheRunningOneCanBeStopped) {
  loadPicture();
  ExporterTestPeer::slowDown(exporter_, std::chrono::milliseconds(200));
  auto running = exporter_.exportProject(store_.state(), Exporter::Format::mp4H264,
                                         Exporter::Resolution::hd720,
                                         QUrl::fromLocalFile(folder_.filePath("sheet.mp4")));
  ASSERT_TRUE(exporter_.isExporting());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return exporter_.progress() > 0; }));

  const auto refused = run("export_video", {{"filename", "agent"}});
  EXPECT_EQ(refused.value("error").toString(), "An export is already running");
  EXPECT_EQ(refused.value("cause").toString(), "busy");
  EXPECT_EQ(refused.value("retryable"), QJsonValue(true));
  EXPECT_TRUE(exporter_.isExporting());
  EXPECT_FALSE(exporter_.lastError());
  EXPECT_FALSE(exporter_.wasCancelled());
  for (const QString& name : exported())
    EXPECT_FALSE(name.startsWith("agent")) << name.toStdString();

  EXPECT_EQ(
      run("cancel_export"),
      (QJsonObject{{"ok", true}, {"note", "Stopping the export; the partial file is discarded."}}));
  const ExportOutcome outcome = QCoro::waitFor(std::move(running));
  EXPECT_EQ(outcome.status, ExportOutcome::Status::cancelled);
  EXPECT_TRUE(exported().isEmpty()) << exported().join(", ").toStdString();
}

TEST_F(ExportTool, InspectionErrors) {
  loadPicture();
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
    QString cause;
  };
  const Case cases[] = {
      {"nothing exported this session",
       {},
       "Nothing has been exported yet this session and no path was given.",
       "no_export"},
      {"an empty path counts as none",
       {{"path", ""}},
       "Nothing has been exported yet this session and no path was given.",
       "no_export"},
      {"a missing file",
       {{"path", folder_.filePath("gone.mp4")}},
       "No file at " + folder_.filePath("gone.mp4"),
       "missing_file"},
      {"a file outside the export folder and library",
       {{"path", "/etc/hostname"}},
       "",
       "outside_allowed_folders"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = run("inspect_export", c.input);
    if (!c.error.isEmpty()) {
      EXPECT_EQ(out.value("error").toString(), c.error);
    }
    EXPECT_EQ(out.value("cause").toString(), c.cause);
    EXPECT_EQ(out.value("retryable"), QJsonValue(false));
  }
}

// The JSON written after "s). " in an image result's text.
QJsonObject textJson(const QString& text, QString* raw = nullptr) {
  const qsizetype at = text.indexOf(QStringLiteral("s). "));
  const QString json = text.mid(at + 4);
  if (raw) *raw = json;
  return QJsonDocument::fromJson(json.toUtf8()).object();
}

TEST_F(ExportTool, AnExportIsInspectedWithItsFramesAndASoundOnlyFileAsJson) {
  loadPicture();
  const auto written = run("export_video", {{"resolution", "720p"}});
  ASSERT_TRUE(written.value("ok").toBool()) << QJsonDocument(written).toJson().toStdString();

  const ToolResult sheet = call("inspect_export");
  ASSERT_TRUE(sheet.isImage()) << QJsonDocument(sheet.json.toObject()).toJson().toStdString();
  EXPECT_EQ(sheet.mediaType, "image/jpeg");
  EXPECT_TRUE(sheet.text.startsWith("Frames at start / middle / end (0.10, 0.20, 0.30s). "))
      << sheet.text.toStdString();
  QString raw;
  const QJsonObject body = textJson(sheet.text, &raw);
  EXPECT_EQ(body.value("path").toString(), written.value("path").toString());
  EXPECT_TRUE(body.value("verdict").toString().startsWith("decodes clean: "));
  EXPECT_EQ(body.value("height").toInt(), 720);
  EXPECT_TRUE(raw.indexOf("\"audio\"") < raw.indexOf("\"decodeOK\"") &&
              raw.indexOf("\"decodeOK\"") < raw.indexOf("\"verdict\""));  // keys sorted
  const QImage picture = QImage::fromData(QByteArray::fromBase64(sheet.base64.toLatin1()), "JPEG");
  EXPECT_EQ(picture.width(), 5 * 280);    // a row of five tiles, three of them drawn
  EXPECT_EQ(picture.height(), 158 + 16);  // 280 wide at 16:9, and the label strip

  // Sound only: the report alone, without "no audio track".
  loadSound("Tone");
  const auto sound = run("export_video", {{"format", "audio"}});
  ASSERT_TRUE(sound.value("ok").toBool());
  const ToolResult heard = call("inspect_export", {{"path", sound.value("path").toString()}});
  ASSERT_FALSE(heard.isImage());
  const QJsonObject report = heard.json.toObject();
  EXPECT_TRUE(report.value("verdict").toString().startsWith("decodes clean: "));
  EXPECT_TRUE(report.value("audio").isObject());
  EXPECT_FALSE(report.contains("width"));
  EXPECT_FALSE(report.value("audioNotes").toArray().contains("no audio track"));

  // A picture without sound, given by path in the export folder.
  const QString mute = folder_.filePath("mute.mp4");
  ASSERT_TRUE(
      TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=1", "-c:v",
                              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", mute}));
  const ToolResult silent = call("inspect_export", {{"path", mute}});
  ASSERT_TRUE(silent.isImage());
  EXPECT_TRUE(silent.text.startsWith("Frames at start / middle / end (0.25, 0.50, 0.75s). "));
  EXPECT_EQ(textJson(silent.text).value("audioNotes").toArray(), QJsonArray{"no audio track"});
}

TEST(ExportInspection, SheetTimesFollowTheLength) {
  struct Case {
    double duration;
    QList<double> times;
  };
  const Case cases[] = {{0.4, {0.1, 0.2, 0.3}}, {10, {0.25, 5, 9.75}}, {1, {0.25, 0.5, 0.75}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    const QList<double> times = ExportTools::sheetTimes(c.duration);
    ASSERT_EQ(times.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(times[i], c.times[i], 1e-12);
  }
}

TEST(ExportInspection, VerdictAndSoundNotesAtTheirEdges) {
  const auto report = [](double peak, std::optional<double> lufs, double silent) {
    ExportProbe::Report r;
    r.path = "/x.mp4";
    r.decodeOK = true;
    r.framesDecoded = 48;
    r.decodeSeconds = 0.25;
    r.videoCodec = "avc1";
    ExportProbe::AudioSummary a;
    a.peakDbfs = peak;
    a.integratedLufsEstimate = lufs;
    a.silentSeconds = silent;
    r.audio = a;
    return r;
  };
  struct Case {
    const char* name;
    ExportProbe::Report report;
    QJsonValue notes;  // undefined: no "audioNotes"
  };
  const Case cases[] = {
      {"exactly at every edge", report(-0.5, -12, 2), QJsonValue(QJsonValue::Undefined)},
      {"the low edge of loudness", report(-3, -24, 0), QJsonValue(QJsonValue::Undefined)},
      {"no loudness estimate", report(-3, std::nullopt, 0), QJsonValue(QJsonValue::Undefined)},
      {"over every edge", report(-0.4, -11.9, 2.5),
       QJsonArray{"peaks at -0.4 dBFS — clipping risk",
                  "loud (~-11.9 LUFS); web delivery sits near -14 to -16", "2.5s of silence"}},
      {"quiet", report(-6, -24.1, 0),
       QJsonArray{"quiet (~-24.1 LUFS); dialogue usually lands near -16 to -20"}},
      {"whole numbers keep a decimal", report(0, -30, 3),
       QJsonArray{"peaks at 0.0 dBFS — clipping risk",
                  "quiet (~-30.0 LUFS); dialogue usually lands near -16 to -20",
                  "3.0s of silence"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject out = ExportTools::inspection(c.report);
    EXPECT_EQ(out.value("verdict").toString(), "decodes clean: 48 frames in 0.25s");
    EXPECT_EQ(out.value("audioNotes"), c.notes);
    EXPECT_EQ(out.value("framesDecoded").toInteger(), 48);
  }

  ExportProbe::Report broken;
  broken.decodeError = "truncated at 3.2 s";
  EXPECT_EQ(ExportTools::inspection(broken).value("verdict").toString(),
            "DECODE FAILED: truncated at 3.2 s — do not deliver this file");
  broken.decodeError.reset();
  EXPECT_EQ(ExportTools::inspection(broken).value("verdict").toString(),
            "DECODE FAILED: unknown — do not deliver this file");
  EXPECT_FALSE(ExportTools::inspection(broken).contains("audioNotes"));  // no picture, no sound
  broken.videoCodec = "avc1";
  EXPECT_EQ(ExportTools::inspection(broken).value("audioNotes"), QJsonArray{"no audio track"});
}

}  // namespace
