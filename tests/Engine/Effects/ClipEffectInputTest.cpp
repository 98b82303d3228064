// Effect input: loose keys clamped, wrong types ignored, masks created,
// re-kinded and removed, the colour key from hex, and the complaints.

#include "Engine/Effects/ClipEffectInput.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

using ClipEffectInput::applyEffectInput;
using ClipEffectInput::buildEffect;
using Kind = ClipEffect::Kind;

QJsonObject json(const char* text) {
  QJsonParseError error;
  const QJsonObject o = QJsonDocument::fromJson(text, &error).object();
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return o;
}

TEST(ClipEffectInput, AmountIsClampedAndTextIsNoNumber) {
  const struct {
    const char* input;
    double amount;
  } cases[] = {{R"({"amount": 250})", 100},
               {R"({"amount": -5})", 0},
               {R"({"amount": "50"})", 100},
               {R"({"amount": 40})", 40},
               {R"({"amount": true})", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(buildEffect(Kind::vignette, json(c.input)).amount, c.amount);
  }
}

TEST(ClipEffectInput, NewEntriesCarryTheirKindsStartingRecord) {
  const ClipEffect grain = buildEffect(Kind::grain, {});
  ASSERT_TRUE(grain.grain);
  EXPECT_EQ(*grain.grain, (GrainSettings{20, 1, 60}));
  EXPECT_EQ(grain.amount, 100);
  EXPECT_TRUE(grain.enabled);
  EXPECT_FALSE(grain.mask);
  EXPECT_EQ(buildEffect(Kind::halation, {}).glow, GlowSettings{});
  EXPECT_EQ(buildEffect(Kind::chromaAb, {}).chromaAb, ChromaAbSettings{});
  EXPECT_EQ(buildEffect(Kind::vignette, {}).vignette, VignetteSettings{});
  EXPECT_EQ(buildEffect(Kind::grade, {}).grade, GradeSettings{});
  for (Kind k : {Kind::curves, Kind::hueShift, Kind::blur, Kind::unknown}) {
    const ClipEffect e = buildEffect(k, {});
    EXPECT_FALSE(e.curves || e.hueShifts || e.blurRadius || e.grain || e.glow) << int(k);
  }
  EXPECT_NE(buildEffect(Kind::blur, {}).id, buildEffect(Kind::blur, {}).id);

  // Keys clamp into their ranges; keys of other kinds are ignored.
  const ClipEffect g =
      buildEffect(Kind::grain, json(R"({"grainAmount": 300, "grainSize": 0.1, "shadowBias": -4,
                             "strength": 90, "blurRadius": 5})"));
  EXPECT_EQ(*g.grain, (GrainSettings{100, 0.25, 0}));
  EXPECT_FALSE(g.glow || g.blurRadius);
  const ClipEffect glow = buildEffect(
      Kind::glow, json(R"({"threshold": 120, "radius": 0, "strength": 55, "tintHex": "#FFAA00"})"));
  EXPECT_EQ(*glow.glow, (GlowSettings{99, 1, 55, QStringLiteral("#FFAA00")}));
  ClipEffect tinted = glow;
  applyEffectInput(json(R"({"tintHex": 7})"), tinted);
  EXPECT_EQ(tinted.glow->tintHex, QStringLiteral("#FFAA00")) << "a number is no tint";
  applyEffectInput(json(R"({"tintHex": ""})"), tinted);
  EXPECT_FALSE(tinted.glow->tintHex);
  EXPECT_EQ(
      *buildEffect(Kind::chromaAb, json(R"({"chromaStrength": 99, "cornerOnly": false})")).chromaAb,
      (ChromaAbSettings{40, false}));
  EXPECT_EQ(*buildEffect(Kind::vignette,
                         json(R"({"vignetteAmount": 70, "vignetteRadius": 0, "softness": 101})"))
                 .vignette,
            (VignetteSettings{70, 1, 100}));
  EXPECT_EQ(buildEffect(Kind::blur, json(R"({"blurRadius": 500})")).blurRadius, 200);
  const ClipEffect graded = buildEffect(Kind::grade, json(R"({"exposure": 9})"));
  EXPECT_EQ(graded.grade->exposure, 4);
}

TEST(ClipEffectInput, CurvePointsAreClampedSortedAndReplaceOnlyTheGivenLists) {
  ClipEffect e = buildEffect(Kind::curves, json(R"({"curves": {"master": [{"x": 0.8, "y": 1},
      {"x": 0.1, "y": 0}, {"x": "a", "y": 1}, 3]}})"));
  ASSERT_TRUE(e.curves) << "a curves object always stores the record";
  EXPECT_TRUE(e.curves->master.isEmpty()) << "a list with a non-object element counts as absent";
  e = buildEffect(Kind::curves, json(R"({"curves": {"master": [{"x": 0.8, "y": 1},
      {"x": 0.1, "y": 0}, {"x": "a", "y": 1}]}})"));
  ASSERT_TRUE(e.curves);
  EXPECT_EQ(e.curves->master, (QList<CurvePoint>{{0.1, 0}, {0.8, 1}}));
  applyEffectInput(json(R"({"curves": {"red": [{"x": 2, "y": -1}]}})"), e);
  EXPECT_EQ(e.curves->red, (QList<CurvePoint>{{1, 0}}));
  EXPECT_EQ(e.curves->master.size(), 2) << "the other lists stay";
  EXPECT_FALSE(ClipEffectInput::complaint(e));
  applyEffectInput(json(R"({"curves": {"master": []}})"), e);
  EXPECT_EQ(ClipEffectInput::complaint(e),
            QStringLiteral("curves needs at least two points on a channel \u2014 pass "
                           "curves:{master:[{x,y},...]}"));
}

