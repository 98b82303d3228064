// The lint's estimates: entrance and exit ramps at their boundaries, spring
// residuals, boxes of text, shapes and media, rest times, first entrances,
// arrival ends, software words and the two interface-shape tests.

#include "Engine/Motion/MotionLintEstimates.h"
#include "MotionFixtures.h"

#include <gtest/gtest.h>

using namespace MotionFixture;

namespace {

const QSizeF kHD(1920, 1080);

MotionAnimation spring(std::optional<double> damping, std::optional<double> stiffness) {
  MotionAnimation a = ramp(Property::scale, 0.5, 1, 0, 1, Easing::spring);
  a.springDamping = damping;
  a.springStiffness = stiffness;
  return a;
}

std::string box(const std::optional<QRectF>& r) {
  if (!r) return "none";
  return QStringLiteral("%1,%2 %3x%4")
      .arg(r->x(), 0, 'g', 10)
      .arg(r->y(), 0, 'g', 10)
      .arg(r->width(), 0, 'g', 10)
      .arg(r->height(), 0, 'g', 10)
      .toStdString();
}

}  // namespace

TEST(MotionLintEstimates, EntranceAndExitRampsAtTheirBoundaries) {
  struct Case {
    const char* name;
    MotionAnimation ramp;
    bool entrance;
    bool exit;  // against a 4 s scope
  };
  const Case cases[] = {
      {"opacity from 0.05", ramp(Property::opacity, 0.05, 1, 0, 1), true, false},
      {"opacity from 0.06", ramp(Property::opacity, 0.06, 1, 0, 1), false, false},
      {"reveal from 0", ramp(Property::reveal, 0, 1, 0, 1), true, false},
      {"width from 0", ramp(Property::width, 0, 1, 0, 1), true, false},
      {"trim from 0", ramp(Property::trim, 0, 1, 0, 1), true, false},
      {"scale from 0.9", ramp(Property::scale, 0.9, 1, 0, 1), true, false},
      {"scale from 0.95", ramp(Property::scale, 0.95, 1, 0, 1), false, false},
      {"scale settles from 1.3 at 0.2 s", ramp(Property::scale, 1.3, 1, 0.2, 1), true, false},
      {"scale settles from 1.3 at 0.5 s", ramp(Property::scale, 1.3, 1, 0.5, 1), false, false},
      {"scale 1 to 0.05", ramp(Property::scale, 1, 0.05, 0, 1), false, true},
      {"scale 1 to 0.06 early", ramp(Property::scale, 1, 0.06, 0, 1), true, false},
      {"opacity 1 to 0.05", ramp(Property::opacity, 1, 0.05, 3, 4), false, true},
      {"opacity 1 to 0.06", ramp(Property::opacity, 1, 0.06, 3, 4), false, false},
      {"height collapses", ramp(Property::height, 1, 0, 3, 4), false, true},
      {"blur 20 to 0", ramp(Property::blur, 20, 0, 0, 1), true, false},
      {"blur 0 to 8", ramp(Property::blur, 0, 8, 3, 4), false, false},
      {"blur 0 to 8.5", ramp(Property::blur, 0, 8.5, 3, 4), false, true},
      {"x far from 2.4 s", ramp(Property::x, 0.5, 1.2, 2.4, 4), false, true},
      {"x far from 2.3 s", ramp(Property::x, 0.5, 1.2, 2.3, 4), false, false},
      {"x near from 3 s", ramp(Property::x, 0.5, 0.6, 3, 4), false, false},
      {"y far back up", ramp(Property::y, 0.5, -0.2, 3, 4), false, true},
      {"rotation never", ramp(Property::rotation, 0, 90, 3, 4), false, false},
      {"scaleX never", ramp(Property::scaleX, 1, 0, 3, 4), false, false},
      {"looping fade to 0 is no exit", looping(ramp(Property::opacity, 1, 0, 3, 4)), false, false},
      {"looping fade in is an entrance", looping(ramp(Property::opacity, 0, 1, 0, 1)), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MotionLint::isEntrance(c.ramp), c.entrance);
    EXPECT_EQ(MotionLint::isExit(c.ramp, 4), c.exit);
  }
}

