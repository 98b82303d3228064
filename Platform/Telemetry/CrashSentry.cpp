#include "Platform/Telemetry/CrashSentry.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/TerminationSignal.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace CrashSentry {

namespace {

const QString kLaunchedBefore = QStringLiteral("qor.launchedBefore");
const QString kCleanExit = QStringLiteral("qor.cleanExit");
const QString kToken = QStringLiteral("qor.pendingRunToken");
const QString kStartedAt = QStringLiteral("qor.pendingRunStartedAt");
const QString kSteps = QStringLiteral("qor.pendingRunSteps");

constexpr int kMaxStringCharacters = 600;
constexpr int kMaxArrayElements = 50;
const QString kRedacted = QStringLiteral("[redacted]");

QMutex gToolLock;               // guards everything below
QList<QJsonObject> gToolStack;  // oldest first
std::optional<QString> gBridgeClient;
UserDefaults* gDefaults = nullptr;  // UserDefaults::standard() when null
QString gFolder;                    // AppPaths::dataRoot() when empty
// This process armed the flag already: a later check (a second application
// object of the same process) finds its own arming, not a crash.
bool gArmedHere = false;

UserDefaults& defaults() {
  QMutexLocker lock(&gToolLock);
  return gDefaults ? *gDefaults : UserDefaults::standard();
}

QString folder() {
  {
    QMutexLocker lock(&gToolLock);
    if (!gFolder.isEmpty()) return gFolder;
  }
  return AppPaths::dataRoot();
}

QString nowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

// Keys whose string values are credentials.
bool isSecretKey(const QString& key) {
  const QString k = key.toLower();
  for (const char* word : {"token", "secret", "password", "apikey", "api_key", "authorization",
                           "cookie", "credential"})
    if (k.contains(QLatin1String(word))) return true;
  return false;
}

// Every URL in `text` without its user info, query and fragment; every
// "Bearer <credential>" without the credential.
QString withoutSecrets(QString text) {
  static const QRegularExpression url(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"));
  static const QRegularExpression bearer(QStringLiteral(R"(\b(Bearer)\s+[^\s"']+)"),
                                         QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype last = 0;
  QRegularExpressionMatchIterator it = url.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    QString u = m.captured();
    const qsizetype cut = u.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0) u.truncate(cut);
    const qsizetype authority = u.indexOf(QLatin1String("://")) + 3;
    qsizetype authorityEnd = u.indexOf(QLatin1Char('/'), authority);
    if (authorityEnd < 0) authorityEnd = u.size();
    const qsizetype at = u.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (at >= authority) u.remove(authority, at + 1 - authority);
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += u;
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  out.replace(bearer, QStringLiteral("\\1 ") + kRedacted);
  return out;
}

// Cuts at 600 user-perceived characters.
QString capped(const QString& text) {
  if (text.size() <= kMaxStringCharacters) return text;  // no more clusters than units
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  qsizetype cutAt = -1;
  while (finder.toNextBoundary() >= 0) {
    ++count;
    if (count == kMaxStringCharacters) cutAt = finder.position();
  }
  if (count <= kMaxStringCharacters) return text;
  return text.left(cutAt) + QStringLiteral("…(") + QString::number(count) +
         QStringLiteral(" chars)");
}

QJsonValue printableValue(const QJsonValue& value, bool secret) {
  switch (value.type()) {
    case QJsonValue::String:
      return secret ? QJsonValue(kRedacted) : QJsonValue(capped(withoutSecrets(value.toString())));
    case QJsonValue::Double: {
      const double d = value.toDouble();
      return std::isfinite(d) ? value : QJsonValue(QString::number(d));
    }
    case QJsonValue::Bool:
    case QJsonValue::Null:
      return value;
    case QJsonValue::Array: {
      const QJsonArray in = value.toArray();
      QJsonArray out;
      for (qsizetype i = 0; i < in.size() && i < kMaxArrayElements; ++i)
        out.append(printableValue(in.at(i), secret));
      return out;
    }
    case QJsonValue::Object: {
      const QJsonObject in = value.toObject();
      QJsonObject out;
      for (auto it = in.begin(); it != in.end(); ++it)
        out.insert(it.key(), printableValue(it.value(), secret || isSecretKey(it.key())));
      return out;
    }
    case QJsonValue::Undefined:
      break;
  }
  return QJsonValue(QJsonValue::Null);
}

// Called with gToolLock held.
void writeStackLocked(const QString& dir) {
  QJsonArray array;
  for (const QJsonObject& entry : gToolStack) array.append(entry);
  if (!QDir().mkpath(dir)) return;
  AtomicFile::write(dir + QStringLiteral("/tool-in-flight.json"),
                    QJsonDocument(array).toJson(QJsonDocument::Indented));
}

// The tools named by a left-over breadcrumb file, outermost first, after
// moving the file to the crash record; nothing when there is no usable file.
std::optional<QString> interruptedTool() {
  QFile file(inFlightPath());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
  file.close();
  if (!doc.isArray() || doc.array().isEmpty()) return std::nullopt;
  QStringList tools;
  for (const QJsonValue& entry : doc.array()) {
    if (!entry.isObject()) return std::nullopt;
    const QJsonValue tool = entry.toObject().value(QStringLiteral("tool"));
    if (tool.isString()) tools.append(tool.toString());
  }
  QFile::remove(lastCrashToolPath());
  QFile::rename(inFlightPath(), lastCrashToolPath());
  return tools.join(QStringLiteral(" > "));
}

}  // namespace

QString inFlightPath() { return folder() + QStringLiteral("/tool-in-flight.json"); }
QString lastCrashToolPath() { return folder() + QStringLiteral("/last-crash-tool.json"); }

QJsonValue printable(const QJsonValue& value) { return printableValue(value, false); }

bool checkAndArm(const RunReporter& reportCrashedRun) {
  UserDefaults& d = defaults();
  const bool launchedBefore = d.boolValue(kLaunchedBefore, false);
  const bool cleanExit = d.boolValue(kCleanExit, true);
  const std::optional<QString> token = d.optionalString(kToken);

  const bool unclean = launchedBefore && !cleanExit && !gArmedHere;
  gArmedHere = true;
  if (unclean) {
    const std::optional<QString> tool = interruptedTool();
    const QVariantMap properties{{QStringLiteral("midRun"), token.has_value()},
                                 {QStringLiteral("tool"), tool.value_or(QStringLiteral("none"))}};
    if (!QorAnalytics::isOptedOut())
      QorAnalytics::capture(QStringLiteral("unclean_exit"), properties);
  }
  QFile::remove(inFlightPath());

  if (token) {
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const double stored = d.doubleValue(kStartedAt, std::nan(""));
    const double start = std::isfinite(stored) ? stored : now;
    const double elapsed = now - start;
    CrashedRun run;
    run.token = *token;
    run.steps = d.integer(kSteps, 0);
    run.durationMs = elapsed > 0 ? qint64(std::min(elapsed, 3600.0) * 1000) : 0;
    if (reportCrashedRun) reportCrashedRun(run);
  }
  runEnded();
  d.setBool(kLaunchedBefore, true);
  d.setBool(kCleanExit, false);
  d.sync();

  // A normal quit, and SIGTERM (how a desktop session ends its programs;
  // the document is saved and the process exits 0), are clean exits.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    const auto markClean = [] {
      UserDefaults& defs = defaults();
      defs.setBool(kCleanExit, true);
      defs.sync();
    };
    static QMetaObject::Connection onQuit;
    static QMetaObject::Connection onTerm;
    QObject::disconnect(onQuit);
    QObject::disconnect(onTerm);
    onQuit = QObject::connect(app, &QCoreApplication::aboutToQuit, app, markClean);
    onTerm = QObject::connect(&TerminationSignal::instance(), &TerminationSignal::received, app,
                              markClean, Qt::DirectConnection);
  }
  return unclean;
}

