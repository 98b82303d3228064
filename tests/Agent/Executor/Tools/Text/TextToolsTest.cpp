// add_text, update_text, the render report and learned type: what lands in
// the document (content, size, track, start), the errors that change
// nothing, and the report's thresholds.

#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/Text/TextTools.h"

#include "Agent/Executor/Tools/ToolHarness.h"

#include "Engine/TextStyles/TextStyles.h"

namespace {

using namespace tooltest;

QJsonObject err(const QString& text) { return QJsonObject{{"error", text}}; }

struct TextToolsTest : ::testing::Test {
  Harness h;

  void SetUp() override { TextStyles::reload(); }
  ProjectState project(qint64 tracks = 2, CanvasRatio ratio = CanvasRatio::wide) {
    ProjectState s;
    s.videoTrackCount = tracks;
    s.ratio = ratio;
    return s;
  }
  const MotionClip& lastMotion() const { return h.store.state().motions.last(); }
  const MotionLayer& lastLayer() const { return lastMotion().spec.layers.first(); }
  QJsonObject add(QJsonObject input) {
    if (!input.contains("content")) input.insert("content", "Hello");
    return h.run("add_text", input);
  }
};

MotionClip textClip(const QString& text, double start = 0, qint64 track = 1) {
  MotionLayer layer = TextTools::baseLayer(text, "#F1ECE5", 0.5, 0.5, 0.06);
  MotionClip clip;
  clip.name = text.left(24);
  clip.spec.layers = {layer};
  clip.spec.durationSeconds = 2;
  clip.timelineStart = start;
  clip.track = track;
  return clip;
}

TEST_F(TextToolsTest, ContentMustHoldMoreThanBlanksAndIsKeptAsGiven) {
  h.load(project());
  const QJsonValue refused[] = {QJsonValue("   "), QJsonValue("\n"), QJsonValue(" \t\n "),
                                QJsonValue(42), QJsonValue()};
  for (const QJsonValue& content : refused) {
    QJsonObject input;
    if (!content.isUndefined()) input.insert("content", content);
    EXPECT_EQ(h.run("add_text", input), err("content required"));
  }
  EXPECT_EQ(h.undoSteps(), 0);

  const QJsonObject ok = add({{"content", " hi "}});
  EXPECT_EQ(ok.value("ok"), QJsonValue(true));
  EXPECT_EQ(lastLayer().text, " hi ");
  EXPECT_EQ(lastMotion().prompt, " hi ");
  EXPECT_EQ(ok.value("textId").toString(), idOf(lastMotion().id));
  add({{"content", "This sentence is thirty chars!"}});
  EXPECT_EQ(lastMotion().name, "This sentence is thirty ");
  // Characters as a reader counts them: an emoji is not cut in half.
  const QString party = QString::fromUtf8("\xF0\x9F\x8E\x89");
  add({{"content", "a" + party.repeated(30)}});
  EXPECT_EQ(lastMotion().name, "a" + party.repeated(23));
  EXPECT_EQ(lastMotion().spec.background, "transparent");
}

TEST_F(TextToolsTest, SizesAndLengthsAreClampedNotRefused) {
  struct Case {
    const char* name;
    CanvasRatio ratio;
    QJsonObject input;
    double sizeRel;
  };
  const Case cases[] = {
      {"huge", CanvasRatio::wide, {{"fontSize", 2000}}, 0.5},
      {"tiny", CanvasRatio::wide, {{"fontSize", 5}}, 0.01},
      {"vertical", CanvasRatio::vertical, {{"fontSize", 96}}, 0.05},
      {"with a style", CanvasRatio::wide, {{"fontSize", 54}, {"style", "poster-caps"}}, 0.05},
      // Only a number is a size: text keeps the preset's own (120 px).
      {"size as text",
       CanvasRatio::wide,
       {{"fontSize", "54"}, {"style", "clean-title"}},
       120.0 / 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.load(project(2, c.ratio));
    ASSERT_TRUE(add(c.input).value("ok").toBool());
    EXPECT_NEAR(lastLayer().sizeRel, c.sizeRel, 1e-9);
  }
  add({{"durationSeconds", 0.05}});
  EXPECT_DOUBLE_EQ(lastMotion().spec.durationSeconds, 0.2);
  add({});
  EXPECT_DOUBLE_EQ(lastMotion().spec.durationSeconds, 5);
}

TEST_F(TextToolsTest, NewTextGoesToTheTopTrackButNeverV1) {
  struct Case {
    const char* name;
    qint64 tracks;
    QJsonObject input;
    const char* label;
    qint64 tracksAfter;
  };
  const Case cases[] = {
      {"two tracks", 2, {}, "V2", 2},
      {"one track", 1, {}, "V2", 2},
      {"four tracks", 4, {}, "V4", 4},
      {"track 12", 2, {{"track", 12}}, "V8", 8},
      {"track 1.9", 3, {{"track", 1.9}}, "V2", 3},
      {"track 0", 3, {{"track", 0}}, "V1", 3},
      {"track as text", 3, {{"track", "5"}}, "V3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.load(project(c.tracks));
    const QJsonObject r = add(c.input);
    EXPECT_EQ(r.value("track").toString(), c.label);
    EXPECT_EQ(h.store.state().videoTrackCount, c.tracksAfter);
    EXPECT_EQ(h.undoSteps(), 1) << "the track count rises in the same step";
  }
  ProjectState locked = project(2);
  locked.lockedVideoTracks = {1};
  h.load(locked);
  EXPECT_EQ(add({}), err("Track V2 is locked"));
  EXPECT_TRUE(h.store.state().motions.isEmpty());
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST_F(TextToolsTest, TheStartAvoidsWhatIsOnTheTrack) {
  ProjectState s = project(2);
  h.load(s);
  EXPECT_EQ(add({{"atSeconds", -3}}).value("timelineStart").toDouble(), 0);

  // Spans in document order [5, 7) then [0, 4.9): a start of 4 for 2 s
  // overlaps both, and the first free place is after 7.
  s.motions = {textClip("late", 5), textClip("early", 0)};
  s.motions[1].spec.durationSeconds = 4.9;
  h.load(s);
  const QJsonObject r = add({{"atSeconds", 4}, {"durationSeconds", 2}});
  EXPECT_DOUBLE_EQ(r.value("timelineStart").toDouble(), 7);

  // The nearer free side of a clip: 2.8 in [2, 4) goes to its end.
  s.motions = {textClip("middle", 2)};
  h.load(s);
  EXPECT_DOUBLE_EQ(
      add({{"atSeconds", 2.8}, {"durationSeconds", 1}}).value("timelineStart").toDouble(), 4);
  EXPECT_DOUBLE_EQ(
      add({{"atSeconds", 1.5}, {"durationSeconds", 1}}).value("timelineStart").toDouble(), 1);

  // Without "atSeconds" the playhead.
  h.load(project(2));
  h.playback.seek(3.3);  // a frame start: the playhead rests on frames
  EXPECT_DOUBLE_EQ(add({}).value("timelineStart").toDouble(), 3.3);
}

TEST_F(TextToolsTest, StylesGiveTheirLookButStatedSizeAndHeightWin) {
  h.load(project(2));
  EXPECT_EQ(add({{"style", "no-such"}}),
            err("Unknown style 'no-such' \u2014 call list_text_styles"));
  EXPECT_TRUE(h.store.state().motions.isEmpty());

  add({{"style", "lower-third-bar"}, {"fontSize", 108}, {"y", 0.3}, {"x", 0.2}});
  EXPECT_EQ(lastLayer().fontName, "Inter");
  EXPECT_DOUBLE_EQ(lastLayer().sizeRel, 0.1);
  EXPECT_DOUBLE_EQ(lastLayer().y, 0.3);
  EXPECT_DOUBLE_EQ(lastLayer().x, 0.2);
  add({{"style", "lower-third-bar"}});
  EXPECT_DOUBLE_EQ(lastLayer().y, 0.8) << "the preset's height without a stated one";
  // Explicit properties have the last word.
  add({{"style", "lower-third-bar"}, {"font", "system"}, {"color", "#FF0000"}});
  EXPECT_FALSE(lastLayer().fontName);
  EXPECT_EQ(lastLayer().colorHex, "#FF0000");
  // The default style: short large text is a title.
  add({{"content", "Big"}});
  EXPECT_EQ(lastLayer().fontName, "Inter Display");
}

TEST_F(TextToolsTest, TheReportCarriesTheRenderedSize) {
  h.load(project(2));
  const QJsonObject r = add({{"content", "One\nTwo"}, {"fontSize", 64}});
  const QJsonObject rendered = r.value("rendered").toObject();
  EXPECT_EQ(rendered.value("lines").toInt(), 2);
  EXPECT_GT(rendered.value("widthPctOfFrame").toInt(), 0);
  EXPECT_GT(rendered.value("heightPctOfFrame").toInt(), 0);
  EXPECT_FALSE(rendered.contains("note"));
}

TEST_F(TextToolsTest, ReportThresholds) {
  struct Case {
    const char* name;
    double fitted, requested, y, height;
    bool note, warning;
  };
  const Case cases[] = {
      {"half a pixel", 63.6, 64, 0.5, 0.1, false, false},
      {"a whole pixel", 63, 64, 0.5, 0.1, true, false},
      {"low edge", 64, 64, 0.98, 0.1, false, true},
      {"inside", 64, 64, 0.96, 0.1, false, false},
      {"top edge", 64, 64, 0.02, 0.1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject r = TextTools::reportOf({0.5, c.height, 1, c.fitted, c.requested}, c.y, {});
    EXPECT_EQ(r.contains("note"), c.note);
    EXPECT_EQ(r.contains("warning"), c.warning);
    EXPECT_FALSE(r.contains("fontWarning"));
  }
  EXPECT_EQ(TextTools::reportOf({0.5, 0.1, 1, 63, 64.9}, 0.5, {}).value("note").toString(),
            "Text was too big for the frame at 64pt; auto-fit shrank it to 63pt. Use a smaller "
            "fontSize or shorter text if that's not the look you want.");
  const QJsonObject r = TextTools::reportOf({0.123, 0.555, 2, 64, 64}, 0.5, {});
  EXPECT_EQ(r.value("widthPctOfFrame").toInt(), 12);
  EXPECT_EQ(r.value("heightPctOfFrame").toInt(), 56) << "halves away from zero";

  MotionSpec spec;
  MotionLayer a, b, plain, shape;
  a.fontName = "Missing One";
  b.fontName = "Missing Two";
  shape.kind = MotionLayer::Kind::rect;
  shape.fontName = "Not Text";
  spec.layers = {shape, plain, a, b};
  const auto none = [](const QString&) { return false; };
  const std::optional<QString> missing = TextTools::firstMissingFont(spec, none);
  EXPECT_EQ(missing, "Missing One");
  EXPECT_EQ(
      TextTools::reportOf({0.5, 0.1, 1, 64, 64}, 0.5, missing).value("fontWarning").toString(),
      "'Missing One' is not installed \u2014 rendering used the system font. Call use_font "
      "{family: \"Missing One\"} (search_fonts to browse the catalog).");
  // Only top-level text layers count: text inside a group gives no report.
  MotionClip grouped;
  MotionLayer group;
  group.kind = MotionLayer::Kind::group;
  group.children = QList<MotionLayer>{TextTools::baseLayer("hid", "#FFFFFF", 0.5, 0.5, 0.05)};
  grouped.spec.layers = {group};
  EXPECT_FALSE(TextTools::textRenderReport(grouped, project()));
}

TEST_F(TextToolsTest, LearnedTypeFollowsTheLookUnlessTheInputNamesIt) {
  h.tools().learnedType = [](const ProjectState&) -> std::optional<TextTools::LearnedType> {
    TextTools::LearnedType t;
    t.styleID = "lower-third-bar";
    t.fontFamily = "DejaVu Serif";
    t.fontWeight = "light";
    t.tracking = 0.05;
    t.colorHex = "#ABCDEF";
    return t;
  };
  ProjectState s = project(2);
  s.styleProfileID = "look-1";
  h.load(s);
  add({});
  EXPECT_EQ(lastLayer().fontName, "DejaVu Serif");
  EXPECT_EQ(lastLayer().fontWeight, "light");
  EXPECT_DOUBLE_EQ(lastLayer().tracking, 0.05);
  EXPECT_EQ(lastLayer().colorHex, "#ABCDEF");
  EXPECT_DOUBLE_EQ(lastLayer().y, 0.8) << "the look's preset";
  add({{"font", "system"}, {"colorHex", "#000000"}});
  EXPECT_FALSE(lastLayer().fontName);
  EXPECT_EQ(lastLayer().colorHex, "#F1ECE5") << "colorHex only stops the look's colour";
  // No look id in the document: nothing is learned.
  h.load(project(2));
  add({});
  EXPECT_NE(lastLayer().fontName, "DejaVu Serif");
}

// ---- update_text ----

struct UpdateTextTest : TextToolsTest {
  MotionClip one = textClip("One", 0);
  MotionClip two = textClip("Two\nlines\nhere", 3);
  MotionClip three = textClip("Three\nmore\nlines", 6);
  void loadThree(CanvasRatio ratio = CanvasRatio::wide) {
    ProjectState s = project(2, ratio);
    s.motions = {one, two, three};
    h.load(s);
  }
  const MotionLayer& layerOf(int i) const { return h.store.state().motions.at(i).spec.layers[0]; }
};

TEST_F(UpdateTextTest, ChecksRefuseBeforeAnythingChanges) {
  loadThree();
  ProjectState s = h.store.state();
  MotionClip shape = textClip("shape", 9);
  shape.spec.layers[0].kind = MotionLayer::Kind::rect;
  s.motions.append(shape);
  MotionClip locked = textClip("locked", 0, 3);
  s.motions.append(locked);
  s.lockedVideoTracks = {3};
  s.videoTrackCount = 4;
  h.load(s);
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  const Case cases[] = {
      {"extra key",
       {{"textId", idOf(one.id)}, {"track", 2}},
       "Unknown parameter(s): track. Did you mean: track \u2192 tracking?"},
      {"extra keys sorted",
       {{"zed", 1}, {"Karaoke", true}, {"textId", idOf(one.id)}},
       "Unknown parameter(s): Karaoke, zed."},
      {"empty list wins",
       {{"textIds", QJsonArray{}}, {"textId", idOf(one.id)}},
       "textId (or textIds array) required"},
      {"no ids", {{"content", "x"}}, "textId (or textIds array) required"},
      {"unknown style",
       {{"textId", idOf(one.id)}, {"style", "nope"}},
       "Unknown style 'nope' \u2014 call list_text_styles"},
      {"lower case",
       {{"textId", idOf(one.id).toLower()}},
       "Text clip not found: " + idOf(one.id).toLower()},
      {"locked", {{"textId", idOf(locked.id)}}, "Track locked for clip " + idOf(locked.id)},
      {"no text layer",
       {{"textId", idOf(shape.id)}},
       "Clip " + idOf(shape.id) + " has no text layer; use update_motion_clip"},
      {"batch timing",
       {{"textIds", idsOf({one.id, two.id})}, {"atSeconds", 1}},
       "atSeconds would stack every clip at one time; move them individually"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.run("update_text", c.input), err(c.error));
  }
  EXPECT_EQ(h.store.state(), s);
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST_F(UpdateTextTest, DeletingSeveralIsOneStepWithoutAReport) {
  loadThree();
  const QJsonObject r =
      h.run("update_text", {{"textIds", idsOf({one.id, two.id, three.id})}, {"delete", true}});
  EXPECT_EQ(r, (QJsonObject{{"ok", true}, {"updated", 3}}));
  EXPECT_TRUE(h.store.state().motions.isEmpty());
  EXPECT_EQ(h.undoSteps(), 1);
  h.store.undo();
  EXPECT_EQ(h.store.state().motions.size(), 3);
}

TEST_F(UpdateTextTest, ChangesOnlyWhatTheInputNames) {
  loadThree(CanvasRatio::vertical);
  const QJsonObject r =
      h.run("update_text", {{"textId", idOf(one.id)}, {"x", 1.4}, {"y", -0.2}, {"fontSize", 96}});
  EXPECT_EQ(r.value("updated").toInt(), 1);
  EXPECT_EQ(r.value("rendered").toObject().value("lines").toInt(), 1);
  EXPECT_DOUBLE_EQ(layerOf(0).x, 1);
  EXPECT_DOUBLE_EQ(layerOf(0).y, 0);
  EXPECT_DOUBLE_EQ(layerOf(0).sizeRel, 0.05);
  EXPECT_EQ(layerOf(0).text, "One");
  const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");  // two code points
  h.run("update_text", {{"textId", idOf(one.id)}, {"content", flag.repeated(25)}});
  EXPECT_EQ(h.store.state().motions[0].name, flag.repeated(24));
  h.run("update_text", {{"textId", idOf(one.id)}, {"content", "   "}});
  EXPECT_EQ(layerOf(0).text, "   ");
  h.run("update_text", {{"textId", idOf(one.id)}, {"content", ""}, {"atSeconds", -4}});
  EXPECT_EQ(layerOf(0).text, "   ");
  EXPECT_DOUBLE_EQ(h.store.state().motions[0].timelineStart, 0);
  // A style's colour gives way to a stated one.
  h.run("update_text", {{"textId", idOf(two.id)}, {"style", "film-yellow"}, {"color", "#123456"}});
  EXPECT_EQ(layerOf(1).colorHex, "#123456");
  EXPECT_EQ(layerOf(1).fontName, "DejaVu Sans");
}

TEST_F(UpdateTextTest, ABatchReportsTheClipWithTheMostLines) {
  loadThree();
  const QJsonObject r =
      h.run("update_text", {{"textIds", idsOf({one.id, two.id, three.id})}, {"opacity", 0.5}});
  EXPECT_EQ(r.value("updated").toInt(), 3);
  const QJsonObject largest = r.value("largestRendered").toObject();
  EXPECT_EQ(largest.value("clipId").toString(), idOf(two.id)) << "the first of the tied ones";
  EXPECT_EQ(largest.value("lines").toInt(), 3);
  EXPECT_FALSE(r.contains("rendered"));
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(layerOf(i).opacity, 0.5);
  EXPECT_EQ(h.undoSteps(), 1);
}

TEST_F(UpdateTextTest, OffBringsTextInFrontOfTheSubject) {
  // No subject is recognised in this build, but "off" still clears a mode
  // the inspector set.
  struct Case {
    const char* name;
    QJsonValue value;
    bool behind;
  };
  const Case cases[] = {
      {"false", false, false},         {"text false", "false", false},
      {"off", " Off ", false},         {"none", "NONE", false},
      {"blank", " ", false},           {"true (no subjects yet)", true, true},
      {"a subject name", "dog", true}, {"a number", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = project(2);
    s.motions = {one};
    s.motions[0].behindSubject = SubjectMaskMode::person();
    h.load(s);
    const QJsonObject r =
        h.run("update_text", {{"textId", idOf(one.id)}, {"behindSubject", c.value}});
    EXPECT_EQ(r.value("ok"), QJsonValue(true));
    EXPECT_EQ(h.store.state().motions[0].behindSubject.has_value(), c.behind);
  }
  h.load(project(2));
  const QJsonObject added = add({{"behindSubject", false}});
  EXPECT_FALSE(added.contains("behindSubject"));
  EXPECT_FALSE(added.contains("matte"));
  EXPECT_FALSE(lastMotion().behindSubject);
}

// ---- brand kit and styles ----

TEST_F(TextToolsTest, BrandKitReadsEachFieldAndStoresInOneStep) {
  ProjectState s = project();
  MediaAsset logo, film;
  logo.isImage = true;
  film.hasVideo = true;
  s.library = {logo, film};
  h.load(s);
  const QJsonObject empty = h.run("set_brand_kit", {});
  EXPECT_EQ(empty, (QJsonObject{{"ok", true},
                                {"brand", QJsonObject{{"logoAssetId", "none"},
                                                      {"primaryHex", "none"},
                                                      {"accentHex", "none"},
                                                      {"fontName", "none"},
                                                      {"musicStyle", "none"}}}}));
  EXPECT_EQ(h.undoSteps(), 1);
  EXPECT_EQ(h.store.state().brand, BrandKit{});

  const QJsonObject set = h.run("set_brand_kit", {{"logoAssetId", idOf(logo.id)},
                                                  {"primaryHex", "  #112233\t"},
                                                  {"accentHex", "#445566\n"},
                                                  {"fontName", "DejaVu Sans"},
                                                  {"musicStyle", 5}});
  const BrandKit kit = *h.store.state().brand;
  EXPECT_EQ(kit.logoAssetId, idOf(logo.id));
  EXPECT_EQ(kit.primaryHex, "#112233");
  EXPECT_EQ(kit.accentHex, "#445566\n") << "a line break stays";
  EXPECT_FALSE(kit.musicStyle);
  EXPECT_FALSE(set.contains("note")) << "an installed font";

  const QJsonObject refused =
      h.run("set_brand_kit", {{"logoAssetId", idOf(film.id)}, {"fontName", "Other"}});
  EXPECT_EQ(refused, err("logoAssetId must be an image asset in the library (get_media_library "
                         "filter image)"));
  EXPECT_EQ(h.store.state().brand, kit);

  const QJsonObject missing =
      h.run("set_brand_kit", {{"fontName", "Nowhere Sans"}, {"logoAssetId", "NONE"}});
  EXPECT_EQ(missing.value("note").toString(),
            "Brand font 'Nowhere Sans' is not installed yet \u2014 call use_font {family: "
            "\"Nowhere Sans\"} so titles actually render in it.");
  EXPECT_EQ(missing.value("brand").toObject().value("logoAssetId").toString(), "none");
  const QJsonObject cleared = h.run("set_brand_kit", {{"fontName", " None "}});
  EXPECT_FALSE(cleared.contains("note"));
  EXPECT_FALSE(h.store.state().brand->fontName);
  EXPECT_EQ(h.undoSteps(), 4);
}

TEST_F(TextToolsTest, StylesAreListedInCatalogueOrder) {
  const QJsonObject r = h.run("list_text_styles");
  const QJsonArray styles = r.value("styles").toArray();
  ASSERT_EQ(styles.size(), TextStyles::all().size());
  EXPECT_EQ(styles[0].toObject().value("id").toString(), TextStyles::all()[0].id);
  EXPECT_EQ(styles[0].toObject().keys(), (QStringList{"description", "id", "name", "role"}));
  EXPECT_TRUE(r.value("note").toString().startsWith("Pass an id as `style` to add_text"));
}

}  // namespace
