#include "Platform/Vision/VisualSearchError.h"

VisualSearchError::VisualSearchError(Kind kind, QString payload)
    : kind_(kind), payload_(std::move(payload)), utf8_(description().toUtf8()) {}

QString VisualSearchError::description() const {
  switch (kind_) {
    case Kind::downloadFailed:
      return QStringLiteral("Could not download ") + payload_ + QLatin1Char('.');
    case Kind::corruptDownload:
      return payload_ + QStringLiteral(" did not verify; it will be fetched again.");
    case Kind::tokenizer:
      return QStringLiteral("Tokenizer problem: ") + payload_;
    case Kind::model:
      return QStringLiteral("Model problem: ") + payload_;
    case Kind::unsupported:
      return QStringLiteral("Visual search is not available on this computer.");
    case Kind::notInstalled:
      return QStringLiteral("Visual search models are not installed yet.");
    case Kind::notConfigured:
      return QStringLiteral(
          "Search by picture needs its models, which aren't installed: see Settings › search by "
          "picture. Search by name works without them.");
    case Kind::io:
      return payload_;
    case Kind::noPicture:
      return QStringLiteral("This file has no picture that visual search can read.");
  }
  return payload_;
}

std::optional<QString> failureOf(const std::function<void()>& attempt) {
  try {
    attempt();
  } catch (const VisualSearchError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return std::nullopt;
}