TEST(ClipEffectInput, ShiftsReplaceTheWholeListWithClampedValues) {
  ClipEffect e =
      buildEffect(Kind::hueShift, json(R"({"shifts": [{"centerHue": -30, "range": 0, "satScale": 5},
                                          {"centerHue": 370, "hueDelta": -400, "lumScale": -1}]})"));
  ASSERT_TRUE(e.hueShifts);
  ASSERT_EQ(e.hueShifts->size(), 2);
  EXPECT_EQ(e.hueShifts->at(0), (HueShift{330, 1, 0, 3, 1}));
  EXPECT_EQ(e.hueShifts->at(1), (HueShift{10, 40, -360, 1, 0}));
  EXPECT_FALSE(ClipEffectInput::complaint(e));
  applyEffectInput(json(R"({"shifts": []})"), e);
  ASSERT_TRUE(e.hueShifts);
  EXPECT_TRUE(e.hueShifts->isEmpty());
  const QString want = QStringLiteral(
      "hueShift needs shifts:[{centerHue, range, hueDelta|satScale|lumScale}] that actually "
      "change something");
  EXPECT_EQ(ClipEffectInput::complaint(e), want);
  EXPECT_EQ(ClipEffectInput::complaint(buildEffect(Kind::hueShift, {})), want);
  EXPECT_EQ(ClipEffectInput::complaint(
                buildEffect(Kind::hueShift, json(R"({"shifts": [{"centerHue": 40}]})"))),
            want);
}

TEST(ClipEffectInput, BlurNeedsARadius) {
  EXPECT_EQ(ClipEffectInput::complaint(buildEffect(Kind::blur, {})),
            QStringLiteral("blur needs blurRadius above 0"));
  EXPECT_EQ(ClipEffectInput::complaint(buildEffect(Kind::blur, json(R"({"blurRadius": 0})"))),
            QStringLiteral("blur needs blurRadius above 0"));
  EXPECT_FALSE(ClipEffectInput::complaint(buildEffect(Kind::blur, json(R"({"blurRadius": 3})"))));
  EXPECT_FALSE(ClipEffectInput::complaint(buildEffect(Kind::grain, {})));
}

