// "list_motion_templates", "create_motion_clip" and "update_motion_clip".

#include "Agent/Executor/Tools/Motion/MotionTools.h"

#include "Agent/Executor/Tools/MotionToolFixture.h"
#include "Engine/Motion/MotionDesignTokens.h"
#include "Engine/MotionTemplates/MotionTemplates.h"
#include "support/RecordBuilders.h"

namespace {

using namespace motiontest;

const QString kInspect = MotionTools::kInspectNote;

MotionClip placed(double start, qint64 track, double duration = 4) {
  MotionClip m = RecordBuilders::motionClip(start, duration, track, "Busy");
  m.prompt = "first ask";
  return m;
}

// ---- list_motion_templates ---------------------------------------------------

TEST(ListMotionTemplates, CatalogueTokensAndNearestDocuments) {
  Harness h;
  const QJsonObject plain = h.run("list_motion_templates");
  EXPECT_EQ(plain.keys(), QStringList({"note", "templates", "tokens"}));
  for (const QJsonObject& input : {QJsonObject{{"like", ""}}, QJsonObject{{"like", 3}}})
    EXPECT_EQ(h.run("list_motion_templates", input).keys(), plain.keys());
  const QJsonArray templates = plain.value("templates").toArray();
  ASSERT_EQ(templates.size(), MotionTemplates::all().size());
  const QJsonObject first = templates.at(0).toObject();
  EXPECT_EQ(first.value("id").toString(), MotionTemplates::all().at(0).id);
  EXPECT_EQ(first.keys(), QStringList({"controls", "description", "id", "name", "role"}));
  EXPECT_EQ(first.value("controls").toArray(), QJsonArray{"accent"});
  EXPECT_EQ(plain.value("tokens").toObject(), (DesignTokens{"#A8C152", 1080}.summary()));

  ProjectState vertical;
  vertical.ratio = CanvasRatio::vertical;
  vertical.brand = BrandKit{};
  vertical.brand->accentHex = "#FF0066";
  h.load(vertical);
  EXPECT_EQ(h.run("list_motion_templates").value("tokens").toObject(),
            (DesignTokens{"#FF0066", 1920}.summary()));

  struct Case {
    const char* name;
    QString like;
    QStringList ids;
  };
  const Case cases[] = {
      {"a speaker's name", "a lower third naming the speaker", {"lower-third"}},
      {"no shared word", "zzqx plover", {"title-card", "hook-line"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject r = h.run("list_motion_templates", {{"like", c.like}});
    const QJsonArray derive = r.value("deriveFrom").toArray();
    ASSERT_LE(derive.size(), 2);
    ASSERT_GE(derive.size(), c.ids.size());
    for (qsizetype i = 0; i < c.ids.size(); ++i)
      EXPECT_EQ(derive.at(i).toObject().value("id").toString(), c.ids.at(i));
    const QJsonObject entry = derive.at(0).toObject();
    EXPECT_EQ(entry.keys(), QStringList({"id", "spec", "why"}));
    EXPECT_TRUE(entry.value("spec").toObject().value("layers").isArray());
    EXPECT_TRUE(r.value("deriveNote").toString().startsWith("Start from one of these specs."));
  }
  EXPECT_EQ(h.undoSteps(), 0);
}

// ---- create_motion_clip ------------------------------------------------------

TEST(CreateMotionClip, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;  // a prefix
  };
  const Case cases[] = {
      {"no name", {{"template", "lower-third"}}, "name is required"},
      {"name not text", {{"name", 3}, {"template", "lower-third"}}, "name is required"},
      {"unknown template",
       {{"name", "x"}, {"template", "nope"}},
       "Unknown template 'nope' — call list_motion_templates"},
      {"neither",
       {{"name", "x"}},
       "Provide a spec object, or a template id (see list_motion_templates)"},
      {"a numeric template and no spec",
       {{"name", "x"}, {"template", 4}},
       "Provide a spec object, or a template id (see list_motion_templates)"},
      {"the lint refuses", motionClipInput("x", staticSpec()),
       "spec refused by motion lint — fix and resend (nothing was written):\n- static-layer"},
  };
  Harness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject r = h.run("create_motion_clip", c.input);
    EXPECT_TRUE(errorOf(r).startsWith(c.error)) << errorOf(r).toStdString();
    EXPECT_EQ(r.keys(), QStringList{"error"});
  }
  EXPECT_EQ(h.undoSteps(), 0);
  EXPECT_TRUE(h.store.state().motions.isEmpty());
}

TEST(CreateMotionClip, TakesTheFirstFreeTrackFromTheTopOne) {
  // A video clip on track `t` over 0…10 s for each t in `busy`.
  const auto busyTracks = [](QList<qint64> busy, QSet<qint64> locked = {}) {
    ProjectState s;
    for (qint64 t : busy) s.clips.append(video(0, 10, int(t)));
    s.videoTrackCount = 2;
    s.lockedVideoTracks = locked;
    return s;
  };
  struct Case {
    const char* name;
    ProjectState state;
    QJsonObject input;
    QString track;      // empty: refused
    double start;       // as reported
    qint64 trackCount;  // afterwards
    QString error;
  };
  const QJsonObject at1{{"atSeconds", 1}};
  ProjectState late;  // V8 busy over 5…15
  late.clips.append(video(5, 10, 7));
  ProjectState unordered = busyTracks({1, 2, 3, 4, 5, 6});  // V8: [5, 7) listed before [0, 4.9)
  unordered.motions = {placed(5, 7, 2), placed(0, 7, 4.9)};
  const auto with = [](QJsonObject o, const char* key, QJsonValue v) {
    o.insert(key, v);
    return o;
  };
  const Case cases[] = {
      {"two tracks, none asked", busyTracks({}), at1, "V2", 1, 2, {}},
      {"V2 busy", busyTracks({1}), at1, "V3", 1, 3, {}},
      {"track 12 is 7", busyTracks({}), with(at1, "track", 12), "V8", 1, 8, {}},
      {"a huge track is 7", busyTracks({}), with(at1, "track", 1e300), "V8", 1, 8, {}},
      {"a negative track is 0", busyTracks({}), with(at1, "track", -3), "V1", 1, 2, {}},
      {"track 2.9 is 2", busyTracks({}), with(at1, "track", 2.9), "V3", 1, 3, {}},
      {"up to 6 busy, 7 locked",
       busyTracks({1, 2, 3, 4, 5, 6}, {7}),
       at1,
       {},
       0,
       2,
       "Track V8 is locked"},
      {"all busy: track 7 beside the clip there",
       busyTracks({1, 2, 3, 4, 5, 6, 7}),
       with(at1, "track", 1),
       "V8",
       10,
       8,
       {}},
      {"inside a clip: the nearer side",
       late,
       QJsonObject{{"atSeconds", 6}, {"track", 7}},
       "V8",
       1,
       8,
       {}},
      {"all busy, V8's clips out of time order: after both",
       unordered,
       QJsonObject{{"atSeconds", 4}, {"track", 7}},
       "V8",
       7,
       8,
       {}},
      {"start to three decimals",
       busyTracks({}),
       QJsonObject{{"atSeconds", 1.23456}},
       "V2",
       1.235,
       2,
       {}},
      {"a negative start is 0", busyTracks({}), QJsonObject{{"atSeconds", -4}}, "V2", 0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.load(c.state);
    QJsonObject input = c.input;
    input.insert("name", "Card");
    input.insert("spec", goodSpec());
    const QJsonObject r = h.run("create_motion_clip", input);
    if (c.track.isEmpty()) {
      EXPECT_EQ(r, ToolOutput::error(c.error));
      EXPECT_EQ(h.undoSteps(), 0);
      continue;
    }
    ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
    EXPECT_EQ(r.value("track").toString(), c.track);
    EXPECT_EQ(r.value("timelineStart").toDouble(), c.start);
    EXPECT_EQ(h.store.state().videoTrackCount, c.trackCount);
    ASSERT_EQ(h.store.state().motions.size(), c.state.motions.size() + 1);
    EXPECT_EQ(idOf(h.store.state().motions.last().id), r.value("clipId").toString());
    EXPECT_EQ(h.undoSteps(), 1);
  }
}

TEST(CreateMotionClip, StartsAtThePlayheadAndSpansAtLeastAFifthOfASecond) {
  Harness h;
  ProjectState s;
  s.motions = {placed(3.25, 1, 3)};
  h.load(s);
  h.playback.seek(3.1);
  // 0.1 s long: [3.1, 3.2) would fit before the clip on V2, but the clip
  // counts as 0.2 s.
  QJsonObject layer = textLayer("Blip");
  layer.insert("animations", QJsonArray{ramp("opacity", 0, 1, 0, 0.15)});
  const QJsonObject r =
      h.run("create_motion_clip", {{"name", "Blip"}, {"spec", specOf({layer}, 0.1)}});
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
  EXPECT_EQ(r.value("track").toString(), "V3");
  EXPECT_EQ(r.value("timelineStart").toDouble(), 3.1);
}

TEST(CreateMotionClip, TemplatesTakeTheSubstitutionsAndTheBrand) {
  Harness h;
  ProjectState s;
  s.brand = BrandKit{};
  s.brand->accentHex = "#00AAFF";
  h.load(s);
  const QJsonObject r = h.run("create_motion_clip", {{"name", "Speaker"},
                                                     {"prompt", "name the speaker"},
                                                     {"template", "lower-third"},
                                                     {"spec", staticSpec()},  // the template wins
                                                     {"text", "Ada Lovelace"},
                                                     {"subtext", "Engineer"},
                                                     {"atSeconds", 2}});
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
  EXPECT_EQ(r.value("note").toString(), kInspect);
  EXPECT_EQ(r.value("controls").toArray(), QJsonArray{"accent"});
  EXPECT_FALSE(r.contains("lint"));
  // How large the name came out, measured as the renderer lays it out.
  EXPECT_EQ(r.value("rendered").toObject().value("lines").toInt(), 1);
  const MotionClip& m = h.store.state().motions.at(0);
  EXPECT_EQ(m.name, "Speaker");
  EXPECT_EQ(m.prompt, "name the speaker");
  ASSERT_EQ(m.spec.layers.size(), 3);
  EXPECT_EQ(m.spec.layers.at(1).text, "Ada Lovelace");
  EXPECT_EQ(m.spec.layers.at(2).text, "Engineer");
  EXPECT_EQ(m.spec.layers.at(2).colorHex, "#00AAFF");  // the brand accent
  EXPECT_EQ(m.timelineStart, 2);
  EXPECT_FALSE(m.behindSubject);
}

TEST(CreateMotionClip, ALogoSlotTakesTheBrandLogoOrSaysItIsEmpty) {
  const QString logoNote =
      "This template has a logo slot but no logoAssetId was given — the image layer renders "
      "nothing until you update it with an asset id from get_media_library.";
  Harness h;
  QJsonObject r = h.run("create_motion_clip", {{"name", "Sting"}, {"template", "logo-sting"}});
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
  EXPECT_EQ(r.value("note").toString(), logoNote + " " + kInspect);

  ProjectState s;
  s.brand = BrandKit{};
  s.brand->logoAssetId = "5C0F3A60-0000-4000-8000-000000000001";
  h.load(s);
  r = h.run("create_motion_clip", {{"name", "Sting"}, {"template", "logo-sting"}});
  EXPECT_EQ(r.value("note").toString(), kInspect);
  EXPECT_EQ(h.store.state().motions.at(0).spec.layers.at(0).assetId, *s.brand->logoAssetId);
}

TEST(CreateMotionClip, AWrittenSpecReturnsItsWarnings) {
  Harness h;
  const QJsonObject r = h.run(
      "create_motion_clip", motionClipInput("Quick", specOf({textLayer("Quick", "#FFF", 4, 0.1)})));
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
  const QJsonArray lint = r.value("lint").toArray();
  ASSERT_FALSE(lint.isEmpty());
  EXPECT_EQ(lint.at(0).toObject().value("severity").toString(), "warn");
  EXPECT_FALSE(r.contains("controls"));
  EXPECT_FALSE(r.contains("webBake"));
}

// ---- update_motion_clip ------------------------------------------------------

struct UpdateMotionClip : ::testing::Test {
  Harness h;
  MotionClip m = placed(1, 1);

  void SetUp() override {
    ProjectState s;
    s.motions = {m};
    h.load(s);
    // The clip as the intake would store it.
    const QJsonObject r =
        h.run("update_motion_clip", {{"clipId", idOf(m.id)}, {"spec", goodSpec()}});
    ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
    s = h.store.state();
    h.load(s);
  }
  const MotionClip& stored() const { return h.store.state().motions.at(0); }
};

TEST_F(UpdateMotionClip, RefusalsWriteNothing) {
  ProjectState locked = h.store.state();
  locked.lockedVideoTracks = {1};
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;  // a prefix
    bool lock = false;
  };
  const QString id = idOf(m.id);
  const Case cases[] = {
      {"no clipId",
       {{"spec", goodSpec()}},
       "clipId is required, plus a spec object or a patch array"},
      {"lower-case id", {{"clipId", id.toLower()}, {"spec", goodSpec()}}, "Motion clip not found"},
      {"locked track", {{"clipId", id}, {"spec", goodSpec()}}, "That clip's track is locked", true},
      {"empty patch",
       {{"clipId", id}, {"patch", QJsonArray{}}},
       "Provide a spec object (full rewrite) or a patch array of {op, path, value}"},
      {"spec not an object",
       {{"clipId", id}, {"spec", "text"}},
       "Provide a spec object (full rewrite) or a patch array of {op, path, value}"},
      {"removing the root",
       {{"clipId", id}, {"patch", patchOf({{{"op", "remove"}, {"path", ""}}})}},
       "patch refused (nothing was written): "},
      {"a bad op",
       {{"clipId", id}, {"patch", patchOf({{{"op", "move"}, {"path", "/x"}}})}},
       "patch refused (nothing was written): patch[0]"},
      {"the lint refuses",
       {{"clipId", id}, {"spec", staticSpec()}},
       "spec refused by motion lint — fix and resend (nothing was written):"},
  };
  const ProjectState before = h.store.state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.load(c.lock ? locked : before);
    const QJsonObject r = h.run("update_motion_clip", c.input);
    EXPECT_TRUE(errorOf(r).startsWith(c.error)) << errorOf(r).toStdString();
    EXPECT_EQ(h.undoSteps(), 0);
    EXPECT_EQ(h.store.state(), c.lock ? locked : before);
  }
}

