#pragma once
// The registered client tools: every spec the tool families state
// (ToolBodies::families()), in registration order, and the lists derived
// from them. Built once on first use, immutable afterwards; reads are safe
// from any thread once built (the executor builds it on the main thread).

#include "Agent/Executor/ToolSpec.h"

#include <QList>
#include <QSet>
#include <QString>

namespace ToolSpecs {

// Every spec, in registration order; the names are unique.
const QList<ToolSpec>& all();
// The spec named exactly `name` (case and every character count), or nullptr.
const ToolSpec* find(const QString& name);

// The names of the specs with the flag set.
const QSet<QString>& readOnlyNames();
const QSet<QString>& planExemptNames();
const QSet<QString>& parallelSafeNames();
const QSet<QString>& paidNames();

}  // namespace ToolSpecs
