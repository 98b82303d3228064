#pragma once
// The grade inputs a tool may take (property name, JSON type, description),
// in their fixed order. The grade and effect tools read the same keys.

#include <QList>
#include <QString>

namespace GradeInput {

struct Field {
  QString name;
  QString type;  // JSON type name: "number", "string" or "boolean"
  QString description;
};

// 19 rows, built once.
const QList<Field>& fields();

}  // namespace GradeInput
