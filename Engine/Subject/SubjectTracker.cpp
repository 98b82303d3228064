#include "Engine/Subject/SubjectTracker.h"

#include "Platform/UserDefaults.h"

namespace SubjectTracker {

TrackError::TrackError(Kind kind, QString message)
    : kind_(kind), message_(std::move(message)), utf8_(message_.toUtf8()) {}

TrackError TrackError::failed(QString message) { return {Kind::failed, std::move(message)}; }

TrackError TrackError::noSubject(const QString& prompt) {
  return {Kind::noSubject, QStringLiteral("Nothing matching \"") + prompt +
                               QStringLiteral("\" was found in that footage.")};
}

TrackError TrackError::notSignedIn() {
  return {Kind::notSignedIn,
          QStringLiteral("Sign in to track subjects — tracking runs on qor's servers.")};
}

TrackError TrackError::hostedOff() {
  return {Kind::hostedOff, QStringLiteral("Tracking by words is off in Settings, so no footage "
                                          "leaves this computer; only people and the foreground "
                                          "can be isolated.")};
}

QCoro::Task<Summary> track(Request request) {
  (void)request;
  throw TrackError::failed(QStringLiteral("Tracking is not ready"));
  co_return Summary{};
}

bool hostedTrackingEnabled() {
  return UserDefaults::standard().boolValue(QString::fromLatin1(kHostedSetting), true);
}

QSize proxySize(QSize upright) { return upright; }

QImage matteFromRle(const QJsonValue&, QSize, bool* subject) {
  if (subject) *subject = false;
  return {};
}

std::chrono::milliseconds pollPause(int) { return std::chrono::milliseconds(2000); }

QString cleanServiceText(const QString& text) { return text; }

QString uploadFileName() { return QStringLiteral("qor-00000000.mp4"); }

void setOptions(Options) {}

void installForTesting(Fake) {}

int runningCount() { return 0; }

}  // namespace SubjectTracker
