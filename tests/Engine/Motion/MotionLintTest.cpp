// The motion lint: every rule's trigger with its exact fix text, the near
// miss that passes, the order of findings, and the issue's JSON form.

#include "Engine/Motion/MotionLint.h"
#include "MotionFixtures.h"
#include "MotionTestSupport.h"

#include <gtest/gtest.h>

using namespace MotionFixture;

namespace {

const QSizeF kHD(1920, 1080);

// The messages to the model, exactly as the model reads them.
const QString kStatic = QStringLiteral(
    "Nothing about this layer ever changes: it cuts on with the clip and cuts off with it. Give it "
    "an entrance (a delivery, text units, or an expoOut ramp on opacity/scale/reveal), a hold, and "
    "an exit \u2014 or animate the group it sits in.");
const QString kMultiBounce = QStringLiteral(
    "This spring bounces more than once. At most ONE overshoot: use easing \"overshoot\" "
    "(overshootBy 0.04-0.10) or raise springDamping.");
const QString kWideOvershoot =
    QStringLiteral("overshootBy above 0.12 reads as cartoon. Keep it 0.04-0.10.");
const QString kFlatEntrance = QStringLiteral(
    "An entrance uses linear/easeInOut. Entrances are expoOut or slam (overshoot for one pop); "
    "linear and easeInOut are for camera tethers and loops only.");
const QString kUnknownUnit = QStringLiteral("unit must be letter, word or line.");
const QString kOffFrame = QStringLiteral(
    "This layer never enters the frame. Put x/y inside 0-1 (y grows down) or animate it in.");
const QString kSafeMargin = QStringLiteral(
    "Resting text crosses the 5% safe margin. Pull it inside x 0.05-0.95, y 0.05-0.95 or shrink "
    "sizeRel/maxWidthRel.");
const QString kNoExit = QStringLiteral(
    "Nothing takes this layer off. Arrive, breathe, exit: add an exit (opacity to 0 on expoIn, "
    "60-70% of the entrance length) ending at durationSeconds.");
const QString kTooFast = QStringLiteral(
    "An entrance shorter than 4 frames reads as a cut, not a move. UI hits 6-10f, text 10-18f.");
const QString kHardStop = QStringLiteral(
    "Nothing in this piece ever leaves, so the clip ends on a hard cut of everything at once. Give "
    "the layers exits ending at durationSeconds (opacity to 0 on expoIn, 60-70% of the entrance "
    "length; a bar shrinks back with width to 0). If this is a watermark meant to live for the "
    "whole video, set \"persistent\": true on the spec.");
const QString kGrain = QStringLiteral("Grain above 0.6 reads as noise. 0.15-0.35 reads as film.");
const QString kUIInRects = QStringLiteral(
    "This reads as software (a window, nav, form or button set) drawn with rects and small labels. "
    "Rebuild the shot as ONE {\"kind\":\"web\",\"html\": ...} layer: real CSS layout, pill "
    "buttons, "
    "browser chrome, portraits, a cursor \u2014 framed as large as the reference frames it.");

QString unsettled(const char* percent) {
  return QStringLiteral("A spring is still ") + QString::fromUtf8(percent) +
         QStringLiteral(
             "% off target when its ramp ends, so it would stop mid-bounce. Raise springDamping to "
             "at least 4 (13 with stiffness 160 is a snappy hit), or use easing \"overshoot\".");
}
QString unreadable(const char* size) {
  return QStringLiteral("Text at sizeRel ") + QString::fromUtf8(size) +
         QStringLiteral(" is unreadable on a phone. Use sizeRel >= 0.035.");
}
QString noBreathe(const char* seconds) {
  return QStringLiteral("Only ") + QString::fromUtf8(seconds) +
         QStringLiteral("s between arriving and leaving. Hold at least 0.6s.");
}
QString queue(const char* count, const char* frame) {
  return QString::fromUtf8(count) + QStringLiteral(" layers start on the same frame (") +
         QString::fromUtf8(frame) +
         QStringLiteral(
             "). Stagger siblings 1-4 frames; nothing in a group starts on the same "
             "frame.");
}
QString busy(const char* pushes) {
  return QStringLiteral("The camera pushes ") + QString::fromUtf8(pushes) +
         QStringLiteral(" times. At most one push per shot.");
}
QString push(const char* percent, const char* seconds) {
  return QStringLiteral("A push-in is 1.2-5% scale over 0.8-2.5s. This one is ") +
         QString::fromUtf8(percent) + QStringLiteral("% over ") + QString::fromUtf8(seconds) +
         QStringLiteral("s.");
}
QString webNotEditable(const char* position) {
  return QStringLiteral("Layer ") + QString::fromUtf8(position) +
         QStringLiteral(
             ": this document shows words but none carry data-qor-text=\"Label\", so the person "
             "cannot change a word without regenerating. Put data-qor-text on every element that "
             "holds copy (the element with the words, not a container) and colours in :root { "
             "--qor-accent: #\u2026; } variables; both become fields in qor's inspector.");
}
QString softwareInRects(const char* words) {
  return QStringLiteral("You described this as software (") + QString::fromUtf8(words) +
         QStringLiteral(
             ") and drew it with rects/circles. Software is ONE {\"kind\":\"web\",\"html\": "
             "<complete HTML document>} layer \u2014 real CSS: the pill with its gradient and "
             "999px "
             "radius, the browser chrome, the portraits, the cursor \u2014 framed as big as the "
             "reference frames it (a button ~400px wide, a mock filling 45-70% of the frame). "
             "Keep native layers only for pure type.");
}

MotionIssue error(std::optional<int> layer, const char* rule, const QString& fix) {
  return {QStringLiteral("error"), layer, QString::fromUtf8(rule), fix};
}
MotionIssue warn(std::optional<int> layer, const char* rule, const QString& fix) {
  return {QStringLiteral("warn"), layer, QString::fromUtf8(rule), fix};
}

// A layer that passes every rule in a 4 s piece: it fades in on expoOut
// from `start` for 0.5 s and fades out over the last half second.
MotionLayer alive(MotionLayer l, double start = 0) {
  l.animations.prepend(ramp(Property::opacity, 0, 1, start, start + 0.5));
  l.animations.append(ramp(Property::opacity, 1, 0, 3.5, 4, Easing::expoIn));
  return l;
}
MotionLayer aliveText(double sizeRel = 0.05) {
  return alive(text(QStringLiteral("Hello"), sizeRel));
}

MotionLayer with(MotionLayer l, const std::function<void(MotionLayer&)>& edit) {
  edit(l);
  return l;
}
MotionSpec with(MotionSpec s, const std::function<void(MotionSpec&)>& edit) {
  edit(s);
  return s;
}

MotionAnimation springRamp(double damping, double stiffness, bool loop = false) {
  MotionAnimation a = ramp(Property::scale, 0.5, 1, 0, 1, Easing::spring);
  a.springDamping = damping;
  a.springStiffness = stiffness;
  a.loop = loop;
  return a;
}
MotionAnimation overshootRamp(std::optional<double> by) {
  MotionAnimation a = ramp(Property::x, 0.5, 0.5, 0.5, 1, Easing::overshoot);
  a.overshootBy = by;
  return a;
}
MotionAnimation cameraRamp(double from, double to, double start, double end) {
  return ramp(Property::scale, from, to, start, end, Easing::easeInOut);
}
MotionSpec withCamera(std::initializer_list<MotionAnimation> ramps) {
  MotionSpec s = spec(4, {aliveText()});
  s.camera = MotionCamera{};
  s.camera->animations = QList<MotionAnimation>(ramps);
  return s;
}
MotionLayer group(std::initializer_list<MotionLayer> children,
                  std::initializer_list<MotionAnimation> ramps = {}) {
  MotionLayer g = layer(Kind::group, ramps);
  g.children = QList<MotionLayer>(children);
  return g;
}
MotionLayer web(const QString& html) {
  MotionLayer l = layer(Kind::web);
  l.html = html;
  return l;
}
MotionLayer shifted(MotionLayer l, double x) {
  l.x = x;
  return l;
}

struct Case {
  const char* name;
  MotionSpec spec;
  QList<MotionIssue> want;
  std::optional<QString> description = std::nullopt;
};

void expectIssues(const Case& c,
                  const MotionLint::UnmarkedTextTest& unmarked = MotionLint::noUnmarkedText) {
  SCOPED_TRACE(c.name);
  const QList<MotionIssue> got = MotionLint::check(c.spec, kHD, 30, c.description, unmarked);
  ASSERT_EQ(got.size(), c.want.size()) << (got.isEmpty() ? "" : got[0].rule.toStdString());
  for (qsizetype i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(got[i].rule.toStdString());
    EXPECT_EQ(got[i].severity, c.want[i].severity);
    EXPECT_EQ(got[i].layer, c.want[i].layer);
    EXPECT_EQ(got[i].rule, c.want[i].rule);
    EXPECT_EQ(got[i].fix, c.want[i].fix);
  }
}

}  // namespace