TEST(MotionLintEstimates, SpringResidualOverTheLastTenth) {
  struct Case {
    const char* name;
    MotionAnimation ramp;
    double low, high;
  };
  const Case cases[] = {
      {"default spring has settled", spring(std::nullopt, std::nullopt), 0, 1e-5},
      {"snappy hit", spring(13, 160), 0, 1e-6},
      {"soft, slow spring", spring(1, 1), 0.1243, 0.1244},
      {"just settled", spring(4, 20), 0.0030, 0.0032},
      {"just unsettled", spring(4, 10), 0.0054, 0.0055},
      {"damping floored at 0.1", spring(-5, 100), 0.86, 0.87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double r = MotionLint::springResidual(c.ramp);
    EXPECT_GE(r, c.low);
    EXPECT_LE(r, c.high);
  }
}

TEST(MotionLintEstimates, BoundsOfTextShapesAndMedia) {
  struct Case {
    const char* name;
    MotionLayer layer;
    double t;
    std::string want;
  };
  MotionLayer thirty = text(QString(30, QLatin1Char('a')), 0.05);
  thirty.maxWidthRel = 0.8;
  MotionLayer wrapped = thirty;  // 1.86 wrap widths of text: two lines
  wrapped.text = QString(55, QLatin1Char('a'));
  wrapped.maxWidthRel = 0.5;
  wrapped.tracking = 0.05;
  MotionLayer brokenLines = thirty;
  brokenLines.text = QStringLiteral("ab\ncd");
  brokenLines.lineSpacingRel = 0.5;  // floored at 0.6
  MotionLayer narrowWrap = thirty;
  narrowWrap.maxWidthRel = 0.01;  // clamped to 0.15 of the width
  MotionLayer leftTop = thirty;
  leftTop.anchor = QStringLiteral("left");
  leftTop.x = 0.1;
  leftTop.y = 0.2;
  leftTop.text = QStringLiteral("abc");
  MotionLayer rightBottom = leftTop;
  rightBottom.anchor = QStringLiteral("bottom");
  MotionLayer right = leftTop;
  right.anchor = QStringLiteral("right");
  MotionLayer top = leftTop;
  top.anchor = QStringLiteral("top");
  MotionLayer counter = text(QString(), 0.1);
  counter.countFrom = 0;
  counter.countTo = 100;
  counter.countGrouping = false;
  counter.countSuffix = QStringLiteral("%");
  MotionLayer circle = layer(Kind::circle);
  circle.sizeRel = 0.1;
  MotionLayer rect = layer(Kind::rect, {ramp(Property::width, 0, 1, 0, 1, Easing::linear)});
  rect.widthRel = 0.5;
  rect.heightRel = 0.1;
  MotionLayer scaled = circle;
  scaled.animations = {ramp(Property::scale, 2, 2, 0, 0)};
  scaled.scaleX = 0.5;
  scaled.scaleY = -1;  // a negative scale counts as 0
  MotionLayer image = layer(Kind::image);
  image.sizeRel = 0.5;
  MotionLayer video = image;
  video.kind = Kind::video;
  MotionLayer web = layer(Kind::web);
  web.sizeRel = 1;
  MotionLayer path = layer(Kind::path);
  path.points = QList<QList<double>>{{0.5, 0.1}, {0.5, 0.9}, {0.5}, {}};
  MotionLayer flatPath = path;
  flatPath.points = QList<QList<double>>{{0.1, 0.5}, {0.9, 0.5}};
  flatPath.x = 0;  // position, scale and anchor do not move a path
  flatPath.scale = 3;
  MotionLayer xOnlyPath = path;
  xOnlyPath.points = QList<QList<double>>{{0.1}, {0.9}};

  const Case cases[] = {
      {"30 characters, one line, centred", thirty, 0, "514.5,507.6 891x64.8"},
      {"wrapped into two lines", wrapped, 0, "480,475.2 960x129.6"},
      {"line breaks add lines", brokenLines, 0, "885.75,501.12 148.5x77.76"},
      {"wrap width at least 0.15", narrowWrap, 0, "816,410.4 288x259.2"},
      {"left anchor", leftTop, 0, "192,183.6 89.1x64.8"},
      {"right anchor", right, 0, "102.9,183.6 89.1x64.8"},
      {"top anchor", top, 0, "147.45,216 89.1x64.8"},
      {"bottom anchor", rightBottom, 0, "147.45,151.2 89.1x64.8"},
      {"counter text at its start", counter, 0, "900.6,475.2 118.8x129.6"},
      {"counter text at its end", counter, 1, "841.2,475.2 237.6x129.6"},
      {"empty text has no box", text(QString()), 0, "none"},
      {"absent text has no box", layer(Kind::text), 0, "none"},
      {"circle by sizeRel is square", circle, 0, "864,444 192x192"},
      {"rect growing in width", rect, 0.5, "720,486 480x108"},
      {"rect before its width ramp", rect, 0, "960,486 0x108"},
      {"scaled circle", scaled, 0, "864,540 192x0"},
      {"image is 16:9", image, 0, "480,270 960x540"},
      {"video is 16:9", video, 0, "480,270 960x540"},
      {"web fills by sizeRel", web, 0, "0,0 1920x1080"},
      {"vertical path is a pixel wide", path, 0, "960,108 1x864"},
      {"horizontal path ignores its transform", flatPath, 0, "192,540 1536x1"},
      {"path without second coordinates", xOnlyPath, 0, "none"},
      {"path without points", layer(Kind::path), 0, "none"},
      {"group has no box", layer(Kind::group), 0, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(box(MotionLint::estimatedBounds(c.layer, c.t, kHD)), c.want);
  }
}

TEST(MotionLintEstimates, RestTime) {
  struct Case {
    const char* name;
    MotionLayer layer;
    double want;
  };
  const MotionAnimation in = ramp(Property::opacity, 0, 1, 0, 0.8);
  const Case cases[] = {
      {"no exit: midway to the end", layer(Kind::rect, {in}), 2.4},
      {"exit at 3 s", layer(Kind::rect, {in, ramp(Property::opacity, 1, 0, 3, 4)}), 1.9},
      {"exit before arriving ends", layer(Kind::rect, {in, ramp(Property::opacity, 1, 0, 0.5, 1)}),
       0.8},
      {"no entrance: midway through the clip", layer(Kind::rect), 2},
      {"the last entrance counts, loops too",
       layer(Kind::rect, {in, looping(ramp(Property::scale, 0.5, 1, 1, 1.2))}), 2.6},
      {"the first exit counts",
       layer(Kind::rect,
             {in, ramp(Property::y, 0.5, 1.2, 3.5, 4), ramp(Property::blur, 0, 9, 3, 4)}),
       1.9},
      {"clamped to the clip", layer(Kind::rect, {ramp(Property::opacity, 0, 1, 0, 6)}), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(MotionLint::restTime(c.layer, 4), c.want, 1e-12);
  }
}

TEST(MotionLintEstimates, FirstEntranceAndArrivalEnd) {
  struct Case {
    const char* name;
    MotionLayer layer;
    std::optional<double> first;
    std::optional<double> arrival;  // within a 4 s scope
  };
  MotionLayer words = text(QStringLiteral("one two three"));
  words.unit = QStringLiteral("word");
  words.unitStartSec = 0.5;  // words at 0.5, 0.58 and 0.66 s
  MotionLayer timedWords = words;
  timedWords.unitDurSec = 0.01;  // floored at 0.02
  timedWords.unitTimes = QList<double>{1, 1.5, 2};
  MotionLayer delivered = text(QStringLiteral("Now"));
  delivered.delivery = QStringLiteral("punch");
  delivered.deliveryStartSec = 1;
  MotionLayer letters = text(QStringLiteral("abcd"));
  letters.letterStaggerSec = 0.1;
  letters.letterStartSec = 0.2;  // 0.1 × 4 + 0.2 + 0.25
  MotionLayer counted = text(QString());
  counted.countTo = 50;
  counted.countEndSec = 2.5;
  MotionLayer countedNothing = counted;
  countedNothing.countFrom = 50;
  MotionLayer ramped =
      layer(Kind::rect, {ramp(Property::opacity, 0, 1, 0.3, 0.9),
                         ramp(Property::scale, 0.5, 1, 0.1, 0.6), ramp(Property::x, 0, 1, 0, 3)});
  MotionLayer group = layer(Kind::group);
  group.childTimeOffsetSec = 1;
  group.childDurationSec = 1;  // the child's 0…3 s ramp is clamped to 1 s, then offset
  group.children = QList<MotionLayer>{layer(Kind::rect, {ramp(Property::opacity, 0, 1, 0, 3)}),
                                      layer(Kind::rect)};
  MotionLayer late = layer(Kind::rect, {ramp(Property::opacity, 0, 1, 3, 5)});

  const Case cases[] = {
      {"ramps: earliest start, latest end", ramped, 0.1, 0.9},
      {"three words, default unit length", words, 0.5, 0.66 + 0.45},
      {"unit times, unit length floored", timedWords, 1, 2.02},
      {"delivery", delivered, 1, 1.45},
      {"letter stagger", letters, 0.2, 0.85},
      {"counter", counted, std::nullopt, 2.5},
      {"counter that counts nothing", countedNothing, std::nullopt, std::nullopt},
      {"group: child arrival on the group clock", group, std::nullopt, 2},
      {"clamped to the scope", late, 3, 4},
      {"nothing arrives", layer(Kind::rect), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> first = MotionLint::firstEntranceStart(c.layer);
    const std::optional<double> arrival = MotionLint::arrivalEnd(c.layer, 4);
    ASSERT_EQ(first.has_value(), c.first.has_value());
    if (first) {
      EXPECT_NEAR(*first, *c.first, 1e-12);
    }
    ASSERT_EQ(arrival.has_value(), c.arrival.has_value());
    if (arrival) {
      EXPECT_NEAR(*arrival, *c.arrival, 1e-12);
    }
  }
}

TEST(MotionLintEstimates, SoftwareWordsInADescription) {
  struct Case {
    const char* description;
    QStringList want;
  };
  const Case cases[] = {
      {"A UI kit", {"ui"}},
      {"Menus and modals", {"menu", "modal"}},
      {"a canvas of navy", {}},
      {"a dashboard with buttons", {"button", "dashboard"}},
      {"the app chrome", {"app chrome", "chrome"}},
      {"a Mock-Up of the Nav Bar", {"nav", "nav bar", "mock-up"}},
      {"guided tours", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(MotionLint::softwareWords(QString::fromUtf8(c.description)), c.want);
  }
  EXPECT_EQ(MotionLint::softwareVocabulary().size(), 40);
}

TEST(MotionLintEstimates, InterfacesDrawnWithShapes) {
  MotionLayer mask = layer(Kind::rect);
  mask.isMaskSource = true;
  const MotionLayer label = text(QStringLiteral("Save"), 0.02);
  const MotionLayer rect = layer(Kind::rect);
  MotionLayer nested = layer(Kind::group);
  nested.children = QList<MotionLayer>{rect, rect, label};
  MotionLayer nestedWeb = layer(Kind::group);
  nestedWeb.children = QList<MotionLayer>{layer(Kind::web)};

  struct Case {
    const char* name;
    MotionSpec spec;
    bool primitives;
    bool looksLikeUI;
  };
  const Case cases[] = {
      {"four rects and two labels", spec(4, {rect, rect, rect, rect, label, label}), true, true},
      {"three rects", spec(4, {rect, rect, rect, label, label}), true, false},
      {"one label", spec(4, {rect, rect, rect, rect, label}), true, false},
      {"mask rects do not count", spec(4, {rect, rect, rect, mask, label, label}), true, false},
      {"counted through groups", spec(4, {nested, rect, rect, label}), true, true},
      {"a web layer anywhere clears both",
       spec(4, {rect, rect, rect, rect, label, label, nestedWeb}), false, false},
      {"only a mask shape", spec(4, {mask}), false, false},
      {"a circle", spec(4, {layer(Kind::circle)}), true, false},
      {"no layers", spec(4, {}), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MotionLint::drawsUIWithPrimitives(c.spec), c.primitives);
    EXPECT_EQ(MotionLint::looksLikeUIInRects(c.spec), c.looksLikeUI);
  }
}
