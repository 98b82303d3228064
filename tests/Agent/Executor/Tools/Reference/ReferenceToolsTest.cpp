// Saving, listing and applying looks: the number reader, the saved type
// style over the last analysis, the list rows, and one undo step per real
// change of the active look.

#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Text/TextTools.h"
#include "Engine/StyleProfile/StyleProfileStore.h"
#include "Engine/TextStyles/TextStyles.h"

#include "Agent/Executor/Tools/ToolHarness.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using namespace tooltest;

struct LookTools : ::testing::Test {
  QTemporaryDir dir;
  StyleProfileStore looks{dir.filePath(QStringLiteral("style-profiles"))};
  Harness h;
  LookTools() {
    h.seams().looks = &looks;
    h.load(ProjectState{});
  }
};

StyleReference::Measurements analysedWithType() {
  StyleReference::Measurements m;
  m.sourceName = QStringLiteral("ref.mp4");
  m.typography.coverage = 0.5;
  StyleReference::TextSystem s;
  s.role = QStringLiteral("caption");
  s.coverage = 0.5;
  s.y = 0.75;
  FontMatch::Candidate top;
  top.family = QStringLiteral("Inter");
  top.weightName = QStringLiteral("Bold");
  top.tracking = 0.01;
  top.score = 0.8;
  s.fontMatches = QList<FontMatch::Candidate>{top};
  m.typography.systems = QList<StyleReference::TextSystem>{s};
  return m;
}

TEST_F(LookTools, SavingBuildsTheLookFromTheInputAndMakesItActive) {
  const QJsonObject saved = h.run("save_style_profile", {{"name", "Punchy"},
                                                         {"feel", "fast and warm"},
                                                         {"bpm", 120.0},
                                                         {"cutsPerMinute", "24"},
                                                         {"exposure", true},
                                                         {"targetShotSeconds", 2}});
  ASSERT_TRUE(saved.value("ok").toBool()) << errorOf(saved).toStdString();
  const QString id = saved.value("id").toString();
  ASSERT_EQ(looks.profiles().size(), 1);
  const StyleProfile& look = looks.profiles().first();
  EXPECT_EQ(look.id, id);
  EXPECT_EQ(look.music.bpm, 120);
  EXPECT_EQ(look.pacing.cutsPerMinute, 20);  // text is not a number: the default stays
  EXPECT_EQ(look.grade.exposure, 1);
  EXPECT_EQ(look.type, StyleProfile::TypeStyle{});
  EXPECT_TRUE(QFile::exists(looks.folder() + u'/' + StyleProfileStore::fileName(id)));
  EXPECT_EQ(h.store.state().styleProfileID, id);
  EXPECT_EQ(h.undoSteps(), 1);

  EXPECT_EQ(errorOf(h.run("save_style_profile", {})), QStringLiteral("Give the look a name."));
}

TEST_F(LookTools, TheSavedTypeStyleStartsFromTheLastAnalysis) {
  EXPECT_EQ(ReferenceTools::savedTypeStyle({}, h.reference->lastAnalysis),
            StyleProfile::TypeStyle{});
  h.reference->lastAnalysis = ReferenceTools::LastAnalysis{analysedWithType(), {}};
  StyleProfile::TypeStyle t =
      ReferenceTools::savedTypeStyle({{"fontFamily", "INTER"}}, h.reference->lastAnalysis);
  EXPECT_EQ(t.fontFamily, QStringLiteral("INTER"));
  EXPECT_EQ(t.fontWeight, QStringLiteral("Bold"));
  EXPECT_EQ(t.fontMatchScore, 0.8);
  EXPECT_EQ(t.position, 0.75);

  t = ReferenceTools::savedTypeStyle(
      {{"fontFamily", "Lora"}, {"textStyleID", ""}, {"uppercase", true}, {"textColor", "#ff0000"}},
      h.reference->lastAnalysis);
  EXPECT_EQ(t.fontFamily, QStringLiteral("Lora"));
  EXPECT_FALSE(t.fontWeight);
  EXPECT_FALSE(t.tracking);
  EXPECT_FALSE(t.fontMatchScore);
  EXPECT_EQ(t.styleID, QStringLiteral("cine-clean"));
  EXPECT_TRUE(t.uppercase);
  EXPECT_EQ(t.colorHex, QStringLiteral("#ff0000"));
}

