// The reference the colour tools compare with: where it comes from, the
// read that stands for it, its looks and the look a tool asks for.

#include "Engine/Color/ClipColourTestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <limits>

namespace {

using StyleReference::Look;
using StyleReference::Measurements;

Look look(const QString& name, double share) {
  Look l;
  l.name = name;
  l.share = share;
  l.read = ColorRead::empty();
  l.read.read = name;
  return l;
}

Measurements measured(double meanIRE, std::optional<QList<Look>> looks = std::nullopt) {
  Measurements m;
  m.colour.meanIRE = meanIRE;
  m.colour.looks = std::move(looks);
  return m;
}

TEST(ReferenceLook, ActiveLookWinsOverTheLastAnalysis) {
  ClipColourTest::PortsReset reset;
  ProjectState state;
  EXPECT_FALSE(ReferenceLook::referenceColour(state));
  EXPECT_FALSE(ReferenceLook::referenceRead(state));
  EXPECT_TRUE(ReferenceLook::referenceLooks(state).isEmpty());
  EXPECT_FALSE(ReferenceLook::requestedLook(state, QJsonValue(0)));

  ReferenceLook::sources().profileMeasured = [](const QString& id) -> std::optional<Measurements> {
    if (id == u"saved") return measured(40);
    return std::nullopt;
  };
  ReferenceLook::sources().lastAnalysis = [] { return std::optional(measured(70)); };
  EXPECT_EQ(ReferenceLook::referenceColour(state)->meanIRE, 70) << "no active look";
  state.styleProfileID = QStringLiteral("saved");
  EXPECT_EQ(ReferenceLook::referenceColour(state)->meanIRE, 40);
  EXPECT_EQ(ReferenceLook::referenceRead(state)->median, 40);
  EXPECT_EQ(ReferenceLook::referenceLooks(state).first().read.median, 40);
  state.styleProfileID = QStringLiteral("deleted");
  EXPECT_EQ(ReferenceLook::referenceColour(state)->meanIRE, 70);
}

TEST(ReferenceLook, AMeasurementWithoutZoneReadsGivesToneAndBalance) {
  ClipColourTest::PortsReset reset;
  struct Case {
    double black, white, range;
  };
  for (const Case c : {Case{4, 94, 72}, Case{40, 45, 8}}) {
    SCOPED_TRACE(c.black);
    Measurements m = measured(50);
    m.colour.meanSaturation = 22;
    m.colour.warmth = -6;
    m.colour.tone.blackPoint = c.black;
    m.colour.tone.whitePoint = c.white;
    ReferenceLook::sources().lastAnalysis = [m] { return std::optional(m); };
    const ColorRead read = *ReferenceLook::referenceRead(ProjectState{});
    EXPECT_DOUBLE_EQ(read.range, c.range);
    EXPECT_EQ(read.median, 50);
    EXPECT_EQ(read.ire, 50);
    EXPECT_EQ(read.blackPoint, c.black);
    EXPECT_EQ(read.whitePoint, c.white);
    EXPECT_EQ(read.saturation, 22);
    EXPECT_EQ(read.warmth, -6);
    EXPECT_EQ(read.shadows, ColorRead::empty().shadows);
    EXPECT_EQ(read.read, "Reference measured before zone reads: tone and balance only.");
    // No stored looks: the one look "the reference".
    const QList<Look> looks = ReferenceLook::referenceLooks(ProjectState{});
    ASSERT_EQ(looks.size(), 1);
    EXPECT_EQ(looks.first().name, "the reference");
    EXPECT_EQ(looks.first().share, 1.0);
    EXPECT_TRUE(looks.first().seconds.isEmpty());
    EXPECT_EQ(looks.first().read, read);
  }
}

TEST(ReferenceLook, RequestedLooks) {
  const QList<Look> three{look("high-key warm", 0.5), look("mid-key neutral", 0.3),
                          look("low-key cool", 0.2)};
  struct Case {
    const char* name;
    QJsonValue value;
    const char* look;  // nullptr: none
  };
  const Case cases[] = {
      {"index 2", 2, "low-key cool"},
      {"index 1.9", 1.9, "mid-key neutral"},
      {"index 3", 3, nullptr},
      {"index -1", -1, nullptr},
      {"text 1", "1", "mid-key neutral"},
      {"text +1", "+1", "mid-key neutral"},
      {"dominant", " \tDominant ", "high-key warm"},
      {"main", "main", "high-key warm"},
      {"a word in a name", "NEUTRAL", "mid-key neutral"},
      {"the first name holding it", "key", "high-key warm"},
      {"auto", "auto", nullptr},
      {"empty", "", nullptr},
      {"absent", QJsonValue(QJsonValue::Undefined), nullptr},
      {"null", QJsonValue(QJsonValue::Null), nullptr},
      {"out of range and no name", "7", nullptr},
      {"a line break is not trimmed", "main\n", nullptr},
      {"a list", QJsonArray{1}, nullptr},
      {"infinite", std::numeric_limits<double>::infinity(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = ReferenceLook::lookNamed(three, c.value);
    if (!c.look) {
      EXPECT_FALSE(found) << found->name.toStdString();
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name.toStdString(), c.look);
  }
  // One look answers every value.
  const QList<Look> one{look("only", 1)};
  for (const QJsonValue& v : {QJsonValue("auto"), QJsonValue(5), QJsonValue(QJsonValue::Undefined)})
    EXPECT_EQ(ReferenceLook::lookNamed(one, v)->name, "only");
  EXPECT_FALSE(ReferenceLook::lookNamed({}, QJsonValue(0)));
}

}  // namespace
