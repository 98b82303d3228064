// Advice from colour reads and texture comparison against the reference.

#include "Engine/Color/ColourAdvice.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// The quiet read: nothing to correct.
ColorRead quiet() {
  ColorRead r = ColorRead::empty();
  r.median = 45;
  r.blackPoint = 3;
  r.range = 70;
  r.warmth = 5;
  r.saturation = 30;
  return r;
}

TEST(ColourAdvice, SuggestedMoves) {
  struct Case {
    const char* name;
    std::function<void(ColorRead&)> set;
    QStringList sentences;
  };
  const QString balanced = "Balanced. This clip is ready for a look.";
  const Case cases[] = {
      {"quiet", [](ColorRead&) {}, {balanced}},
      {"clipped highlights win over a bright median",
       [](ColorRead& r) {
         r.clippedHighPct = 12.9;
         r.median = 70;
       },
       {"Highlights are clipped (12%): pull exposure down ~0.3 or gain -10; there is no detail to "
        "recover past that."}},
      {"exactly 4 % clipped is only bright",
       [](ColorRead& r) {
         r.clippedHighPct = 4;
         r.median = 70;
       },
       {"Sits bright (median 70): exposure -0.3 to -0.5 unless it is meant to be high key."}},
      {"crushed and dark, not clipped blacks",
       [](ColorRead& r) {
         r.median = 15;
         r.clippedLowPct = 8;
         r.blackPoint = 0.5;
       },
       {"Crushed and dark: lift +6 to +10 and exposure +0.3 before anything else."}},
      {"warmth 60 caps the temperature at 35",
       [](ColorRead& r) { r.warmth = 60; },
       {"Warm cast (+60): temperature -35 for neutral, or keep if the light is meant to be "
        "warm."}},
      {"cool -25.6",
       [](ColorRead& r) { r.warmth = -25.6; },
       {"Cool cast (-25): temperature +17 toward neutral."}},
      {"green 30 caps the tint at 25",
       [](ColorRead& r) { r.greenMagenta = 30; },
       {"Green cast (fluorescent/LED): tint +25."}},
      {"magenta -12 says nothing", [](ColorRead& r) { r.greenMagenta = -12; }, {balanced}},
      {"skin offset exactly 6 says nothing",
       [](ColorRead& r) {
         r.skin = ColorRead::Skin{};
         r.skin->offset = 6;
         r.skin->ire = 50;
       },
       {balanced}},
      {"drifting dark skin",
       [](ColorRead& r) {
         r.skin = ColorRead::Skin{};
         r.skin->offset = -9;
         r.skin->ire = 30.8;
         r.skin->read = "Skin leans magenta.";
       },
       {"Skin leans magenta.",
        "Skin is dark (30 IRE): faces usually sit 50-70 IRE; grade_subject target subject "
        "exposure +0.3, or lift the mids."}},
      {"table order whatever the severity",
       [](ColorRead& r) {
         r.clippedHighPct = 5;
         r.warmth = 40;
         r.range = 20.9;
       },
       {"Highlights are clipped (5%): pull exposure down ~0.3 or gain -10; there is no detail to "
        "recover past that.",
        "Warm cast (+40): temperature -28 for neutral, or keep if the light is meant to be "
        "warm.",
        "Flat (range 20): contrast +15 to +30, or set black/white with lift/gain — this is "
        "log-ish footage waiting for a curve."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorRead r = quiet();
    c.set(r);
    EXPECT_EQ(ColourAdvice::suggest(r), c.sentences);
  }
}

TEST(ColourAdvice, TextureAgainstTheReference) {
  const auto texture = [](double grain) {
    TextureRead t;
    t.grain = grain;
    t.pictureAspect = 1.78;
    return t;
  };
  struct Case {
    const char* name;
    TextureRead frame, reference;
    QStringList notes;
  };
  TextureRead halation = texture(0.2);
  halation.bloom = 6;
  halation.bloomWarmth = 5;
  TextureRead vignetted = texture(0.2);
  vignetted.vignette = -0.45;
  vignetted.vignetteConsistency = 1;
  TextureRead letterboxed = texture(0.2);
  letterboxed.letterbox = 0.12;
  letterboxed.pictureAspect = 2.39;
  const QString same = "Texture matches the reference.";
  const Case cases[] = {
      {"equal", texture(0.5), texture(0.5), {same}},
      {"grain missing",
       texture(0.5),
       texture(1.5),
       {"Reference carries grain σ 1.5; this frame has 0.5. Add a grain stage (match_grade does "
        "with matchTexture)."}},
      {"unmeasured grain", texture(-1), texture(1.5), {same}},
      {"noisy over the floor",
       texture(1.2),
       texture(0.4),
       {"This frame is noisier (σ 1.2) than the reference (0.4); that is sensor noise, not a "
        "look."}},
      {"within 1.8 times", texture(1.7), texture(1.0), {same}},
      {"halation",
       texture(0.2),
       halation,
       {"Reference bleeds warm off its highlights (halation); this frame's highlight edges are "
        "hard."}},
      {"vignette",
       texture(0.2),
       vignetted,
       {"Reference falls off -0.45 stops in the corners; this frame does not."}},
      {"letterbox",
       texture(0.2),
       letterboxed,
       {"Reference is letterboxed to 2.39:1; this frame is full height."}},
      {"both letterboxed", letterboxed, letterboxed, {same}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject delta = ColourAdvice::textureDelta(c.frame, c.reference);
    QStringList notes;
    for (const QJsonValue& n : delta.value("notes").toArray()) notes.append(n.toString());
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(delta.value("grain").toObject(),
              (QJsonObject{{"mine", c.frame.grain}, {"reference", c.reference.grain}}));
    EXPECT_EQ(delta.size(), 4);
  }
}

}  // namespace
