#include "Engine/Model/EditPlan.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

namespace {
constexpr std::array<const char*, 3> kStatusRawValues = {"draft", "validated", "approved"};
}

QString editPlanStatusRawValue(EditPlan::Status status) {
  return QLatin1String(kStatusRawValues[static_cast<size_t>(status)]);
}

std::optional<EditPlan::Status> editPlanStatusFromRawValue(const QString& raw) {
  if (const auto i = rawValueIndex(kStatusRawValues, raw)) return static_cast<EditPlan::Status>(*i);
  return std::nullopt;
}

QJsonObject EditPlan::toJson() const {
  QJsonObject o{{QStringLiteral("markdown"), markdown},
                {QStringLiteral("status"), editPlanStatusRawValue(status)},
                {QStringLiteral("violations"), QJsonArray::fromStringList(violations)},
                {QStringLiteral("warnings"), QJsonArray::fromStringList(warnings)}};
  if (validatedAt) o.insert(QStringLiteral("validatedAt"), validatedAt->secondsSinceReference);
  if (approvedAt) o.insert(QStringLiteral("approvedAt"), approvedAt->secondsSinceReference);
  return o;
}

EditPlan EditPlan::fromJson(const JsonReader& r) {
  EditPlan plan;
  plan.markdown = r.stringOr(QStringLiteral("markdown"), {});
  const QJsonValue status = r.value(QStringLiteral("status"));
  if (status.isString())
    plan.status = editPlanStatusFromRawValue(status.toString()).value_or(Status::draft);
  plan.validatedAt = optionalDate(r, QStringLiteral("validatedAt"));
  plan.approvedAt = optionalDate(r, QStringLiteral("approvedAt"));
  plan.violations = readStringList(r, QStringLiteral("violations"));
  plan.warnings = readStringList(r, QStringLiteral("warnings"));
  return plan;
}
