// The document edits of the text, effect, grade, brand and look tools: what
// each writes, what it leaves, and that an edit changing nothing records no
// undo step.

#include "Agent/Executor/Tools/Support/StoreEdits.h"

#include "Agent/Executor/Tools/Support/EditToolSupport.h"

#include "Agent/Executor/Tools/EditToolFixture.h"

namespace {

using namespace tooltest;

MotionClip textClip(const char* text) {
  MotionClip m;
  m.name = QString::fromUtf8(text);
  MotionLayer layer;
  layer.kind = MotionLayer::Kind::text;
  layer.text = QString::fromUtf8(text);
  MotionLayer shape;
  shape.kind = MotionLayer::Kind::rect;
  shape.x = 0.3;
  m.spec.layers = {layer, shape};
  return m;
}

struct StoreEditsTest : EditToolTest {
  const EditTools::Edit edit = EditTools::Edit::begin();  // outside a run: never abandoned
  MotionClip first = textClip("Hello");
  MotionClip second = textClip("World");
  MotionClip other = textClip("Keep");

  // What the edits use: no text styles, no subject words, unless a test
  // says otherwise.
  StoreEdits::Services with = StoreEdits::leastServices();

  void loadTexts(CanvasRatio ratio = CanvasRatio::wide) {
    ProjectState s;
    s.ratio = ratio;
    s.motions = {first, second, other};
    load(s);
  }
  const MotionLayer& textLayer(int index) const { return doc().motions[index].spec.layers[0]; }
};

TEST_F(StoreEditsTest, UpdateTextDeletesExactlyTheTargetsAndIgnoresOtherKeys) {
  loadTexts();
  EXPECT_TRUE(StoreEdits::updateText(edit, store, with, {{"delete", true}, {"content", "ignored"}},
                                     {idOf(first.id), idOf(second.id).toLower()}, {0, 1}));
  ASSERT_EQ(doc().motions.size(), 2);
  EXPECT_EQ(doc().motions[0].id, second.id);  // a lower-case id names nothing
  EXPECT_EQ(doc().motions[1], other);
  EXPECT_EQ(undoSteps(), 1);
}

TEST_F(StoreEditsTest, UpdateTextRestylesTextLayersOnly) {
  struct Case {
    const char* name;
    CanvasRatio ratio;
    QJsonObject input;
    double sizeRel, x;
  } cases[] = {
      {"96 px on a vertical canvas", CanvasRatio::vertical, {{"fontSize", 96}}, 0.05, 0.5},
      {"96 px on a wide canvas", CanvasRatio::wide, {{"fontSize", 96}}, 96.0 / 1080, 0.5},
      {"2000 px is capped", CanvasRatio::wide, {{"fontSize", 2000}}, 0.5, 0.5},
      {"x below the frame", CanvasRatio::wide, {{"x", -0.2}}, 0.4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadTexts(c.ratio);
    StoreEdits::updateText(edit, store, with, c.input, {}, {1});
    EXPECT_NEAR(textLayer(1).sizeRel, c.sizeRel, 1e-12);
    EXPECT_DOUBLE_EQ(textLayer(1).x, c.x);
    EXPECT_DOUBLE_EQ(doc().motions[1].spec.layers[1].x, 0.3);  // the shape is untouched
    EXPECT_EQ(doc().motions[0], first);
  }
}

TEST_F(StoreEditsTest, UpdateTextContentNamesTheClipAndEmptyContentChangesNothing) {
  loadTexts();
  const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz1234");
  StoreEdits::updateText(edit, store, with,
                         {{"content", thirty}, {"atSeconds", -3}, {"durationSeconds", 0.1}}, {},
                         {0});
  const MotionClip& clip = doc().motions[0];
  EXPECT_EQ(clip.name, thirty.left(24));
  EXPECT_EQ(clip.prompt, thirty);
  EXPECT_EQ(clip.spec.layers[0].text, thirty);
  EXPECT_EQ(clip.timelineStart, 0);
  EXPECT_EQ(clip.spec.durationSeconds, 0.2);
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_FALSE(StoreEdits::updateText(edit, store, with, {{"content", ""}}, {}, {0}));
  EXPECT_EQ(undoSteps(), 1);
}

TEST_F(StoreEditsTest, AStyleAppliedAfterTheSizeWins) {
  with.applyTextStyle = [](const QString& id, MotionLayer& layer, double) {
    if (id != QStringLiteral("title")) return false;
    layer.sizeRel = 0.12;
    return true;
  };
  loadTexts();
  StoreEdits::updateText(edit, store, with, {{"fontSize", 96}, {"style", "title"}}, {}, {0});
  EXPECT_DOUBLE_EQ(textLayer(0).sizeRel, 0.12);
}

TEST_F(StoreEditsTest, TheStandardServicesApplyCatalogueStylesAndLooseKeys) {
  with = StoreEdits::standardServices(SubjectMasking::defaultServices());
  loadTexts();
  StoreEdits::updateText(edit, store, with,
                         {{"style", "film-yellow"}, {"shadowColor", "NONE"}, {"weight", "Bold"}},
                         {}, {0});
  const MotionLayer& layer = textLayer(0);
  EXPECT_EQ(layer.fontName, "DejaVu Sans");
  EXPECT_EQ(layer.colorHex, "#F2D54B");
  EXPECT_FALSE(layer.shadowColorHex);
  EXPECT_EQ(layer.fontWeight, "bold");  // the tool's own keys come after the style
  const MotionLayer before = textLayer(1);
  StoreEdits::updateText(edit, store, with, {{"style", "no-such-style"}}, {}, {1});
  EXPECT_EQ(textLayer(1), before);
}

TEST_F(StoreEditsTest, BrandKitIsStoredWholeAsOneStepEveryTime) {
  ProjectState s;
  BrandKit before;
  before.logoAssetId = QStringLiteral("LOGO");
  before.primaryHex = QStringLiteral("#112233");
  s.brand = before;
  load(s);
  EXPECT_TRUE(StoreEdits::setBrandKit(edit, store, BrandKit{}));
  EXPECT_EQ(doc().brand, BrandKit{});  // an empty kit, not no kit
  BrandKit kit;
  kit.accentHex = QStringLiteral("#FF0000");
  StoreEdits::setBrandKit(edit, store, kit);
  EXPECT_EQ(doc().brand, kit);
  EXPECT_TRUE(StoreEdits::setBrandKit(edit, store, kit));  // the same kit again is a step too
  EXPECT_EQ(undoSteps(), 3);
}

TEST_F(StoreEditsTest, NewTextRaisesTheTrackCountInTheSameStep) {
  ProjectState s;
  s.videoTrackCount = 1;
  load(s);
  MotionClip title = textClip("Title");
  title.track = 1;
  EXPECT_TRUE(StoreEdits::addText(edit, store, title));
  EXPECT_EQ(doc().videoTrackCount, 2);
  MotionClip a = textClip("a"), b = textClip("b");
  a.track = b.track = 5;
  EXPECT_TRUE(StoreEdits::addCaptions(edit, store, {a, b}, 5));
  EXPECT_EQ(doc().videoTrackCount, 6);
  ASSERT_EQ(doc().motions.size(), 3);
  EXPECT_EQ(doc().motions[2], b);
  EXPECT_EQ(undoSteps(), 2);
  StoreEdits::addCaptions(edit, store, {textClip("low")}, 0);
  EXPECT_EQ(doc().videoTrackCount, 6) << "a lower track leaves the count";
}

TEST_F(StoreEditsTest, GradeSkipsLockedClipsAndRecordsNothingWithoutAMatch) {
  with.applyGrade = [](const QJsonObject& input, GradeSettings& g) {
    g.exposure = input["exposure"].toDouble();
  };
  VideoClip open = clip(0, 2, 0);
  VideoClip locked = clip(0, 2, 1);
  ProjectState s;
  s.clips = {open, locked};
  s.lockedVideoTracks = {1};
  load(s);
  EXPECT_TRUE(StoreEdits::setClipGrade(edit, store, with, "all", {{"exposure", 0.5}}));
  EXPECT_EQ(clipWith(open.id).primaryGrade().exposure, 0.5);
  EXPECT_EQ(clipWith(locked.id).primaryGrade().exposure, 0);
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_FALSE(StoreEdits::setClipGrade(edit, store, with, idOf(locked.id), {{"exposure", 1}}));
  EXPECT_FALSE(
      StoreEdits::setClipGrade(edit, store, with, idOf(QUuid::createUuid()), {{"exposure", 1}}));
  EXPECT_EQ(undoSteps(), 1);
}

TEST_F(StoreEditsTest, TheGradeServiceReadsLooseGradeKeys) {
  VideoClip v = clip(0, 2);
  ProjectState s;
  s.clips = {v};
  load(s);
  EXPECT_TRUE(StoreEdits::setClipGrade(
      edit, store, with, idOf(v.id),
      {{"exposure", 9}, {"lutMix", -10}, {"input", "S LOG 3"}, {"shadowsHex", "#1E6F7A"}}));
  const GradeSettings g = clipWith(v.id).primaryGrade();
  EXPECT_EQ(g.exposure, 4);
  EXPECT_EQ(g.lutMix, 0);
  EXPECT_EQ(g.input, CameraLog::slog3);
  EXPECT_EQ(g.wheels.shadows, ColorWheels::offset(0x1E / 255.0, 0x6F / 255.0, 0x7A / 255.0, 25));
}

TEST_F(StoreEditsTest, EffectsMoveWithinTheStackAndRemovingAllResetsTheBaseGrade) {
  VideoClip v = clip(0, 2);
  for (ClipEffect::Kind kind :
       {ClipEffect::Kind::grain, ClipEffect::Kind::glow, ClipEffect::Kind::blur}) {
    ClipEffect e;
    e.kind = kind;
    v.effects.append(e);
  }
  v.grade.exposure = 1;
  struct Case {
    const char* name;
    int which;
    qint64 index;
    int landed;
  } cases[] = {{"99 moves to the end", 0, 99, 2}, {"-1 moves to the front", 2, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {v};
    load(s);
    const QUuid moved = v.effects[c.which].id;
    const StoreEdits::EffectUpdate update = StoreEdits::updateClipEffect(
        edit, store, with, idOf(v.id), idOf(moved), {{"index", c.index}, {"enabled", false}});
    EXPECT_TRUE(update.found);
    EXPECT_EQ(update.index, c.landed);
    EXPECT_EQ(clipWith(v.id).effects[c.landed].id, moved);
    EXPECT_FALSE(clipWith(v.id).effects[c.landed].enabled);
  }
  EXPECT_FALSE(
      StoreEdits::updateClipEffect(edit, store, with, idOf(v.id), idOf(QUuid::createUuid()), {})
          .found);

  ProjectState s;
  s.clips = {v};
  load(s);
  EXPECT_EQ(StoreEdits::removeClipEffect(edit, store, idOf(v.id), idOf(v.effects[1].id)), 1);
  EXPECT_EQ(clipWith(v.id).grade.exposure, 1);  // a single removal keeps the base grade
  EXPECT_EQ(StoreEdits::removeClipEffect(edit, store, "all", "all"), 2);
  EXPECT_TRUE(clipWith(v.id).effects.isEmpty());
  EXPECT_EQ(clipWith(v.id).grade, GradeSettings{});
  EXPECT_EQ(StoreEdits::removeClipEffect(edit, store, "all", "all"), 0);
  EXPECT_EQ(undoSteps(), 2);
}

TEST_F(StoreEditsTest, MotionPromptsAccumulateAndLooksSetAndClear) {
  MotionClip m = textClip("Title");
  ProjectState s;
  s.motions = {m};
  load(s);
  MotionSpec spec;
  spec.durationSeconds = 6;
  EXPECT_TRUE(
      StoreEdits::updateMotionClip(edit, store, idOf(m.id), spec, {{"prompt", "first"}}).found);
  EXPECT_TRUE(StoreEdits::updateMotionClip(edit, store, idOf(m.id), spec,
                                           {{"prompt", "second"}, {"name", "Intro"}})
                  .found);
  EXPECT_EQ(doc().motions[0].prompt, QStringLiteral("first \u2192 second"));
  EXPECT_EQ(doc().motions[0].name, QStringLiteral("Intro"));
  EXPECT_EQ(doc().motions[0].spec, spec);
  EXPECT_FALSE(
      StoreEdits::updateMotionClip(edit, store, idOf(QUuid::createUuid()), spec, {}).found);

  StoreEdits::setStyleProfile(edit, store, QStringLiteral("look-1"));
  EXPECT_EQ(doc().styleProfileID, QStringLiteral("look-1"));
  StoreEdits::setStyleProfile(edit, store, std::nullopt);
  EXPECT_FALSE(doc().styleProfileID);
  EXPECT_EQ(undoSteps(), 4);
}

TEST_F(StoreEditsTest, AnEditOfAStoppedCallWritesNothing) {
  loadTexts();
  const ProjectState before = doc();
  auto stopped = std::make_shared<CancelSignal>();
  stopped->cancel();
  const ToolCallCancel::Scope scope(stopped);
  const EditTools::Edit stoppedEdit = EditTools::Edit::begin();
  EXPECT_FALSE(StoreEdits::setBrandKit(stoppedEdit, store,
                                       BrandKit{"logo", "#112233", "#445566", "Inter", "calm"}));
  EXPECT_FALSE(StoreEdits::setStyleProfile(stoppedEdit, store, QStringLiteral("look-1")));
  EXPECT_FALSE(StoreEdits::updateText(stoppedEdit, store, with, {{"content", "New"}}, {}, {0}));
  EXPECT_EQ(doc(), before);
  EXPECT_EQ(undoSteps(), 0);
}

}  // namespace
