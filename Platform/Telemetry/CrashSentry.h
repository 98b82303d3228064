#pragma once
// Crash breadcrumbs. The pending-run bookkeeping below is kept in user
// defaults so that a run that never ended can be reported at the next launch:
// "qor.pendingRunToken", "qor.pendingRunStartedAt" (seconds since the Unix
// epoch, UTC) and "qor.pendingRunSteps". Tool breadcrumbs are not recorded in
// this build. No call fails.

#include <QJsonValue>
#include <QString>

namespace CrashSentry {

// Breadcrumb of the tool in flight; not recorded in this build.
void toolStarted(const QString& name, const QJsonValue& input);
void toolEnded();

// Marks a run as pending under `token`; the start time is kept from the first call.
void runStarted(const QString& token);
// Counts one model step of the pending run; nothing when no run is pending.
void runStepped();
// Forgets the pending run.
void runEnded();

}  // namespace CrashSentry
