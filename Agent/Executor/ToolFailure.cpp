#include "Agent/Executor/ToolFailure.h"

#include "Engine/Generation/FailureText.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <QVariantMap>

namespace ToolFailure {

namespace {

constexpr qsizetype kEventTextLength = 200;

struct Classified {
  QString text;
  QString cause = QStringLiteral("unknown");
  bool retryable = true;
  QJsonObject extra;
};

Classified classify(const FailureText::Reading& read) {
  using Cause = FailureText::Reading::Cause;
  Classified c;
  c.text = read.text;
  switch (read.cause) {
    case Cause::diskFull:
      c.cause = QStringLiteral("disk_full");
      c.retryable = false;
      c.extra = {{"freeBytes", read.freeBytes}, {"neededBytes", read.neededBytes}};
      break;
    case Cause::diskNotWritable:
      c.cause = QStringLiteral("disk_not_writable");
      c.retryable = false;
      break;
    case Cause::generationNotConfigured:
      c.cause = QStringLiteral("not_configured");
      c.retryable = false;
      break;
    case Cause::generationFailed:
      c.cause = QStringLiteral("generation_failed");
      break;
    case Cause::other:
      break;
  }
  return c;
}

QJsonObject resultOf(const Classified& c, const QString& label) {
  QJsonObject o = c.extra;
  o.insert("error", c.text);
  o.insert("cause", c.cause);
  o.insert("retryable", c.retryable);
  if (!c.retryable) {
    o.insert("note", QStringLiteral("This will fail the same way again — do not retry it. Tell the "
                                    "user exactly what went wrong (") +
                         c.cause +
                         QStringLiteral(": the error above) and stop; do not offer a different "
                                        "explanation or a workaround of your own."));
  }
  QorAnalytics::capture(label + QStringLiteral("_failed"),
                        QVariantMap{{"cause", c.cause},
                                    {"retryable", c.retryable},
                                    {"errorText", c.text.left(kEventTextLength)}});
  return o;
}

}  // namespace

QJsonObject result(const std::exception_ptr& error, const QString& label) {
  return resultOf(
      classify(FailureText::read(error, QStringLiteral("The operation couldn't be completed."))),
      label);
}

QJsonObject result(const QorError& error, const QString& label) {
  return resultOf(classify(FailureText::read(error)), label);
}

}  // namespace ToolFailure
