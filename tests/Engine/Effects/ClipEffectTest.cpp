#include "Engine/Model/ClipEffect.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <limits>

namespace {

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

ClipEffect readEffect(const char* json) { return ClipEffect::fromJson(JsonReader(object(json))); }

QString failure(const char* json) {
  try {
    ClipEffect::fromJson(JsonReader(object(json), QStringLiteral("effects[0]")));
  } catch (const JsonDecodeError& e) {
    return e.message();
  }
  return QStringLiteral("(no failure)");
}

}  // namespace

TEST(ClipEffect, UnrecognisedKindsReadAsUnknownAndWriteBackWithTheirSettings) {
  for (const char* json : {R"({"kind":"bloom","grain":{"amount":50,"size":2,"shadowBias":10}})",
                           R"({"kind":"Grade","grain":{"amount":50,"size":2,"shadowBias":10}})",
                           R"({"grain":{"amount":50,"size":2,"shadowBias":10}})",
                           R"({"kind":null,"grain":{"amount":50,"size":2,"shadowBias":10}})"}) {
    SCOPED_TRACE(json);
    const ClipEffect e = readEffect(json);
    EXPECT_EQ(e.kind, ClipEffect::Kind::unknown);
    EXPECT_TRUE(e.isNoOp());
    const QJsonObject written = e.toJson();
    EXPECT_EQ(written.value("kind").toString(), "unknown");
    EXPECT_EQ(written.value("grain").toObject(), object(json).value("grain").toObject());
  }
}

TEST(ClipEffect, MissingKeysTakeDefaultsAndFreshIds) {
  const ClipEffect a = readEffect(R"({"kind":"blur"})");
  const ClipEffect b = readEffect(R"({"kind":"blur"})");
  EXPECT_NE(a.id, b.id);
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(a.amount, 100);
  EXPECT_FALSE(a.mask || a.grade || a.curves || a.hueShifts || a.grain || a.glow || a.vignette ||
               a.chromaAb || a.blurRadius);

  const ClipEffect stored =
      readEffect(R"({"id":"0B3A1F52-2C2E-4C7A-9C39-6A1A2A4C5D6E","kind":"vignette","enabled":false,
                     "amount":55.5,"vignette":{}})");
  EXPECT_EQ(stored.toJson().value("id").toString(), "0B3A1F52-2C2E-4C7A-9C39-6A1A2A4C5D6E");
  EXPECT_TRUE(ClipEffect::fromJson(JsonReader(stored.toJson())) == stored);

  // Entries that differ only in id are different entries.
  ClipEffect twin = stored;
  twin.id = QUuid::createUuid();
  EXPECT_FALSE(twin == stored);
}

TEST(ClipEffect, MakeStartsEnabledAtFullAmountWithoutSettings) {
  const ClipEffect e = ClipEffect::make(ClipEffect::Kind::grain);
  EXPECT_EQ(e.kind, ClipEffect::Kind::grain);
  EXPECT_FALSE(e.id.isNull());
  EXPECT_TRUE(e.enabled);
  EXPECT_EQ(e.amount, 100);
  EXPECT_FALSE(e.grain.has_value());
  EXPECT_NE(ClipEffect::make(ClipEffect::Kind::grain).id, e.id);
  EXPECT_EQ(allClipEffectKinds().size(), 10);
  EXPECT_EQ(allClipEffectKinds().last(), ClipEffect::Kind::unknown);
  for (ClipEffect::Kind kind : allClipEffectKinds())
    EXPECT_EQ(clipEffectKindFromRawValue(clipEffectKindRawValue(kind)), kind);
}