TEST(MotionLint, CleanDocumentsPass) {
  MotionLayer mask = layer(Kind::rect);  // never moves, never leaves: not linted
  mask.isMaskSource = true;
  const Case cases[] = {
      {"nothing at all", spec(4, {}), {}},
      {"nothing at all, described as software",
       spec(4, {}),
       {},
       QStringLiteral("a dashboard UI with buttons and a navbar")},
      {"a text that arrives, breathes and leaves", spec(4, {aliveText()}), {}},
      {"a mask source is not linted", spec(4, {aliveText(), mask}), {}},
      {"a mask source alone", spec(4, {mask}), {}},
      {"a sunrise is not software",
       spec(4, {alive(layer(Kind::rect))}),
       {},
       QStringLiteral("a sunrise over the hills")},
  };
  for (const Case& c : cases) expectIssues(c);
}

TEST(MotionLint, LayerRulesTriggerWithTheirFixAndTheirNearMissesPass) {
  MotionLayer wordsUnit = aliveText();
  wordsUnit.unit = QStringLiteral("word");
  MotionLayer marginText = with(aliveText(), [](MotionLayer& l) {
    l.anchor = QStringLiteral("left");
    l.x = 0.05;
  });

  const Case cases[] = {
      // static-layer
      {"a text that never changes",
       with(spec(4, {text(QStringLiteral("Still"))}), [](MotionSpec& s) { s.persistent = true; }),
       {error(0, "static-layer", kStatic)}},
      {"a looping pulse is not static",
       with(spec(4, {text(QStringLiteral("Pulse"), 0.05,
                          {looping(ramp(Property::opacity, 1, 0.6, 0, 1))})}),
            [](MotionSpec& s) { s.persistent = true; }),
       {}},

      // unsettled-spring, multi-bounce
      {"a soft spring stops mid-bounce",
       spec(4, {with(aliveText(), [](MotionLayer& l) { l.animations.append(springRamp(1, 1)); })}),
       {error(0, "unsettled-spring", unsettled("12"))}},
      {"residual just above the limit",
       spec(4, {with(aliveText(), [](MotionLayer& l) { l.animations.append(springRamp(4, 10)); })}),
       {error(0, "unsettled-spring", unsettled("1"))}},
      {"residual just below the limit",
       spec(4, {with(aliveText(), [](MotionLayer& l) { l.animations.append(springRamp(4, 20)); })}),
       {}},
      {"a looping spring is not judged",
       spec(4, {with(aliveText(),
                     [](MotionLayer& l) { l.animations.append(springRamp(1, 1, true)); })}),
       {}},
      {"an unsettled spring in a nested child, reported on its top-level layer",
       spec(4, {aliveText(), alive(group({group({layer(Kind::rect, {springRamp(1, 1)})})}))}),
       {error(1, "unsettled-spring", unsettled("12"))}},
      {"damping ratio 0.345 bounces",
       spec(4,
            {with(aliveText(), [](MotionLayer& l) { l.animations.append(springRamp(6.9, 100)); })}),
       {warn(0, "multi-bounce", kMultiBounce)}},
      {"damping ratio 0.35 does not",
       spec(4,
            {with(aliveText(), [](MotionLayer& l) { l.animations.append(springRamp(7, 100)); })}),
       {}},

      // wide-overshoot
      {"overshootBy 0.13",
       spec(4,
            {with(aliveText(), [](MotionLayer& l) { l.animations.append(overshootRamp(0.13)); })}),
       {warn(0, "wide-overshoot", kWideOvershoot)}},
      {"overshootBy 0.12",
       spec(4,
            {with(aliveText(), [](MotionLayer& l) { l.animations.append(overshootRamp(0.12)); })}),
       {}},
      {"overshoot without overshootBy",
       spec(4, {with(aliveText(),
                     [](MotionLayer& l) { l.animations.append(overshootRamp(std::nullopt)); })}),
       {}},

      // flat-entrance
      {"a linear fade in",
       spec(4,
            {with(aliveText(), [](MotionLayer& l) { l.animations[0].easing = Easing::linear; })}),
       {warn(0, "flat-entrance", kFlatEntrance)}},
      {"an easeInOut scale up",
       spec(4, {with(aliveText(),
                     [](MotionLayer& l) {
                       l.animations.append(
                           ramp(Property::scale, 0.8, 1, 0, 0.5, Easing::easeInOut));
                     })}),
       {warn(0, "flat-entrance", kFlatEntrance)}},
      {"a linear move is no entrance",
       spec(4, {with(aliveText(),
                     [](MotionLayer& l) {
                       l.animations.append(ramp(Property::x, 0.4, 0.5, 0, 2, Easing::linear));
                     })}),
       {}},
      {"a looping linear fade is not judged",
       spec(4, {with(aliveText(),
                     [](MotionLayer& l) {
                       l.animations.append(
                           looping(ramp(Property::scale, 0.5, 1, 0, 1, Easing::linear)));
                     })}),
       {}},

      // unreadable
      {"text at sizeRel 0.03",
       spec(4, {aliveText(0.03)}),
       {warn(0, "unreadable", unreadable("0.03"))}},
      {"text at sizeRel 0.0349",
       spec(4, {aliveText(0.0349)}),
       {warn(0, "unreadable", unreadable("0.0349"))}},
      {"text at sizeRel 0.035", spec(4, {aliveText(0.035)}), {}},
      {"empty small text",
       spec(4, {with(aliveText(0.03), [](MotionLayer& l) { l.text = QString(); })}),
       {}},
      {"small text in a group, once per top-level layer",
       spec(4, {alive(group({text(QStringLiteral("a"), 0.02), text(QStringLiteral("b"), 0.01)}))}),
       {warn(0, "unreadable", unreadable("0.02"))}},

      // unknown-unit
      {"unit glyph",
       spec(4, {with(aliveText(), [](MotionLayer& l) { l.unit = QStringLiteral("glyph"); })}),
       {warn(0, "unknown-unit", kUnknownUnit)}},
      {"unit word", spec(4, {wordsUnit}), {}},
      {"a child's unit is not looked at",
       spec(4, {alive(group({with(text(QStringLiteral("x")),
                                  [](MotionLayer& l) { l.unit = QStringLiteral("glyph"); })}))}),
       {}},

      // off-frame
      {"a rect far right",
       spec(4, {shifted(alive(layer(Kind::rect)), 1.5)}),
       {error(0, "off-frame", kOffFrame)}},
      {"a rect touching the right edge",
       spec(4, {with(alive(layer(Kind::rect)),
                     [](MotionLayer& l) {
                       l.widthRel = 0.25;
                       l.x = 1.125;
                     })}),
       {error(0, "off-frame", kOffFrame)}},
      {"a rect one pixel inside",
       spec(4, {with(alive(layer(Kind::rect)),
                     [](MotionLayer& l) {
                       l.widthRel = 0.25;
                       l.x = 1.125 - 1.0 / 1920;
                     })}),
       {}},
      {"a rect that slides in",
       spec(4,
            {with(shifted(alive(layer(Kind::rect)), 1.5),
                  [](MotionLayer& l) { l.animations.append(ramp(Property::x, 1.5, 0.5, 1, 2)); })}),
       {}},
      {"an off-frame text is not also judged for its margin",
       spec(4, {shifted(aliveText(), -1)}),
       {error(0, "off-frame", kOffFrame)}},
      {"a layer without a box counts as in frame",
       spec(4, {shifted(alive(layer(Kind::path)), 5)}),
       {}},
      {"a group is not placed", spec(4, {shifted(alive(group({layer(Kind::rect)})), 5)}), {}},

      // safe-margin
      {"resting text on the margin", spec(4, {marginText}), {}},
      {"resting text half a pixel over the margin (boxes are shrunk by a pixel)",
       spec(4, {shifted(marginText, 0.05 - 0.5 / 1920)}),
       {}},
      {"resting text across the margin",
       spec(4, {shifted(marginText, 0.049)}),
       {warn(0, "safe-margin", kSafeMargin)}},
      {"text low in the frame",
       spec(4, {with(aliveText(), [](MotionLayer& l) { l.y = 0.96; })}),
       {warn(0, "safe-margin", kSafeMargin)}},
      {"a rect across the margin is not judged",
       spec(4, {shifted(alive(layer(Kind::rect)), 0.1)}),
       {}},
      {"text that rests inside after sliding in",
       spec(4,
            {with(aliveText(),
                  [](MotionLayer& l) { l.animations.append(ramp(Property::x, 0, 0.5, 0, 0.5)); })}),
       {}},

      // too-fast
      {"a 3-frame entrance",
       spec(4, {with(aliveText(), [](MotionLayer& l) { l.animations[0].endSec = 0.1; })}),
       {warn(0, "too-fast", kTooFast)}},
      {"a 4-frame entrance",
       spec(4, {with(aliveText(), [](MotionLayer& l) { l.animations[0].endSec = 4.0 / 30; })}),
       {}},
      {"a fast looping entrance",
       spec(4, {with(aliveText(),
                     [](MotionLayer& l) {
                       l.animations.append(looping(ramp(Property::scale, 0.5, 1, 0, 0.05)));
                     })}),
       {}},
  };
  for (const Case& c : cases) expectIssues(c);
}