TEST_F(UpdateMotionClip, PatchesInPlaceAndGrowsThePrompt) {
  const ProjectState before = h.store.state();
  const QJsonObject r =
      h.run("update_motion_clip",
            {{"clipId", idOf(m.id)},
             {"patch",
              patchOf({{{"op", "replace"}, {"path", "/layers/0/colorHex"}, {"value", "#D03020"}}})},
             {"prompt", "make it red"},
             {"name", "Red card"}});
  EXPECT_EQ(r, (QJsonObject{{"ok", true}, {"note", kInspect}}));
  EXPECT_EQ(stored().spec.layers.at(0).colorHex, "#D03020");
  EXPECT_EQ(stored().prompt, "first ask \u2192 make it red");
  EXPECT_EQ(stored().name, "Red card");
  EXPECT_EQ(stored().timelineStart, 1);
  EXPECT_EQ(stored().track, 1);
  EXPECT_EQ(stored().id, m.id);
  EXPECT_EQ(h.undoSteps(), 1);
  h.store.undo();
  EXPECT_EQ(h.store.state(), before);

  // An empty prompt keeps the stored one; an empty stored prompt takes the ask alone.
  h.run("update_motion_clip", {{"clipId", idOf(m.id)}, {"spec", goodSpec(3)}, {"prompt", ""}});
  EXPECT_EQ(stored().prompt, "first ask");
  ProjectState unasked = h.store.state();
  unasked.motions[0].prompt.clear();
  h.load(unasked);
  h.run("update_motion_clip", {{"clipId", idOf(m.id)}, {"spec", goodSpec()}, {"prompt", "again"}});
  EXPECT_EQ(stored().prompt, "again");
}