TEST(ClipEffect, IsNoOpPerKind) {
  using K = ClipEffect::Kind;
  struct Case {
    const char* name;
    K kind;
    std::function<void(ClipEffect&)> set;
    bool noOp;
  };
  const Case cases[] = {
      {"grade absent", K::grade, [](ClipEffect&) {}, true},
      {"grade neutral", K::grade, [](ClipEffect& e) { e.grade = GradeSettings{}; }, true},
      {"grade neutral but skin protection", K::grade,
       [](ClipEffect& e) {
         e.grade = GradeSettings{};
         e.grade->skinProtect = 50;
       },
       true},
      {"grade LUT at mix 0", K::grade,
       [](ClipEffect& e) {
         e.grade = GradeSettings{};
         e.grade->lutName = "Warm Film";
         e.grade->lutMix = 0;
       },
       true},
      {"grade LUT at mix 100", K::grade,
       [](ClipEffect& e) {
         e.grade = GradeSettings{};
         e.grade->lutName = "Warm Film";
       },
       false},
      {"grade mix without LUT", K::grade,
       [](ClipEffect& e) {
         e.grade = GradeSettings{};
         e.grade->lutMix = 50;
       },
       true},
      {"grade exposure", K::grade,
       [](ClipEffect& e) {
         e.grade = GradeSettings{};
         e.grade->exposure = 0.5;
       },
       false},
      {"curves absent", K::curves, [](ClipEffect&) {}, true},
      {"curves one point each", K::curves,
       [](ClipEffect& e) {
         e.curves = CurveSet{{{0, 0}}, {{0.5, 0.6}}, {{1, 1}}, {}};
       },
       true},
      {"curves two points in blue", K::curves,
       [](ClipEffect& e) {
         e.curves = CurveSet{{}, {}, {}, {{0, 0}, {1, 0.9}}};
       },
       false},
      {"hue shifts empty", K::hueShift, [](ClipEffect& e) { e.hueShifts = QList<HueShift>{}; },
       true},
      {"hue shift desaturates", K::hueShift,
       [](ClipEffect& e) {
         HueShift s;
         s.satScale = 0.5;
         e.hueShifts = QList<HueShift>{s};
       },
       false},
      {"hue shift only centre and range", K::hueShift,
       [](ClipEffect& e) {
         HueShift s;
         s.centerHue = 120;
         s.range = 10;
         e.hueShifts = QList<HueShift>{s};
       },
       true},
      {"grain amount 0", K::grain,
       [](ClipEffect& e) {
         e.grain = GrainSettings{0, 1, 60};
       },
       true},
      {"grain made in code", K::grain, [](ClipEffect& e) { e.grain = GrainSettings{}; }, false},
      {"halation without glow", K::halation, [](ClipEffect&) {}, true},
      {"halation with glow", K::halation, [](ClipEffect& e) { e.glow = GlowSettings{}; }, false},
      {"glow strength 0", K::glow,
       [](ClipEffect& e) {
         e.glow = GlowSettings{};
         e.glow->strength = 0;
       },
       true},
      {"chroma negative", K::chromaAb,
       [](ClipEffect& e) {
         e.chromaAb = ChromaAbSettings{-1, true};
       },
       true},
      {"chroma default", K::chromaAb, [](ClipEffect& e) { e.chromaAb = ChromaAbSettings{}; },
       false},
      {"vignette amount 0", K::vignette,
       [](ClipEffect& e) {
         e.vignette = VignetteSettings{0, 70, 50};
       },
       true},
      {"vignette default", K::vignette, [](ClipEffect& e) { e.vignette = VignetteSettings{}; },
       false},
      {"blur absent", K::blur, [](ClipEffect&) {}, true},
      {"blur 0", K::blur, [](ClipEffect& e) { e.blurRadius = 0; }, true},
      {"blur 4", K::blur, [](ClipEffect& e) { e.blurRadius = 4; }, false},
      {"unknown with settings", K::unknown,
       [](ClipEffect& e) {
         e.blurRadius = 4;
         e.grain = GrainSettings{};
       },
       true},
      {"other kind's slot does not count", K::blur,
       [](ClipEffect& e) { e.grain = GrainSettings{}; }, true},
      {"disabled", K::blur,
       [](ClipEffect& e) {
         e.blurRadius = 4;
         e.enabled = false;
       },
       true},
      {"amount 0", K::blur,
       [](ClipEffect& e) {
         e.blurRadius = 4;
         e.amount = 0;
       },
       true},
      {"negative amount", K::blur,
       [](ClipEffect& e) {
         e.blurRadius = 4;
         e.amount = -5;
       },
       true},
      {"amount not a number", K::blur,
       [](ClipEffect& e) {
         e.blurRadius = 4;
         e.amount = std::numeric_limits<double>::quiet_NaN();
       },
       true},
      {"mask plays no part", K::blur, [](ClipEffect& e) { e.mask = EffectMask{}; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipEffect e = ClipEffect::make(c.kind);
    c.set(e);
    EXPECT_EQ(e.isNoOp(), c.noOp);
  }

  // Glow and halation share the slot and differ only in kind.
  const ClipEffect glow = readEffect(
      R"({"id":"0B3A1F52-2C2E-4C7A-9C39-6A1A2A4C5D6E","kind":"glow","glow":{"strength":40}})");
  ClipEffect halation = glow;
  halation.kind = ClipEffect::Kind::halation;
  EXPECT_FALSE(halation.isNoOp());
  EXPECT_FALSE(halation == glow);
}

TEST(ClipEffect, SettingsRecordsReadStoredDefaults) {
  const ClipEffect e = readEffect(
      R"({"kind":"grain","grain":{},"glow":{},"vignette":{},"chromaAb":{},"curves":{},
          "hueShifts":[{}]})");
  EXPECT_EQ(*e.grain, (GrainSettings{30, 1, 60}));  // a stored grain record reads amount 30...
  EXPECT_EQ(GrainSettings{}.amount, 20);            // ...one made in code has 20
  EXPECT_EQ(*e.glow, (GlowSettings{75, 24, 40, std::nullopt}));
  EXPECT_EQ(*e.vignette, (VignetteSettings{40, 70, 50}));
  EXPECT_EQ(*e.chromaAb, (ChromaAbSettings{6, true}));
  EXPECT_EQ(*e.curves, CurveSet{});
  EXPECT_EQ(e.hueShifts->at(0), HueShift{});
  EXPECT_EQ(HueShift{}.range, 40);

  EXPECT_EQ(e.glow->toJson().keys(), (QStringList{"radius", "strength", "threshold"}));
  EXPECT_EQ(e.curves->toJson().keys(), (QStringList{"blue", "green", "master", "red"}));
  const ClipEffect back = ClipEffect::fromJson(JsonReader(e.toJson()));
  EXPECT_TRUE(back == e);
}

TEST(ClipEffect, WritesOnlySetSlots) {
  ClipEffect e = ClipEffect::make(ClipEffect::Kind::grain);
  e.grain = GrainSettings{};
  EXPECT_EQ(e.toJson().keys(), (QStringList{"amount", "enabled", "grain", "id", "kind"}));

  e.mask = EffectMask{};
  e.hueShifts = QList<HueShift>{};
  e.blurRadius = 0;
  const QJsonObject written = e.toJson();
  EXPECT_TRUE(written.contains("mask") && written.contains("hueShifts") &&
              written.contains("blurRadius"));
  EXPECT_TRUE(ClipEffect::fromJson(JsonReader(written)) == e);
}

TEST(ClipEffect, WrongTypesFailTheEntryWithTheirKeyPath) {
  struct Case {
    const char* name;
    const char* json;
    const char* expected;
  };
  const Case cases[] = {
      {"number for kind", R"({"kind":3})", "effects[0].kind: expected a string"},
      {"bad id", R"({"id":"abc","kind":"blur"})", "effects[0].id: expected a UUID"},
      {"text for amount", R"({"kind":"blur","amount":"50"})",
       "effects[0].amount: expected a number"},
      {"text for enabled", R"({"kind":"blur","enabled":"yes"})",
       "effects[0].enabled: expected a Boolean"},
      {"hue shifts not a list", R"({"kind":"hueShift","hueShifts":{}})",
       "effects[0].hueShifts: expected an array"},
      {"curve list not a list", R"({"kind":"curves","curves":{"red":1}})",
       "effects[0].curves.red: expected an array"},
      {"bad curve point", R"({"kind":"curves","curves":{"red":[{"x":0,"y":"1"}]}})",
       "effects[0].curves.red[0].y: expected a number"},
      {"number for mask kind", R"({"kind":"blur","mask":{"kind":1}})",
       "effects[0].mask.kind: expected a string"},
      {"number for mask shape", R"({"kind":"blur","mask":{"shape":true}})",
       "effects[0].mask.shape: expected a string"},
      {"fractional subject index", R"({"kind":"blur","mask":{"subjectIndex":1.5}})",
       "effects[0].mask.subjectIndex: expected an integer"},
      {"tint not text", R"({"kind":"glow","glow":{"tintHex":16777215}})",
       "effects[0].glow.tintHex: expected a string"},
      {"bad grade", R"({"kind":"grade","grade":[]})", "effects[0].grade: expected an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.json), QString::fromLatin1(c.expected));
  }
}
