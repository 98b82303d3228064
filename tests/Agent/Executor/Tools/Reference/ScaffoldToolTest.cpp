// "scaffold_from_study" over a real store: the stored study becomes one web
// layer at the project's canvas size, through create_motion_clip.

#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ScaffoldTool.h"
#include "Agent/Executor/Tools/ToolHarness.h"

#include <QJsonArray>

namespace {

using tooltest::Harness;

// A study of one settled frame holding `texts`, stored; its id.
QString storedStudy(ReferenceSession& session, double from, double to,
                    QList<ReferenceVision::Text> texts = {}) {
  StudyTools::StoredStudy study;
  study.from = from;
  study.to = to;
  QorPixels::Tile tile;
  tile.seconds = from;
  tile.background = "#F4F1EA";
  tile.ink = "#1A1A1A";
  study.study.tiles.push_back(tile);
  if (!texts.isEmpty()) {
    ReferenceVision::Reading reading;
    ReferenceVision::FrameReading frame;
    frame.seconds = from;
    frame.texts = texts;
    frame.background = {"flat", {"#F4F1EA"}};
    reading.frames = {frame};
    study.vision = reading;
  }
  return session.studies.add(study);
}

ReferenceVision::Text title(const QString& words, const QString& style = "sans") {
  ReferenceVision::Text t;
  t.text = words;
  t.box = {0.2, 0.4, 0.6, 0.1};
  t.sizeRel = 0.06;
  t.weight = "bold";
  t.style = style;
  t.color = "#1A1A1A";
  t.align = "center";
  return t;
}

// The font service setting while it lives (empty: none).
struct FontService {
  QByteArray saved = qgetenv("QOR_FONTS_URL");
  bool wasSet = qEnvironmentVariableIsSet("QOR_FONTS_URL");
  explicit FontService(const QByteArray& url) {
    if (url.isEmpty())
      qunsetenv("QOR_FONTS_URL");
    else
      qputenv("QOR_FONTS_URL", url);
  }
  ~FontService() {
    if (wasSet)
      qputenv("QOR_FONTS_URL", saved);
    else
      qunsetenv("QOR_FONTS_URL");
  }
};

QStringList strings(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& s : v.toArray()) out << s.toString();
  return out;
}

