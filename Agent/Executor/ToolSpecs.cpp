#include "Agent/Executor/ToolSpecs.h"

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QHash>

namespace ToolSpecs {

namespace {

QSet<QString> namesWith(bool ToolSpec::*flag) {
  QSet<QString> names;
  for (const ToolSpec& spec : all())
    if (spec.*flag) names.insert(spec.name);
  return names;
}

}  // namespace

const QList<ToolSpec>& all() {
  static const QList<ToolSpec> kSpecs = [] {
    ToolBodies::Table table;
    for (const ToolBodies::Family& family : ToolBodies::families()) family.registerTools(table);
    return table.specs();
  }();
  return kSpecs;
}

const ToolSpec* find(const QString& name) {
  static const QHash<QString, const ToolSpec*> kByName = [] {
    QHash<QString, const ToolSpec*> byName;
    for (const ToolSpec& spec : all()) byName.insert(spec.name, &spec);
    return byName;
  }();
  return kByName.value(name, nullptr);
}

const QSet<QString>& readOnlyNames() {
  static const QSet<QString> kNames = namesWith(&ToolSpec::readOnly);
  return kNames;
}

const QSet<QString>& planExemptNames() {
  static const QSet<QString> kNames = namesWith(&ToolSpec::planExempt);
  return kNames;
}

const QSet<QString>& parallelSafeNames() {
  static const QSet<QString> kNames = namesWith(&ToolSpec::parallelSafe);
  return kNames;
}

const QSet<QString>& paidNames() {
  static const QSet<QString> kNames = namesWith(&ToolSpec::paid);
  return kNames;
}

}  // namespace ToolSpecs
