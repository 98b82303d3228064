#include "Platform/Telemetry/QorAnalytics.h"

#include "Platform/UserDefaults.h"

namespace QorAnalytics {

bool isOptedOut() {
  return UserDefaults::standard().boolValue(QStringLiteral("qor.analyticsOptOut"), false);
}

void capture(const QString& event, const QVariantMap& properties) {
  if (isOptedOut()) return;
  Q_UNUSED(event);
  Q_UNUSED(properties);
}

void identify(const QString& userId) {
  if (userId.isEmpty() || isOptedOut()) return;
}

}  // namespace QorAnalytics
