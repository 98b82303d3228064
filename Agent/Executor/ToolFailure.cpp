#include "Agent/Executor/ToolFailure.h"

#include "Engine/Generation/AudioGen.h"
#include "Engine/Project/DiskGuard.h"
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

Classified classify(const std::exception_ptr& error) {
  Classified c;
  try {
    std::rethrow_exception(error);
  } catch (const DiskGuard::Failure& f) {
    c.text = f.message();
    c.retryable = false;
    if (f.kind == DiskGuard::Failure::Kind::outOfSpace) {
      c.cause = QStringLiteral("disk_full");
      c.extra = {{"freeBytes", f.free}, {"neededBytes", f.needed}};
    } else {
      c.cause = QStringLiteral("disk_not_writable");
    }
  } catch (const AudioGen::AudioError& e) {
    c.text = e.description();
    if (e.kind() == AudioGen::AudioError::Kind::notConfigured) {
      c.cause = QStringLiteral("not_configured");
      c.retryable = false;
    } else {
      c.cause = QStringLiteral("generation_failed");
    }
  } catch (const std::exception& e) {
    c.text = QString::fromUtf8(e.what());
  } catch (...) {
    c.text = QStringLiteral("The operation couldn't be completed.");
  }
  return c;
}

}  // namespace

QJsonObject result(const std::exception_ptr& error, const QString& label) {
  const Classified c = classify(error);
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

}  // namespace ToolFailure
