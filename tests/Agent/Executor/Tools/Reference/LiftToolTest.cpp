// "lift_reference_element" over a real store and a small generated
// reference (a blue badge with a paper-coloured hole, on flat paper, on
// screen from 0.5 s to 1.2 s only): a studied picture or a moment and box of
// a reference becomes a PNG in the library; the inputs it asks for, the
// read rule, the placements at the project's canvas, and that a failed or
// stopped call leaves neither a file nor a change behind.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/Reference/LiftTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Executor/Tools/Support/LibraryImport.h"
#include "Agent/Executor/Tools/ToolHarness.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/ToolCallRules.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/Recreation/Lift.h"
#include "Platform/AppPaths.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

using tooltest::Harness;

// A folder under the home folder (where the read rule lets tools read),
// made once for the process.
QTemporaryDir& liftHome() {
  static QTemporaryDir dir(QDir::homePath() + QStringLiteral("/qor-lift-XXXXXX"));
  return dir;
}

QString liftClip(const QString& name, const QStringList& source) {
  const QString file = liftHome().filePath(name);
  if (QFileInfo(file).size() > 0) return file;
  QStringList args = source;
  args << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file};
  return TestSupport::runFfmpeg(args) && QFileInfo(file).size() > 0 ? file : QString();
}

// Two seconds of paper at 320 × 180, 15 fps; the badge (x 200–280, y
// 60–120, a 20-px paper hole at its middle) between 0.5 s and 1.2 s.
QString badgeClip() {
  static const QString path =
      liftClip(QStringLiteral("badge.mp4"),
               {"-f", "lavfi", "-i", "color=c=0xF0ECE4:s=320x180:r=15:d=2", "-vf",
                "drawbox=x=200:y=60:w=80:h=60:color=0x1E3CC8:t=fill:enable='between(t,0.5,1.2)',"
                "drawbox=x=230:y=80:w=20:h=20:color=0xF0ECE4:t=fill"});
  return path;
}

// A second of colour noise: a photograph's palette.
QString noiseClip() {
  static const QString path = liftClip(
      QStringLiteral("noise.mp4"),
      {"-f", "lavfi", "-i", "color=c=gray:s=320x180:r=15:d=1", "-vf", "noise=alls=100:allf=t"});
  return path;
}

// The badge, loose around it (x 0.55–0.95, y 0.25–0.75).
const QJsonObject kLooseBox{{"x", 0.55}, {"y", 0.25}, {"w", 0.4}, {"h", 0.5}};

ReferenceVision::FrameReading badgeFrame(double seconds, const QString& background) {
  ReferenceVision::FrameReading f;
  f.seconds = seconds;
  f.pictures = {{"logo", {0.55, 0.25, 0.4, 0.5}, "blue star badge", true}};
  f.background = {background, {"#F0ECE4"}};
  return f;
}

// A study of the badge clip ending at `to`, with `settled` as its reading's
// only frame when given; its id.
QString badgeStudy(ReferenceSession& session, double to,
                   std::optional<ReferenceVision::FrameReading> settled) {
  StudyTools::StoredStudy study;
  study.referencePath = badgeClip();
  study.from = 0;
  study.to = to;
  if (settled) {
    ReferenceVision::Reading reading;
    reading.frames = {*settled};
    study.vision = reading;
  }
  return session.studies.add(study);
}

QStringList liftedFiles() {
  return QDir(LiftTool::liftedFolder()).entryList(QDir::Files, QDir::Name);
}

QStringList liftKeys(const QJsonObject& o) {
  QStringList keys = o.keys();
  keys.sort();
  return keys;
}

// The tool over an empty document, no look, no analysed reference, no
// study and an empty lifted folder; every fake undone at the end.
struct LiftFixture {
  Harness h;
  int fetches = 0;

  LiftFixture() {
    for (const QString& f : liftedFiles()) QFile::remove(LiftTool::liftedFolder() + u'/' + f);
    h.seams().fetcher = ([this](QUrl, double, std::optional<LinkFetch::Section>,
                                CancelFlag) -> QCoro::Task<LinkFetch::Fetch> {
      ++fetches;
      co_return LinkFetch::Fetched{QUrl::fromLocalFile(badgeClip()), 2.0, false, {}};
    });
  }
  ~LiftFixture() {}