TEST_F(LookTools, ListingMarksTheActiveLookAndApplyingRecordsOneStepPerChange) {
  StyleProfile still;
  still.id = QStringLiteral("S");
  still.name = QStringLiteral("Still");
  still.pacing.targetShotSeconds = 0;
  still.createdAt = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
  StyleProfile cut = still;
  cut.id = QStringLiteral("C");
  cut.name = QStringLiteral("Cut");
  cut.pacing.targetShotSeconds = 2.5;
  cut.pacing.cutsPerMinute = 24;
  cut.type.styleID = QStringLiteral("impact-caps");
  cut.createdAt = QDateTime::fromSecsSinceEpoch(200, Qt::UTC);
  ASSERT_TRUE(looks.save(still));
  ASSERT_TRUE(looks.save(cut));

  QJsonArray rows = h.run("list_style_profiles").value("profiles").toArray();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toObject(), (QJsonObject{{"id", "C"},
                                             {"name", "Cut"},
                                             {"feel", ""},
                                             {"sourceName", ""},
                                             {"isActive", false},
                                             {"targetShotSeconds", 2.5},
                                             {"cutsPerMinute", 24},
                                             {"textStyleID", "impact-caps"}}));
  EXPECT_FALSE(rows[1].toObject().contains("targetShotSeconds"));

  EXPECT_TRUE(h.run("apply_style_profile", {{"profileId", "S"}}).value("ok").toBool());
  EXPECT_TRUE(h.run("apply_style_profile", {{"profileId", "S"}}).value("ok").toBool());
  EXPECT_EQ(h.undoSteps(), 1);
  rows = h.run("list_style_profiles").value("profiles").toArray();
  EXPECT_TRUE(rows[1].toObject().value("isActive").toBool());

  EXPECT_TRUE(
      errorOf(h.run("apply_style_profile", {{"profileId", "s"}})).startsWith("No saved look"));
  EXPECT_TRUE(h.run("apply_style_profile", {{"profileId", "none"}}).value("ok").toBool());
  EXPECT_TRUE(h.run("apply_style_profile", {{"profileId", "none"}}).value("ok").toBool());
  EXPECT_FALSE(h.store.state().styleProfileID);
  EXPECT_EQ(h.undoSteps(), 2);
}

}  // namespace

namespace {

using namespace tooltest;

TEST_F(LookTools, TheProjectStateShowsTheActiveLook) {
  StyleProfile look;
  look.id = QStringLiteral("L");
  look.name = QStringLiteral("Warm cut");
  look.feel = QStringLiteral("warm");
  look.grade.temperature = 11.2;
  look.music.bpm = 96;
  ASSERT_TRUE(looks.save(look));
  EXPECT_FALSE(h.run("get_project_state").contains("activeLook"));
  ASSERT_TRUE(h.run("apply_style_profile", {{"profileId", "L"}}).value("ok").toBool());
  const QJsonObject active = h.run("get_project_state").value("activeLook").toObject();
  EXPECT_EQ(active.value("name").toString(), QStringLiteral("Warm cut"));
  EXPECT_EQ(active.value("bpm").toDouble(), 96);
  EXPECT_EQ(active.value("grade").toObject().value("temperature").toDouble(), 11.2);
  EXPECT_EQ(active.value("targetShotSeconds").toDouble(), 3);
}

}  // namespace

namespace {

using namespace tooltest;

TEST_F(LookTools, APlanIsHeldToTheReferenceInUse) {
  StyleReference::Measurements m;
  m.shots = QList<StyleReference::Shot>(5);
  m.speech = StyleReference::Speech{};
  m.speech->hookSeconds = 2.4;
  h.reference->lastAnalysis = ReferenceTools::LastAnalysis{m, {}};
  const std::optional<PlanValidator::ReferenceContract> contract =
      ReferenceTools::referenceContract(h.store.state(), *h.reference, looks);
  ASSERT_TRUE(contract);
  EXPECT_EQ(contract->shotCount, 5);
  EXPECT_EQ(contract->hookSeconds, 2.4);
  const QJsonArray violations =
      h.run("write_plan", {{"markdown", "Cut it fast.\nThen slow."}}).value("violations").toArray();
  EXPECT_TRUE(std::any_of(violations.begin(), violations.end(), [](const QJsonValue& v) {
    return v.toString().startsWith("An active reference has 5 shots");
  })) << QJsonDocument(violations).toJson().toStdString();

  // The active look's measurement comes first: a still without a shot map gives no contract.
  StyleProfile look;
  look.id = QStringLiteral("P");
  look.measured = StyleReference::Measurements{};
  look.measured->isStill = true;
  ASSERT_TRUE(looks.save(look));
  ASSERT_TRUE(h.run("apply_style_profile", {{"profileId", "P"}}).value("ok").toBool());
  EXPECT_FALSE(ReferenceTools::referenceContract(h.store.state(), *h.reference, looks));
  m.shots = QList<StyleReference::Shot>(1);  // one shot holds a plan to nothing
  h.reference->lastAnalysis = ReferenceTools::LastAnalysis{m, {}};
  EXPECT_FALSE(ReferenceTools::referenceContract(ProjectState{}, *h.reference, looks));
}

}  // namespace

namespace {

using namespace tooltest;

TEST_F(LookTools, TheActiveLookGivesTheLearnedType) {
  StyleProfile look;
  look.id = QStringLiteral("T");
  look.type.styleID = QStringLiteral("impact-caps");
  look.type.fontFamily = QStringLiteral("Inter");
  look.type.colorHex = QStringLiteral("#FFEE00");
  ASSERT_TRUE(looks.save(look));
  ProjectState state;
  EXPECT_FALSE(TextTools::activeType(state, looks));
  state.styleProfileID = QStringLiteral("missing");
  EXPECT_FALSE(TextTools::activeType(state, looks));
  state.styleProfileID = QStringLiteral("T");
  const std::optional<TextTools::LearnedType> type = TextTools::activeType(state, looks);
  ASSERT_TRUE(type);
  EXPECT_EQ(type->styleID, QStringLiteral("impact-caps"));
  EXPECT_EQ(type->fontFamily, QStringLiteral("Inter"));
  EXPECT_EQ(type->colorHex, QStringLiteral("#FFEE00"));
  if (const auto preset = TextStyles::style(QStringLiteral("impact-caps")))
    EXPECT_EQ(type->styleRole.value_or(QString()), preset->role);
}

}  // namespace
