#include "Platform/Telemetry/CrashSentry.h"

#include "Platform/UserDefaults.h"

#include <QDateTime>

namespace {

const QString kToken = QStringLiteral("qor.pendingRunToken");
const QString kStartedAt = QStringLiteral("qor.pendingRunStartedAt");
const QString kSteps = QStringLiteral("qor.pendingRunSteps");

}  // namespace

namespace CrashSentry {

void toolStarted(const QString& name, const QJsonValue& input) {
  Q_UNUSED(name);
  Q_UNUSED(input);
}

void toolEnded() {}

void runStarted(const QString& token) {
  UserDefaults& d = UserDefaults::standard();
  d.setString(kToken, token);
  if (!d.contains(kStartedAt))
    d.setDouble(kStartedAt, QDateTime::currentMSecsSinceEpoch() / 1000.0);
}

void runStepped() {
  UserDefaults& d = UserDefaults::standard();
  if (!d.contains(kToken)) return;
  d.setInteger(kSteps, d.integer(kSteps, 0) + 1);
}

void runEnded() {
  UserDefaults& d = UserDefaults::standard();
  d.remove(kToken);
  d.remove(kStartedAt);
  d.remove(kSteps);
}

}  // namespace CrashSentry