  QJsonObject run(const QJsonObject& input) {
    return h.run(QStringLiteral("lift_reference_element"), input);
  }
  QJsonObject run(const QJsonObject& input, std::shared_ptr<CancelSignal> cancel) {
    const ToolCallCancel::Scope scope(std::move(cancel));
    return run(input);
  }
};

QorPixels::Box liftBoxOf(const QJsonValue& v) {
  const QJsonObject o = v.toObject();
  return {o.value("x").toDouble(), o.value("y").toDouble(), o.value("w").toDouble(),
          o.value("h").toDouble()};
}

// The saved picture of a successful answer, premultiplied RGBA.
QImage liftedPicture(const QJsonObject& answer, const ProjectState& state) {
  for (const MediaAsset& a : state.library)
    if (uuidText(a.id) == answer.value("mediaId").toString())
      return QImage(a.url.toLocalFile()).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  return {};
}

int liftedAlpha(const QImage& image, QPoint frameAt, const QorPixels::Box& box) {
  const QPoint at = frameAt - Lift::cropRect(box, {320, 180}).value_or(QRect()).topLeft();
  return image.constScanLine(at.y())[at.x() * 4 + 3];
}

// The document and its histories.
struct LiftDocument {
  ProjectState state;
  qsizetype undo = 0;
  qsizetype redo = 0;
  explicit LiftDocument(const ProjectStore& s)
      : state(s.state()), undo(s.undoStack().size()), redo(s.redoStack().size()) {}
  bool operator==(const LiftDocument&) const = default;
};

TEST(LiftTool, AStudiedPictureLandsInTheLibraryKnockedOut) {
  ASSERT_FALSE(badgeClip().isEmpty());
  LiftFixture f;
  // The badge is on screen at the settled frame's time only, not at the
  // study's end.
  const QString id = badgeStudy(*f.h.reference, 1.9, badgeFrame(0.8, "flat"));
  const qsizetype steps = f.h.undoSteps();
  const QJsonObject answer = f.run({{"studyId", id}, {"pictureIndex", 0}});
  ASSERT_TRUE(answer.value("ok").toBool()) << tooltest::errorOf(answer).toStdString();
  EXPECT_EQ(liftKeys(answer), (QStringList{"box", "layer", "mediaId", "name", "note", "ok",
                                           "pixels", "transparent", "web"}));

  // Named after the picture's description, in the lifted folder, in the
  // library as one undo step.
  const QStringList files = liftedFiles();
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(QRegularExpression("^Blue Star Badge-[0-9A-F]{6}\\.png$").match(files[0]).hasMatch())
      << files[0].toStdString();
  const QString file = LiftTool::liftedFolder() + u'/' + files[0];
  const std::optional<MediaAsset> asset =
      LibraryImport::inLibrary(f.h.store.state(), QUrl::fromLocalFile(file));
  ASSERT_TRUE(asset);
  EXPECT_EQ(answer.value("mediaId").toString(), uuidText(asset->id));
  EXPECT_EQ(answer.value("name").toString(), asset->name);
  EXPECT_TRUE(asset->isImage);
  EXPECT_EQ(f.h.undoSteps(), steps + 1);
  EXPECT_TRUE(f.h.store.state().clips.isEmpty());

  // Tightened onto the badge, knocked out around it, the hole kept.
  const QorPixels::Box box = liftBoxOf(answer.value("box"));
  EXPECT_NEAR(box.x, 200.0 / 320, 0.01);
  EXPECT_NEAR(box.y, 60.0 / 180, 0.015);
  EXPECT_NEAR(box.w, 80.0 / 320, 0.015);
  EXPECT_NEAR(box.h, 60.0 / 180, 0.025);
  EXPECT_TRUE(answer.value("transparent").toBool());
  const QImage picture = liftedPicture(answer, f.h.store.state());
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(answer.value("pixels").toObject(),
            (QJsonObject{{"width", picture.width()}, {"height", picture.height()}}));
  EXPECT_EQ(liftedAlpha(picture, {240, 90}, box), 255);  // the enclosed hole
  EXPECT_EQ(liftedAlpha(picture, {210, 70}, box), 255);  // the ink
  const QColor ink = picture.pixelColor(picture.width() / 4, picture.height() / 4);
  EXPECT_GT(ink.blue(), 150);
  EXPECT_LT(ink.red(), 80);

  // The two placements of that box.
  const QString mediaId = answer.value("mediaId").toString();
  const QJsonObject layer = answer.value("layer").toObject();
  EXPECT_EQ(layer.value("kind").toString(), QStringLiteral("image"));
  EXPECT_EQ(layer.value("assetId").toString(), mediaId);
  EXPECT_DOUBLE_EQ(layer.value("x").toDouble(), QorPixels::roundTo(box.x + box.w / 2, 3));
  EXPECT_DOUBLE_EQ(layer.value("sizeRel").toDouble(), QorPixels::roundTo(box.w, 3));
  EXPECT_EQ(answer.value("web").toString(),
            QStringLiteral("<img src=\"qor-asset://%1\" style=\"position:absolute;left:%2px;top:"
                           "%3px;width:%4px\">")
                .arg(mediaId)
                .arg(qint64(box.x * 1920))
                .arg(qint64(box.y * 1080))
                .arg(qint64(box.w * 1920)));
  EXPECT_EQ(answer.value("note").toString(), LiftTool::kNote);
}