TEST(MotionLint, ArrivingBreathingAndLeaving) {
  const MotionLayer arrives =
      text(QStringLiteral("Hello"), 0.05, {ramp(Property::opacity, 0, 1, 0, 0.5)});
  const auto leavingAt = [](double start) {
    return text(QStringLiteral("Hello"), 0.05,
                {ramp(Property::opacity, 0, 1, 0, 1),
                 ramp(Property::opacity, 1, 0, start, start + 0.3, Easing::expoIn)});
  };
  // Grows in but never shows more than 0.02: gone at the end without an exit.
  MotionLayer gone = text(QStringLiteral("Hello"), 0.05, {ramp(Property::scale, 0.5, 1, 0, 0.5)});
  gone.opacity = 0.02;
  MotionLayer groupLeavingInside =
      group({alive(layer(Kind::rect))}, {ramp(Property::opacity, 0, 1, 0, 0.5)});

  const Case cases[] = {
      {"arrives and never leaves",
       spec(4, {arrives}),
       {warn(0, "no-exit", kNoExit), error(std::nullopt, "hard-stop", kHardStop)}},
      {"the same, persistent",
       with(spec(4, {arrives}), [](MotionSpec& s) { s.persistent = true; }),
       {}},
      {"the same at 1.4 s", spec(1.4, {arrives}), {warn(0, "no-exit", kNoExit)}},
      {"the same at 1.5 s",
       spec(1.5, {arrives}),
       {warn(0, "no-exit", kNoExit), error(std::nullopt, "hard-stop", kHardStop)}},
      {"gone at the end without an exit ramp", spec(4, {gone}), {}},
      {"one web layer prevents the hard stop",
       spec(4, {arrives, web(QString())}),
       {warn(0, "no-exit", kNoExit)}},
      {"one leaving layer prevents the hard stop",
       spec(4, {arrives, aliveText()}),
       {warn(0, "no-exit", kNoExit)}},
      {"a looping fade out is no exit",
       spec(4, {with(arrives,
                     [](MotionLayer& l) {
                       l.animations.append(
                           looping(ramp(Property::opacity, 1, 0, 3, 4, Easing::expoIn)));
                     })}),
       {warn(0, "no-exit", kNoExit), error(std::nullopt, "hard-stop", kHardStop)}},
      {"a group counts by its own ramps; its children's exits do not count",
       spec(4, {groupLeavingInside}),
       {error(std::nullopt, "hard-stop", kHardStop)}},
      {"0.5 s between arriving and leaving",
       spec(4, {leavingAt(1.5)}),
       {warn(0, "no-breathe", noBreathe("0.50"))}},
      {"0.6 s between arriving and leaving", spec(4, {leavingAt(1.6)}), {}},
      {"leaving before arriving ends", spec(4, {leavingAt(0.9)}), {}},
      {"leaving just as arriving ends",
       spec(4, {leavingAt(1.0)}),
       {warn(0, "no-breathe", noBreathe("0.00"))}},
  };
  for (const Case& c : cases) expectIssues(c);
}