TEST(ScaffoldTool, WithoutAUsableStudyEveryInputGetsTheSameError) {
  Harness h;
  storedStudy(*h.reference, 0, 1);
  for (const QJsonObject& input :
       {QJsonObject{}, QJsonObject{{"studyId", "study-ffffff"}}, QJsonObject{{"studyId", 7}}}) {
    const QJsonObject r = h.run("scaffold_from_study", input);
    EXPECT_EQ(r, (QJsonObject{{"error", ScaffoldTool::kNoStudyError}}));
  }
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST(ScaffoldTool, WithoutCreateTheSpecComesBackAtTheProjectCanvas) {
  Harness h;
  ProjectState state;
  state.ratio = CanvasRatio::vertical;
  h.load(state);
  const QString id = storedStudy(*h.reference, 3.25, 5.0, {title("Rise up")});
  QJsonObject r = h.run("scaffold_from_study", {{"studyId", id}, {"create", false}});
  EXPECT_EQ(r.keys(), (QStringList{"notes", "ok", "spec"}));
  EXPECT_EQ(r.value("ok"), QJsonValue(true));
  const QJsonObject spec = r.value("spec").toObject();
  EXPECT_EQ(spec.keys(), (QStringList{"background", "durationSeconds", "layers"}));
  EXPECT_DOUBLE_EQ(spec.value("durationSeconds").toDouble(), 1.75);
  EXPECT_EQ(spec.value("background"), QJsonValue("#F4F1EA"));
  const QJsonObject layer = spec.value("layers").toArray().at(0).toObject();
  EXPECT_EQ(layer.value("kind"), QJsonValue("web"));
  const QString html = layer.value("html").toString();
  EXPECT_TRUE(html.contains("html,body{margin:0;width:1080px;height:1920px;"));
  // Seen at the study's start, so the text enters at document time 0.
  EXPECT_TRUE(html.contains("cubic-bezier(.2,.8,.2,1) 0s forwards")) << html.toStdString();
  EXPECT_TRUE(h.store.state().motions.isEmpty());
  EXPECT_EQ(h.undoSteps(), 0);

  // A colour or "transparent" replaces the writer's background; anything
  // else is kept out with a note.
  r = h.run("scaffold_from_study",
            {{"studyId", id}, {"create", false}, {"background", "transparent"}});
  EXPECT_EQ(r.value("spec").toObject().value("background"), QJsonValue("transparent"));
  r = h.run("scaffold_from_study",
            {{"studyId", id}, {"create", false}, {"background", "red;x:url(y)"}});
  EXPECT_EQ(r.value("spec").toObject().value("background"), QJsonValue("#F4F1EA"));
  EXPECT_TRUE(strings(r.value("notes")).last().startsWith("background: \"red;x:url(y)\""));
}

TEST(ScaffoldTool, LiftedPicturesAreReadFromIntegerKeysWithTextValues) {
  const QJsonObject lifted{{"0", "A1"},  {"x", "B2"},  {"2", 7},
                           {"+3", "C3"}, {" 4", "D4"}, {"-1", "E5"}};
  EXPECT_EQ(ScaffoldTool::liftedPictures(lifted),
            (QMap<int, QString>{{0, "A1"}, {3, "C3"}, {-1, "E5"}}));
  EXPECT_TRUE(ScaffoldTool::liftedPictures(QJsonArray{"A1"}).isEmpty());
}

TEST(ScaffoldTool, CreatingPlacesOneClipInOneUndoStep) {
  Harness h;
  const QString id = storedStudy(*h.reference, 12.34, 12.6, {title("Hello")});
  const QJsonObject r = h.run("scaffold_from_study", {{"studyId", id}, {"atSeconds", 1.0}});
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << r.value("error").toString().toStdString();
  EXPECT_EQ(r.value("next"), QJsonValue(ScaffoldTool::kNextHint));
  EXPECT_TRUE(r.value("scaffoldNotes").isArray());
  // Where a headless browser is installed the document bakes: its only
  // note is the framing of the baked page.
  for (const QString& line : strings(r.value("webBake")))
    EXPECT_TRUE(line.startsWith("FRAMING:")) << line.toStdString();
  ASSERT_EQ(h.store.state().motions.size(), 1);
  const MotionClip& clip = h.store.state().motions.first();
  EXPECT_EQ(clip.name, "Shot 12.3s");
  EXPECT_EQ(clip.prompt, "scaffolded from the reference shot " + id);
  EXPECT_DOUBLE_EQ(clip.timelineStart, 1.0);
  ASSERT_EQ(clip.spec.layers.size(), 1);
  EXPECT_EQ(clip.spec.layers.first().name, "Shot 12.3s");
  EXPECT_EQ(h.undoSteps(), 1);
}

TEST(ScaffoldTool, AFailedClipAnswersWithItsErrorAndKeepsTheSpec) {
  Harness h;
  ProjectState state;
  for (qint64 track = 0; track < 16; ++track) state.lockedVideoTracks.insert(track);
  h.load(state);
  const QString id = storedStudy(*h.reference, 0, 0.5, {title("Kept")});
  const QJsonObject r = h.run("scaffold_from_study", {{"studyId", id}, {"name", "Mine"}});
  EXPECT_TRUE(r.value("error").toString().endsWith(" is locked"))
      << r.value("error").toString().toStdString();
  const QJsonObject layer = r.value("spec").toObject().value("layers").toArray().at(0).toObject();
  EXPECT_EQ(layer.value("name"), QJsonValue("Mine"));
  EXPECT_TRUE(layer.value("html").toString().contains("data-qor-text=\"Kept\""));
  EXPECT_EQ(r.value("next"), QJsonValue(ScaffoldTool::kNextHint));
  EXPECT_TRUE(h.store.state().motions.isEmpty());
}

TEST(ScaffoldTool, FontsTheDocumentNamesAreInstalledBeforeTheBakeOrFallBack) {
  Harness h;
  const QString id = storedStudy(*h.reference, 0, 0.4, {title("Hand written", "script")});
  {
    // With a font service, the family is fetched before the clip exists.
    const FontService service("http://127.0.0.1:9");
    QStringList installed;
    qsizetype clipsWhenInstalled = -1;
    h.seams().fonts = ([&](QString family, QList<int>, bool) -> QCoro::Task<QorFonts::Ensured> {
      installed << family;
      clipsWhenInstalled = h.store.state().motions.size();
      co_return QorFonts::Ensured{{400, 700}, std::nullopt};
    });
    const QJsonObject r = h.run("scaffold_from_study", {{"studyId", id}});
    ASSERT_EQ(r.value("ok"), QJsonValue(true)) << r.value("error").toString().toStdString();
    EXPECT_TRUE(installed.contains("Caveat")) << installed.join(", ").toStdString();
    EXPECT_EQ(clipsWhenInstalled, 0);
    EXPECT_EQ(h.store.state().motions.size(), 1);
  }
  {
    // Without one, the family is written as an installed one, with a note.
    const FontService none("");
    bool asked = false;
    h.seams().fonts = ([&](QString, QList<int>, bool) -> QCoro::Task<QorFonts::Ensured> {
      asked = true;
      co_return QorFonts::Ensured{};
    });
    const QJsonObject r = h.run("scaffold_from_study", {{"studyId", id}, {"create", false}});
    const QString html = r.value("spec")
                             .toObject()
                             .value("layers")
                             .toArray()
                             .at(0)
                             .toObject()
                             .value("html")
                             .toString();
    EXPECT_FALSE(html.contains("Caveat"));
    const QStringList notes = strings(r.value("notes"));
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const QString& n) {
      return n.startsWith("fonts: Caveat cannot be installed here");
    })) << notes.join("\n").toStdString();
    EXPECT_FALSE(asked);
  }
}

}  // namespace
