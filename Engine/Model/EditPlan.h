#pragma once
// The project's written plan for a large edit, as stored in the document.
// Validation and the gate that holds back edits live with the agent.

#include "Engine/Model/ReferenceDate.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class JsonReader;

struct EditPlan {
  enum class Status { draft, validated, approved };

  QString markdown;  // trimmed by its writer
  Status status = Status::draft;
  std::optional<ReferenceDate> validatedAt;
  std::optional<ReferenceDate> approvedAt;
  QList<QString> violations;  // in the validator's order
  QList<QString> warnings;

  bool operator==(const EditPlan&) const = default;
  QJsonObject toJson() const;
  // Tolerant: a missing "markdown" is empty, a missing, non-string or unknown
  // "status" is draft; a wrongly typed "markdown", date or list fails.
  static EditPlan fromJson(const JsonReader& reader);
};

// "draft", "validated", "approved".
QString editPlanStatusRawValue(EditPlan::Status status);
// Exact, lower-case match only.
std::optional<EditPlan::Status> editPlanStatusFromRawValue(const QString& raw);