TEST(MotionLint, DocumentRules) {
  const auto startingAt = [](double start, double x) {
    return shifted(alive(text("Hi"), start), x);
  };
  MotionSurface grainy;
  grainy.grain = 0.61;
  MotionSurface film;
  film.grain = 0.6;
  MotionLayer mask = startingAt(0.02, 0.8);
  mask.isMaskSource = true;
  const MotionLayer rect = alive(layer(Kind::rect));
  const auto label = [](double start) { return alive(text(QString(), 0.02), start); };
  const auto rects = [&label](int n) {
    MotionSpec s = spec(4, {});
    for (int i = 0; i < n; ++i) s.layers.append(alive(layer(Kind::rect), i * 0.1));
    s.layers.append(label(1));
    s.layers.append(label(1.1));
    return s;
  };
  const Case cases[] = {
      {"three entrances on frame 0",
       spec(4, {startingAt(0, 0.3), startingAt(0.01, 0.5), startingAt(0.016, 0.7)}),
       {warn(std::nullopt, "entrance-queue", queue("3", "0"))}},
      {"the third one frame later",
       spec(4, {startingAt(0, 0.3), startingAt(0.01, 0.5), startingAt(0.017, 0.7)}),
       {}},
      {"a mask source does not queue",
       spec(4, {startingAt(0, 0.3), startingAt(0.01, 0.5), mask}),
       {}},
      {"four on frame 30 and three on frame 60, one issue",
       spec(4, {startingAt(1, 0.2), startingAt(1, 0.3), startingAt(1, 0.4), startingAt(1, 0.5),
                startingAt(2, 0.6), startingAt(2, 0.7), startingAt(2, 0.8)}),
       {warn(std::nullopt, "entrance-queue", queue("4", "30"))}},

      {"one push of 40 % over 1 s",
       withCamera({cameraRamp(1, 1.4, 0, 1)}),
       {warn(std::nullopt, "camera-push", push("40", "1.00"))}},
      {"one push of 30 %", withCamera({cameraRamp(1, 1.3, 0, 1)}), {}},
      {"a quick push",
       withCamera({cameraRamp(1.02, 1, 0, 0.4)}),
       {warn(std::nullopt, "camera-push", push("2", "0.40"))}},
      {"two pushes within limits",
       withCamera({cameraRamp(1, 1.05, 0, 1), cameraRamp(1.05, 1, 2, 3)}),
       {warn(std::nullopt, "camera-busy", busy("2"))}},
      {"a looping scale is no push",
       withCamera({cameraRamp(1, 1.05, 0, 1), looping(cameraRamp(1, 2, 0, 0.1))}),
       {}},
      {"a push from 0",
       withCamera({cameraRamp(0, 1.1, 0, 1), cameraRamp(1.1, 1, 2, 3)}),
       {warn(std::nullopt, "camera-busy", busy("2")),
        warn(std::nullopt, "camera-push", push("10900", "1.00"))}},

      {"grain 0.61",
       with(spec(4, {aliveText()}), [&](MotionSpec& s) { s.surface = grainy; }),
       {warn(std::nullopt, "heavy-grain", kGrain)}},
      {"grain 0.6", with(spec(4, {aliveText()}), [&](MotionSpec& s) { s.surface = film; }), {}},

      {"four rects and two small labels",
       rects(4),
       {warn(std::nullopt, "ui-in-rects", kUIInRects)}},
      {"three rects", rects(3), {}},
      {"described as software and drawn with a rect",
       spec(4, {rect}),
       {error(std::nullopt, "software-in-rects", softwareInRects("button, dashboard"))},
       QStringLiteral("a dashboard with buttons")},
      {"both interface rules",
       rects(4),
       {error(std::nullopt, "software-in-rects", softwareInRects("panel")),
        warn(std::nullopt, "ui-in-rects", kUIInRects)},
       QStringLiteral("A settings panel")},
      {"described as software, drawn with web",
       spec(4, {rect, web(QString())}),
       {},
       QStringLiteral("a dashboard with buttons")},
  };
  for (const Case& c : cases) expectIssues(c);
}