TEST(LiftTool, AStudyWithoutAReadingLiftsJustBeforeItsEndAndIgnoresTheLink) {
  ASSERT_FALSE(badgeClip().isEmpty());
  LiftFixture f;
  // 0.95 s: the badge is on screen.
  const QString id = badgeStudy(*f.h.reference, 1.0, std::nullopt);
  const QJsonObject answer = f.run({{"studyId", id},
                                    {"pictureIndex", 0},
                                    {"url", "https://example.com/other.mp4"},
                                    {"box", kLooseBox}});
  ASSERT_TRUE(answer.value("ok").toBool()) << tooltest::errorOf(answer).toStdString();
  EXPECT_EQ(f.fetches, 0);
  EXPECT_NEAR(liftBoxOf(answer.value("box")).x, 200.0 / 320, 0.01);
  ASSERT_EQ(liftedFiles().size(), 1);
  EXPECT_TRUE(liftedFiles()[0].startsWith(QStringLiteral("Lifted-")));
}

TEST(LiftTool, ThePictureNameNamesTheFile) {
  ASSERT_FALSE(badgeClip().isEmpty());
  struct Case {
    const char* name;
    bool study;  // the studied picture, else path, moment and box
    QJsonObject extra;
    const char* base;
  };
  const Case cases[] = {
      {"the description, title-cased", true, {}, "Blue Star Badge"},
      {"an empty name", true, {{"name", ""}}, "lifted"},
      {"a name that is no text", true, {{"name", 7}}, "Lifted"},
      {"symbols removed", false, {{"name", "Logo: A/B"}}, "Logo AB"},
      {"no name", false, {}, "Lifted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiftFixture f;
    QJsonObject input = c.extra;
    if (c.study) {
      input.insert("studyId", badgeStudy(*f.h.reference, 1.9, badgeFrame(0.8, "flat")));
      input.insert("pictureIndex", 0);
    } else {
      input.insert("path", badgeClip());
      input.insert("atSeconds", 0.8);
      input.insert("box", kLooseBox);
    }
    const QJsonObject answer = f.run(input);
    ASSERT_TRUE(answer.value("ok").toBool()) << tooltest::errorOf(answer).toStdString();
    ASSERT_EQ(liftedFiles().size(), 1);
    const QRegularExpression named(QRegularExpression::escape(QString::fromUtf8(c.base)) +
                                   QStringLiteral("-[0-9A-F]{6}\\.png"));
    EXPECT_TRUE(named.match(liftedFiles()[0]).hasMatch()) << liftedFiles()[0].toStdString();
    // The import names the asset after its file.
    EXPECT_EQ(answer.value("name").toString() + QStringLiteral(".png"), liftedFiles()[0]);
  }
}

TEST(LiftTool, TheStudysBackgroundDecidesTheKnockOutUnlessAsked) {
  ASSERT_FALSE(badgeClip().isEmpty());
  struct Case {
    const char* background;
    QJsonObject extra;
    bool transparent;
  };
  // The frame itself is flat paper each time: the reading decides.
  const Case cases[] = {
      {"flat", {}, true},
      {"texture", {}, true},
      {"gradient", {}, false},
      {"photo", {}, false},
      {"photo", {{"transparent", true}}, true},
      {"flat", {{"transparent", false}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.background) + (c.extra.isEmpty() ? "" : ", asked"));
    LiftFixture f;
    QJsonObject input = c.extra;
    input.insert("studyId", badgeStudy(*f.h.reference, 1.9, badgeFrame(0.8, c.background)));
    input.insert("pictureIndex", 0);
    const QJsonObject answer = f.run(input);
    ASSERT_TRUE(answer.value("ok").toBool()) << tooltest::errorOf(answer).toStdString();
    EXPECT_EQ(answer.value("transparent").toBool(), c.transparent);
    const QImage picture = liftedPicture(answer, f.h.store.state());
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), c.transparent ? 0 : 255);
  }
}

