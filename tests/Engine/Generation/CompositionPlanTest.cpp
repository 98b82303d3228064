// The plan of a music piece with sections: styles from the prompt, section
// lengths, filling to the total, and the JSON forms.

#include "Engine/Generation/CompositionPlan.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

using AudioGen::CompositionPlan;
using AudioGen::MusicSection;

MusicSection section(double seconds, std::optional<QString> name = std::nullopt,
                     std::optional<QString> lyrics = std::nullopt) {
  return MusicSection{std::move(name), "pads", seconds, std::move(lyrics)};
}

QList<qint64> lengths(const CompositionPlan& plan) {
  QList<qint64> out;
  for (const CompositionPlan::Section& s : plan.sections) out.append(s.durationMs);
  return out;
}

}  // namespace

TEST(CompositionPlan, SectionLengthsAndTheFillToTheTotal) {
  struct Case {
    const char* what;
    QList<double> seconds;
    double total;
    QList<qint64> ms;
  };
  const Case cases[] = {
      {"last already at the longest", {2, 30, 200}, 240, {3000, 30000, 120000}},
      {"last takes the shortfall", {20, 20}, 60, {20000, 40000}},
      {"longer than the total stays", {50, 50}, 60, {50000, 50000}},
      {"fraction dropped", {12.3456}, 10, {12345}},
      {"three seconds", {3}, 3, {3000}},
      {"under three seconds", {0.5}, 3, {3000}},
      {"fill stops at the longest", {10}, 300, {120000}},
      {"no sections", {}, 60, {}},
  };
  for (const Case& c : cases) {
    QList<MusicSection> sections;
    for (const double s : c.seconds) sections.append(section(s));
    EXPECT_EQ(lengths(CompositionPlan::build("ambient", sections, c.total)), c.ms) << c.what;
  }
}

TEST(CompositionPlan, StylesNamesAndLines) {
  struct Case {
    QString prompt;
    QStringList styles;
  };
  const Case cases[] = {
      {" warm lofi , vinyl crackle.  slow\ttempo ", {"warm lofi", "vinyl crackle", "slow\ttempo"}},
      {"  dreamy synth  ", {"dreamy synth"}},
      {" , . ,", {" , . ,"}},
      {"line\nbreak kept,", {"line\nbreak kept"}},
  };
  for (const Case& c : cases) {
    const CompositionPlan plan = CompositionPlan::build(c.prompt, {}, 30);
    EXPECT_EQ(plan.positiveGlobalStyles, c.styles) << c.prompt.toStdString();
    EXPECT_TRUE(plan.negativeGlobalStyles.isEmpty());
  }

  const CompositionPlan plan = CompositionPlan::build(
      "x", {section(10, "intro", "la la"), section(10), section(10, "", ""), section(10)}, 40);
  QStringList names;
  for (const auto& s : plan.sections) names.append(s.sectionName);
  EXPECT_EQ(names, (QStringList{"intro", "part 2", "", "part 4"}));
  EXPECT_EQ(plan.sections[0].lines, QStringList{"la la"});
  EXPECT_TRUE(plan.sections[1].lines.isEmpty());
  EXPECT_EQ(plan.sections[2].lines, QStringList{""});
  EXPECT_EQ(plan.sections[0].positiveLocalStyles, QStringList{"pads"});
}

TEST(CompositionPlan, JsonForms) {
  const CompositionPlan plan = CompositionPlan::build("calm", {section(5, "a")}, 5);
  EXPECT_EQ(plan.toJsonText(),
            R"({"positive_global_styles":["calm"],"negative_global_styles":[],)"
            R"("sections":[{"section_name":"a","positive_local_styles":["pads"],)"
            R"("negative_local_styles":[],"duration_ms":5000,"lines":[]}]})");
  EXPECT_EQ(CompositionPlan::fromJson(JsonReader(plan.toJson())), plan);
  QJsonObject missing = plan.toJson();
  missing.remove("negative_global_styles");
  EXPECT_THROW(CompositionPlan::fromJson(JsonReader(missing)), JsonDecodeError);

  const MusicSection full{"verse", "guitar", 12.5, "words"};
  const MusicSection bare{std::nullopt, "guitar", 12.5, std::nullopt};
  EXPECT_EQ(bare.toJson(), (QJsonObject{{"style", "guitar"}, {"lengthSeconds", 12.5}}));
  EXPECT_EQ(MusicSection::fromJson(JsonReader(full.toJson())), full);
  EXPECT_EQ(MusicSection::fromJson(JsonReader(bare.toJson())), bare);
  EXPECT_THROW(MusicSection::fromJson(JsonReader(QJsonObject{{"style", "guitar"}})),
               JsonDecodeError);
}