TEST(ClipEffectInput, MasksAreCreatedReKindedAndRemoved) {
  // New masks: the kind's feather unless one is given.
  const struct {
    const char* input;
    EffectMask::Kind kind;
    double feather;
  } fresh[] = {
      {R"({"maskKind": "colorRange"})", EffectMask::Kind::colorRange, 0.08},
      {R"({"maskKind": "colorRange", "maskFeather": 0.5})", EffectMask::Kind::colorRange, 0.5},
      {R"({"maskKind": "subject"})", EffectMask::Kind::subject, 0.06},
      {R"({"maskKind": "shape"})", EffectMask::Kind::shape, 0.25},
  };
  for (const auto& c : fresh) {
    SCOPED_TRACE(c.input);
    const ClipEffect e = buildEffect(Kind::vignette, json(c.input));
    ASSERT_TRUE(e.mask);
    EXPECT_EQ(e.mask->kind, c.kind);
    EXPECT_EQ(e.mask->feather, c.feather);
  }

  ClipEffect e =
      buildEffect(Kind::blur, json(R"({"blurRadius": 4, "maskKind": "shape", "maskShape": "rect",
                          "maskWidth": 0, "maskHeight": 5, "maskX": -1, "maskInverted": true})"));
  ASSERT_TRUE(e.mask);
  EXPECT_EQ(e.mask->shape, EffectMask::Shape::rect);
  EXPECT_EQ(e.mask->width, 0.01);
  EXPECT_EQ(e.mask->height, 2);
  EXPECT_EQ(e.mask->x, 0);
  EXPECT_TRUE(e.mask->inverted);
  // Re-kinding keeps the feather; a shape without a kind is not read.
  applyEffectInput(json(R"({"maskKind": "colorRange", "maskShape": "ellipse"})"), e);
  EXPECT_EQ(e.mask->kind, EffectMask::Kind::colorRange);
  EXPECT_EQ(e.mask->feather, 0.25);
  EXPECT_EQ(e.mask->shape, EffectMask::Shape::ellipse);
  applyEffectInput(json(R"({"maskShape": "rect", "maskY": 0.2, "subjectIndex": 2})"), e);
  EXPECT_EQ(e.mask->shape, EffectMask::Shape::ellipse);
  EXPECT_EQ(e.mask->y, 0.2);
  EXPECT_FALSE(e.mask->subjectIndex);
  // An unknown kind changes nothing at all.
  const EffectMask before = *e.mask;
  applyEffectInput(json(R"({"maskKind": "none", "maskX": 0.9})"), e);
  EXPECT_EQ(*e.mask, before);
  applyEffectInput(json(R"({"maskKind": ""})"), e);
  EXPECT_FALSE(e.mask);
  // Without a mask and without a kind, mask keys do nothing.
  applyEffectInput(json(R"({"maskX": 0.9})"), e);
  EXPECT_FALSE(e.mask);
}

TEST(ClipEffectInput, SubjectMasksTakeTheIndexAndTheModeAsRead) {
  const auto reader = [](const QJsonValue& v) -> std::optional<SubjectMaskMode> {
    if (v.toString() == QLatin1String("foreground")) return SubjectMaskMode::foreground();
    return std::nullopt;
  };
  ClipEffect e =
      buildEffect(Kind::grade, json(R"({"exposure": 1, "maskKind": "subject", "subjectIndex": 2.7,
               "subjectMode": "foreground"})"),
                  reader);
  ASSERT_TRUE(e.mask);
  EXPECT_EQ(e.mask->subjectIndex, 2);
  EXPECT_EQ(e.mask->subjectMode, SubjectMaskMode::foreground());
  // Without a reader (the least form) the mode stays unset: the person.
  applyEffectInput(json(R"({"maskKind": "subject", "subjectMode": "foreground"})"), e);
  EXPECT_FALSE(e.mask->subjectMode);
  EXPECT_EQ(e.mask->resolvedSubjectMode(), SubjectMaskMode::person());
}

TEST(ClipEffectInput, TheColourKeyComesFromHexOrHue) {
  const struct {
    const char* name;
    const char* input;
    double hue;
    double satMin;
    double hueRange;
  } cases[] = {
      {"pure red", R"({"keyHex": "FF0000"})", 0, 0.4, 25},
      {"pure green", R"({"keyHex": "#00FF00"})", 120, 0.4, 25},
      {"mid grey changes nothing", R"({"keyHex": "808080"})", 200, 0.15, 25},
      {"unparsable", R"({"keyHex": "red"})", 200, 0.15, 25},
      {"pale blue: floor 0.08", R"({"keyHex": "F0F0FF"})", 240, 0.08, 25},
      {"keyHue overrides the hex", R"({"keyHex": "FF0000", "keyHue": -30})", 330, 0.4, 25},
      {"keyHue 720", R"({"keyHue": 720})", 0, 0.15, 25},
      {"keySatMin overrides", R"({"keyHex": "FF0000", "keySatMin": 0.2})", 0, 0.2, 25},
      {"keyRange 1 gives 3", R"({"keyRange": 1})", 200, 0.15, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject input = json(c.input);
    input.insert(QStringLiteral("maskKind"), QStringLiteral("colorRange"));
    const ClipEffect e = buildEffect(Kind::vignette, input);
    ASSERT_TRUE(e.mask);
    EXPECT_NEAR(e.mask->hue, c.hue, 1e-9);
    EXPECT_NEAR(e.mask->satMin, c.satMin, 1e-9);
    EXPECT_EQ(e.mask->hueRange, c.hueRange);
  }
}

}  // namespace