TEST(LiftTool, MissingInputsAndUnusableReferencesAnswerPlainly) {
  ASSERT_FALSE(badgeClip().isEmpty());
  const QString nothing =
      QorError::captureFailed(ReferenceResolution::kNothingToStudy).errorDescription();
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  LiftFixture f;
  const QString study = badgeStudy(*f.h.reference, 1.9, badgeFrame(0.8, "flat"));
  const QJsonObject noHeight{{"x", 0.55}, {"y", 0.25}, {"w", 0.4}};
  const Case cases[] = {
      {"an index past the last picture",
       {{"studyId", study}, {"pictureIndex", 1}},
       LiftTool::kRequiredInputs},
      {"a negative index", {{"studyId", study}, {"pictureIndex", -1}}, LiftTool::kRequiredInputs},
      {"an index as text", {{"studyId", study}, {"pictureIndex", "0"}}, LiftTool::kRequiredInputs},
      {"no moment", {{"path", badgeClip()}, {"box", kLooseBox}}, LiftTool::kRequiredInputs},
      {"a box without h",
       {{"path", badgeClip()}, {"atSeconds", 0.8}, {"box", noHeight}},
       LiftTool::kRequiredInputs},
      // Resolution answers first.
      {"an empty input", {}, nothing},
      {"a study id that names no study",
       {{"studyId", "study-000000"}, {"pictureIndex", 0}},
       nothing},
      {"a missing file and nothing else",
       {{"path", "~/qor-lift-missing/none.mp4"}},
       QStringLiteral("Capture failed: No file at ~/qor-lift-missing/none.mp4")},
      // The link is fetched before the moment is asked for.
      {"a link and a box",
       {{"url", "https://example.com/ref.mp4"}, {"box", kLooseBox}},
       LiftTool::kRequiredInputs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectState before = f.h.store.state();
    const QJsonObject answer = f.run(c.input);
    EXPECT_EQ(answer, (QJsonObject{{"error", c.error}}));
    EXPECT_EQ(f.h.store.state(), before);
    EXPECT_TRUE(liftedFiles().isEmpty());
  }
  EXPECT_EQ(f.fetches, 1);
}

TEST(LiftTool, APathGoesByTheReadRule) {
  ASSERT_FALSE(badgeClip().isEmpty());
  LiftFixture f;
  // A copy of the clip in a hidden folder of the home folder, one in qor's
  // own data folder, and a text file that is no media.
  const QTemporaryDir hiddenFolder(QDir::homePath() + QStringLiteral("/.qor-lift-XXXXXX"));
  const QString hidden = hiddenFolder.filePath(QStringLiteral("badge.mp4"));
  ASSERT_TRUE(QFile::copy(badgeClip(), hidden));
  const QString owned = AppPaths::dataRoot() + QStringLiteral("/badge.mp4");
  ASSERT_TRUE(QFile::copy(badgeClip(), owned));
  const QString notes = liftHome().filePath(QStringLiteral("notes.txt"));
  MediaFiles::writeAll(notes, "not a picture");

  for (const QString& path : {hidden, owned}) {
    SCOPED_TRACE(path.toStdString());
    const std::optional<QString> refused = FileTools::refusal(path, f.h.store.state());
    ASSERT_TRUE(refused);
    EXPECT_EQ(f.run({{"path", path}, {"atSeconds", 0.8}, {"box", kLooseBox}}),
              FileTools::refusalResult(*refused));
  }
  EXPECT_EQ(
      tooltest::errorOf(f.run({{"path", notes}, {"atSeconds", 0.8}, {"box", kLooseBox}})),
      QStringLiteral("Capture failed: ") + notes + QStringLiteral(" is not a video or image file"));
  EXPECT_TRUE(liftedFiles().isEmpty());
  EXPECT_TRUE(f.h.store.state().library.isEmpty());
  QFile::remove(owned);
}

TEST(LiftTool, APhotographIsNotKnockedOut) {
  ASSERT_FALSE(noiseClip().isEmpty());
  LiftFixture f;
  const QJsonObject answer = f.run({{"path", noiseClip()}, {"atSeconds", 0.5}, {"box", kLooseBox}});
  ASSERT_TRUE(answer.value("ok").toBool()) << tooltest::errorOf(answer).toStdString();
  EXPECT_FALSE(answer.value("transparent").toBool());
  const QImage picture = liftedPicture(answer, f.h.store.state());
  ASSERT_FALSE(picture.isNull());
  for (const QPoint corner : {QPoint(0, 0), QPoint(picture.width() - 1, picture.height() - 1)})
    EXPECT_EQ(qAlpha(picture.pixel(corner)), 255);
}

TEST(LiftTool, PlacementsFollowTheProjectCanvas) {
  ASSERT_FALSE(badgeClip().isEmpty());
  struct Case {
    CanvasRatio ratio;
    const char* web;
  };
  // Blank paper there: the box is cropped as given.
  const Case cases[] = {
      {CanvasRatio::wide, "left:192px;top:216px;width:576px"},
      {CanvasRatio::vertical, "left:108px;top:384px;width:324px"},
      {CanvasRatio::square, "left:108px;top:216px;width:324px"},
      {CanvasRatio::classic, "left:144px;top:216px;width:432px"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(canvasRatioRawValue(c.ratio).toStdString());
    LiftFixture f;
    f.h.store.mutate([&](ProjectState& s) { s.ratio = c.ratio; });
    const QJsonObject answer =
        f.run({{"path", badgeClip()},
               {"atSeconds", 0.8},
               {"box", QJsonObject{{"x", 0.1}, {"y", 0.2}, {"w", 0.3}, {"h", 0.4}}}});
    ASSERT_TRUE(answer.value("ok").toBool()) << tooltest::errorOf(answer).toStdString();
    EXPECT_EQ(liftBoxOf(answer.value("box")), (QorPixels::Box{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(answer.value("pixels").toObject(), (QJsonObject{{"width", 96}, {"height", 72}}));
    const QJsonObject layer = answer.value("layer").toObject();
    EXPECT_EQ(layer.value("x").toDouble(), 0.25);
    EXPECT_EQ(layer.value("y").toDouble(), 0.4);
    EXPECT_EQ(layer.value("sizeRel").toDouble(), 0.3);
    EXPECT_TRUE(answer.value("web").toString().contains(QLatin1String(c.web)))
        << answer.value("web").toString().toStdString();
  }
}

TEST(LiftTool, FailuresFromTheFrameOnLeaveNothingBehind) {
  ASSERT_FALSE(badgeClip().isEmpty());
  const QString garbage = liftHome().filePath(QStringLiteral("garbage.mp4"));
  MediaFiles::writeAll(garbage, QByteArray(4096, 'x'));
  struct Case {
    const char* name;
    QJsonObject input;
    bool failingImport;
    QString error;  // empty: any text
  };
  const Case cases[] = {
      {"an unreadable file",
       {{"path", garbage}, {"atSeconds", 0.8}, {"box", kLooseBox}},
       false,
       {}},
      {"a box outside the frame",
       {{"path", badgeClip()},
        {"atSeconds", 0.8},
        {"box", QJsonObject{{"x", 1.5}, {"y", 0.2}, {"w", 0.3}, {"h", 0.4}}}},
       false,
       QStringLiteral("Capture failed: crop failed")},
      {"an import that fails",
       {{"path", badgeClip()}, {"atSeconds", 0.8}, {"box", kLooseBox}},
       true,
       QStringLiteral("Capture failed: ") + LiftTool::kDidNotLand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiftFixture f;
    if (c.failingImport) {
      LiftTool::Seams seams;
      seams.prepare = [](int, QUrl url) -> MediaResult<MediaImport::Prepared> {
        return mediaError(MediaErrorKind::NotMedia, url.fileName());
      };
      f.h.seams().lift = (seams);
    }
    const LiftDocument before(f.h.store);
    const QJsonObject answer = f.run(c.input);
    if (c.error.isEmpty())
      EXPECT_FALSE(tooltest::errorOf(answer).isEmpty());
    else
      EXPECT_EQ(tooltest::errorOf(answer), c.error);
    EXPECT_EQ(answer.value("cause").toString(), QStringLiteral("unknown"));
    EXPECT_TRUE(answer.contains("retryable"));
    EXPECT_EQ(answer.value("charged"), QJsonValue(false));
    EXPECT_TRUE(liftedFiles().isEmpty()) << liftedFiles().join(u' ').toStdString();
    EXPECT_TRUE(LiftDocument(f.h.store) == before);
  }
}

// Raises `cancel` on the main thread while a worker waits.
void stopOnMainThread(const std::shared_ptr<CancelSignal>& cancel) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [cancel] { cancel->cancel(); }, Qt::BlockingQueuedConnection);
}

TEST(LiftTool, AStoppedCallWritesNothing) {
  ASSERT_FALSE(badgeClip().isEmpty());
  enum class StopAt { start, afterTheFrame, duringTheImport };
  struct Case {
    const char* name;
    StopAt at;
  };
  const Case cases[] = {
      {"stopped before it starts", StopAt::start},
      {"stopped once the frame is grabbed", StopAt::afterTheFrame},
      {"stopped while the picture is imported", StopAt::duringTheImport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiftFixture f;
    auto cancel = std::make_shared<CancelSignal>();
    LiftTool::Seams seams;
    bool grabbed = false;
    bool probed = false;
    if (c.at == StopAt::start) cancel->cancel();
    if (c.at == StopAt::afterTheFrame)
      seams.grab = [&, cancel](const QString& path, double seconds, const CancelFlag& flag) {
        FrameGrabber::Options options;
        options.maxSide = Lift::kMaxFrameSide;
        options.cancel = flag;
        MediaResult<FrameGrabber> grabber = FrameGrabber::open(path, options);
        MediaResult<FrameGrabber::Grab> frame =
            grabber ? grabber->frame(seconds) : MediaResult<FrameGrabber::Grab>(grabber.error());
        grabbed = frame.ok();
        stopOnMainThread(cancel);
        return frame;
      };
    if (c.at == StopAt::duringTheImport)
      seams.prepare = [&, cancel](int index, QUrl url) {
        probed = QFileInfo(url.toLocalFile()).isFile();
        stopOnMainThread(cancel);
        return MediaImport::prepare(index, url);
      };
    f.h.seams().lift = (seams);
    const LiftDocument before(f.h.store);
    const QJsonObject answer =
        f.run({{"path", badgeClip()}, {"atSeconds", 0.8}, {"box", kLooseBox}}, cancel);
    EXPECT_EQ(answer, EditTools::stoppedError());
    EXPECT_TRUE(LiftDocument(f.h.store) == before);
    EXPECT_TRUE(liftedFiles().isEmpty()) << liftedFiles().join(u' ').toStdString();
    if (c.at == StopAt::afterTheFrame) EXPECT_TRUE(grabbed);
    if (c.at == StopAt::duringTheImport) EXPECT_TRUE(probed);  // the PNG had been written
  }
}

// A link is fetched (up to 180 s of video) before the frame is read.
TEST(LiftTool, WaitsAsLongAsTheLongReferenceTools) {
  EXPECT_EQ(ToolCallRules::sequentialSeconds(QStringLiteral("lift_reference_element")), 600);
}

}  // namespace
