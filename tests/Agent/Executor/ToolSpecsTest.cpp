// A tool's spec is the whole truth about it: every registered spec names a
// catalogued tool with a schema, a body, its chip label and a time limit, the catalogue names no
// tool without a spec, and every list the run, the plan gate, the outside agents' access rule and
// the failure guard read is the specs' own flag.

#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolSpecs.h"
#include "Agent/MCP/MCPAccess.h"
#include "Agent/Run/ToolCallRules.h"
#include "Agent/Run/ToolWatchdog.h"
#include "Agent/Session/GenerationFailureGuard.h"
#include "Agent/Session/PlanGate.h"

#include <QHash>
#include <QJsonArray>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The client tools' definitions by name; the provider's own ("type" set)
// never reach the executor.
QHash<QString, QJsonObject> catalogue() {
  QHash<QString, QJsonObject> byName;
  for (const QJsonValue& d : ToolCatalogue::definitions()) {
    const QJsonObject o = d.toObject();
    if (!o.contains("type")) byName.insert(o.value("name").toString(), o);
  }
  return byName;
}

TEST(ToolSpecs, EverySpecIsACataloguedToolWithSchemaBodyLabelAndTimeLimit) {
  const QHash<QString, QJsonObject> definitions = catalogue();
  QSet<QString> registered;
  for (const ToolSpec& spec : ToolSpecs::all()) {
    SCOPED_TRACE(spec.name.toStdString());
    EXPECT_FALSE(registered.contains(spec.name)) << "registered twice";
    registered.insert(spec.name);
    EXPECT_EQ(ToolSpecs::find(spec.name), &spec);
    EXPECT_NE(spec.body, nullptr);
    ASSERT_TRUE(definitions.contains(spec.name));
    const QJsonObject schema = definitions.value(spec.name).value("input_schema").toObject();
    EXPECT_EQ(schema.value("type").toString(), QStringLiteral("object"));
    EXPECT_TRUE(schema.value("properties").isObject());
    EXPECT_FALSE(definitions.value(spec.name).value("description").toString().isEmpty());
    // The chat's label is the spec's own rule, and never the bare name.
    const QString label = ToolChipLabels::chipLabel(QJsonObject{{"name", spec.name}});
    EXPECT_FALSE(label.isEmpty());
    EXPECT_NE(label, spec.name);
    if (spec.chipLabel) EXPECT_EQ(label, spec.chipLabel(ToolChipLabels::Input{}));
    EXPECT_TRUE(std::isfinite(spec.timeLimit));
    EXPECT_GE(spec.timeLimit, ToolCallRules::kSideBySideSeconds);
    EXPECT_EQ(ToolCallRules::sequentialSeconds(spec.name), spec.timeLimit);
  }
  // The catalogue names no client tool the registry lacks.
  for (auto it = definitions.cbegin(); it != definitions.cend(); ++it)
    EXPECT_TRUE(registered.contains(it.key())) << it.key().toStdString();
  // Lookup is by the exact name.
  EXPECT_EQ(ToolSpecs::find("Trim_clip"), nullptr);
  EXPECT_EQ(ToolSpecs::find("web_search"), nullptr);
  EXPECT_EQ(ToolCallRules::sequentialSeconds("no_such_tool"), ToolSpec{}.timeLimit);
}

TEST(ToolSpecs, TheDerivedListsAreTheSpecsFlags) {
  QSet<QString> readOnly, planExempt, parallelSafe, paid;
  for (const ToolSpec& spec : ToolSpecs::all()) {
    SCOPED_TRACE(spec.name.toStdString());
    if (spec.readOnly) readOnly.insert(spec.name);
    if (spec.planExempt) planExempt.insert(spec.name);
    if (spec.parallelSafe) parallelSafe.insert(spec.name);
    if (spec.paid) paid.insert(spec.name);
    // Calls side by side must not write; a read costs nothing and needs no
    // exemption from the plan.
    if (spec.parallelSafe) EXPECT_TRUE(spec.readOnly);
    if (spec.readOnly) {
      EXPECT_FALSE(spec.paid);
      EXPECT_FALSE(spec.planExempt);
    }
    // The watchdog's advice follows the spec, not the name.
    const QString timeout =
        ToolWatchdog::timeoutResult(spec.name, spec.timeLimit).json["error"].toString();
    EXPECT_EQ(timeout.contains("The sound service is slow right now."),
              spec.advice == ToolSpec::Advice::slowSound);
  }
  EXPECT_EQ(ToolCallRules::parallelSafe(), parallelSafe);
  EXPECT_EQ(GenerationFailureGuard::paidTools(), paid);
  EXPECT_EQ(MCPAccess::readOnly(), readOnly + QSet<QString>{"list_takes"});
  EXPECT_TRUE(PlanGate::alwaysAllowed().contains(readOnly + planExempt));
  for (const ToolSpec& spec : ToolSpecs::all())
    if (!spec.readOnly && !spec.planExempt)
      EXPECT_FALSE(PlanGate::alwaysAllowed().contains(spec.name)) << spec.name.toStdString();
}

}  // namespace