void toolStarted(const QString& name, const QJsonValue& input) {
  const QJsonValue stored = printable(input);
  const QString dir = folder();
  QMutexLocker lock(&gToolLock);
  gToolStack.append(
      QJsonObject{{QStringLiteral("tool"), name},
                  {QStringLiteral("input"), stored},
                  {QStringLiteral("startedAt"), nowIso()},
                  {QStringLiteral("client"), gBridgeClient.value_or(QStringLiteral("qor"))}});
  writeStackLocked(dir);
}

void toolEnded() {
  const QString dir = folder();
  QMutexLocker lock(&gToolLock);
  if (!gToolStack.isEmpty()) gToolStack.removeLast();
  if (gToolStack.isEmpty())
    QFile::remove(dir + QStringLiteral("/tool-in-flight.json"));
  else
    writeStackLocked(dir);
}

void setBridgeClient(const std::optional<QString>& client) {
  QMutexLocker lock(&gToolLock);
  gBridgeClient = client;
}

std::optional<QString> bridgeClient() {
  QMutexLocker lock(&gToolLock);
  return gBridgeClient;
}

void runStarted(const QString& token) {
  UserDefaults& d = defaults();
  d.setString(kToken, token);
  if (!d.contains(kStartedAt))
    d.setDouble(kStartedAt, QDateTime::currentMSecsSinceEpoch() / 1000.0);
  d.sync();  // a crash right after must still find the run
}

void runStepped() {
  UserDefaults& d = defaults();
  if (!d.contains(kToken)) return;
  d.setInteger(kSteps, d.integer(kSteps, 0) + 1);
  d.sync();
}

void runEnded() {
  UserDefaults& d = defaults();
  d.remove(kToken);
  d.remove(kStartedAt);
  d.remove(kSteps);
  d.sync();
}

namespace testing {
void use(UserDefaults* defaults, const QString& folder) {
  QMutexLocker lock(&gToolLock);
  gDefaults = defaults;
  gFolder = folder;
  gToolStack.clear();
  gBridgeClient.reset();
  gArmedHere = false;
}
}  // namespace testing

}  // namespace CrashSentry
