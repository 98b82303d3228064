#pragma once
// Crash breadcrumbs: lets the next launch learn that this process did not end
// through the normal quit path, whether an agent run was in progress, and
// which tool calls were running at that moment.
//
// Breadcrumbs:
// - user defaults "qor.launchedBefore" and "qor.cleanExit" (false from
//   checkAndArm() until the application quits normally or ends on SIGTERM
//   after saving; a missing key counts as true);
// - the pending agent run: "qor.pendingRunToken", "qor.pendingRunStartedAt"
//   (seconds since the Unix epoch, UTC) and "qor.pendingRunSteps";
// - the stack of tool calls in flight, mirrored to
//   <data>/tool-in-flight.json (a pretty-printed JSON array, oldest call
//   first, of {"client", "input", "startedAt", "tool"}); the file exists only
//   while a call is in flight, or after a process died with one.
//
// The stored input is a bounded, printable copy (printable()): strings are cut
// to 600 characters, arrays to 50 elements, URLs lose their query, fragment
// and user info, and secrets never reach the file.
//
// Thread contract: toolStarted()/toolEnded() may be called from any thread;
// the stack and the file are guarded by one mutex. checkAndArm() runs once on
// the main thread before any tool can run. No call fails or reports; the
// sentry shows nothing itself.

#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

class UserDefaults;

namespace CrashSentry {

// A run that never ended, reported at the next launch as "crashed".
struct CrashedRun {
  QString token;
  qint64 durationMs = 0;  // 0 .. 3,600,000
  qint64 steps = 0;
};
using RunReporter = std::function<void(const CrashedRun&)>;

// The start-up check (once per process, main thread): records
// "unclean_exit" {"midRun", "tool"} through the analytics gate when the
// previous process ended uncleanly, moves a left-over breadcrumb file to
// <data>/last-crash-tool.json, hands a pending run to `reportCrashedRun`
// (whatever the clean-exit flag said), forgets the pending run and arms the
// clean-exit flag, which the application's quit sets back to true. True
// when the previous process ended uncleanly (it had launched before and
// its clean-exit flag was false): the caller tells the user so. A second
// check in the same process finds its own arming: false, and no event.
bool checkAndArm(const RunReporter& reportCrashedRun);

// Pushes the tool in flight and rewrites the breadcrumb file.
void toolStarted(const QString& name, const QJsonValue& input);
// Pops the latest entry; deletes the file once the stack is empty.
void toolEnded();

// Scoped form: toolEnded() runs on every way out of the scope, an exception
// included.
class ToolInFlight {
 public:
  ToolInFlight(const QString& name, const QJsonValue& input) { toolStarted(name, input); }
  ~ToolInFlight() { toolEnded(); }
  ToolInFlight(const ToolInFlight&) = delete;
  ToolInFlight& operator=(const ToolInFlight&) = delete;
};

// The outside client whose tool call the MCP bridge is running; entries
// started while it is unset name "qor".
void setBridgeClient(const std::optional<QString>& client);
std::optional<QString> bridgeClient();

// Marks a run as pending under `token`; the start time is kept from the first call.
void runStarted(const QString& token);
// Counts one model step of the pending run; nothing when no run is pending.
void runStepped();
// Forgets the pending run.
void runEnded();

QString inFlightPath();       // <data>/tool-in-flight.json
QString lastCrashToolPath();  // <data>/last-crash-tool.json

// The bounded, secret-free copy of a tool input that the file stores.
QJsonValue printable(const QJsonValue& value);

namespace testing {
// Points the sentry at other user defaults and another data folder (both
// default to the application's); resets the tool stack, the bridge client
// and the arming of this process, as a new process would start.
void use(UserDefaults* defaults, const QString& folder);
}  // namespace testing

}  // namespace CrashSentry