TEST_F(UpdateMotionClip, ALongerDocumentMayNotRunIntoTheNextItem) {
  ProjectState s = h.store.state();
  s.motions.append(placed(6.5, 1, 2));  // the next item on V2, 5.5 s after the clip's start
  s.clips.append(video(0, 20, 2));      // another track: no matter
  h.load(s);
  QJsonObject r = h.run("update_motion_clip", {{"clipId", idOf(m.id)}, {"spec", goodSpec(8)}});
  EXPECT_EQ(errorOf(r),
            "The new document runs 8.0 s, but only 5.5 s are free on V2 before the next item — "
            "make durationSeconds at most 5.5, or move the clip first (nothing was written)");
  EXPECT_EQ(h.store.state(), s);
  EXPECT_EQ(h.undoSteps(), 0);
  // What fits is written, the neighbour untouched.
  r = h.run("update_motion_clip", {{"clipId", idOf(m.id)}, {"spec", goodSpec(5.5)}});
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
  EXPECT_EQ(stored().spec.durationSeconds, 5.5);
  EXPECT_EQ(h.store.state().motions.at(1), s.motions.at(1));
}

TEST_F(UpdateMotionClip, WarningsComeBackUnderLint) {
  const QJsonObject r =
      h.run("update_motion_clip",
            {{"clipId", idOf(m.id)}, {"spec", specOf({textLayer("Quick", "#FFF", 4, 0.1)})}});
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
  EXPECT_EQ(r.value("lint").toArray().at(0).toObject().value("rule").toString(), "too-fast");
}

}  // namespace