TEST(MotionLint, WebDocumentsWithoutEditableWords) {
  const auto unmarked = [](const QString& html) { return html.contains(QLatin1String("words")); };
  const Case c{"web layers at the top and nested",
               spec(4, {aliveText(), web(QStringLiteral("words")), web(QStringLiteral("marked")),
                        alive(group({layer(Kind::rect), web(QStringLiteral("more words"))}))}),
               {warn(1, "web-not-editable", webNotEditable("1")),
                warn(std::nullopt, "web-not-editable", webNotEditable("5"))}};
  expectIssues(c, unmarked);
  // Without the web document slots nothing is reported.
  expectIssues({"no slot reader", c.spec, {}});
}

TEST(MotionLint, FindingsComeInRuleOrderLayerByLayer) {
  MotionLayer crowded = aliveText(0.02);
  crowded.unit = QStringLiteral("glyph");
  crowded.animations[0].endSec = 0.05;  // too fast, and flat:
  crowded.animations[0].easing = Easing::easeInOut;
  crowded.animations.append(springRamp(6.9, 100));  // bouncy
  crowded.animations.append(overshootRamp(0.2));    // wide
  crowded.y = 0.99;                                 // across the margin
  MotionSpec s = spec(4, {text(QStringLiteral("Still")), crowded});
  s.surface = MotionSurface{};
  s.surface->grain = 0.9;
  s.camera = MotionCamera{};
  s.camera->animations = {cameraRamp(1, 1.5, 0, 2), cameraRamp(1.5, 1, 2, 2.2)};
  const Case c{"many findings",
               s,
               {error(0, "static-layer", kStatic), warn(0, "no-exit", kNoExit),
                warn(1, "multi-bounce", kMultiBounce), warn(1, "wide-overshoot", kWideOvershoot),
                warn(1, "flat-entrance", kFlatEntrance), warn(1, "unreadable", unreadable("0.02")),
                warn(1, "unknown-unit", kUnknownUnit), warn(1, "safe-margin", kSafeMargin),
                warn(1, "too-fast", kTooFast), warn(std::nullopt, "camera-busy", busy("2")),
                warn(std::nullopt, "camera-push", push("50", "2.00")),
                warn(std::nullopt, "camera-push", push("50", "0.20")),
                warn(std::nullopt, "heavy-grain", kGrain)}};
  expectIssues(c);
}

TEST(MotionLint, IssueJsonForm) {
  const MotionIssue top{QStringLiteral("warn"), 2, QStringLiteral("no-exit"), kNoExit};
  const MotionIssue whole{QStringLiteral("error"), std::nullopt, QStringLiteral("hard-stop"),
                          kHardStop};
  EXPECT_EQ(top.toJson().value("layer"), QJsonValue(2));
  EXPECT_FALSE(whole.toJson().contains("layer"));
  for (const MotionIssue& issue : {top, whole})
    EXPECT_EQ(MotionIssue::fromJson(JsonReader(issue.toJson())), issue);
  EXPECT_EQ(MotionTest::failure([] {
              MotionIssue::fromJson(MotionTest::reader(R"({"severity":"warn","rule":"x"})"));
            }),
            "fix: missing required key");
  EXPECT_TRUE(MotionTest::failure([] {
                MotionIssue::fromJson(
                    MotionTest::reader(R"({"severity":"warn","rule":"x","fix":"y","layer":1.5})"));
              }).startsWith("layer: "));
}
