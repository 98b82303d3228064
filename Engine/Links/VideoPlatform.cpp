#include "Engine/Links/VideoPlatform.h"

#include "Engine/Links/LinkFetch.h"

namespace {

VideoPlatform::Detector& installedDetector() {
  static VideoPlatform::Detector detector;
  return detector;
}

}  // namespace

void VideoPlatform::setDetector(Detector detector) { installedDetector() = std::move(detector); }

std::optional<VideoPlatform> VideoPlatform::detect(const QUrl& url) {
  if (const Detector& fake = installedDetector()) return fake(url);
  return fromHostTable(url);
}

std::optional<VideoPlatform> VideoPlatform::fromHostTable(const QUrl& url) {
  const QString id = LinkFetch::platformOf(url);
  if (id.isEmpty()) return std::nullopt;
  static const QList<std::pair<QString, QString>> kNames{{"youtube", "YouTube"},
                                                         {"tiktok", "TikTok"},
                                                         {"instagram", "Instagram"},
                                                         {"x", "X"},
                                                         {"vimeo", "Vimeo"}};
  for (const auto& [known, name] : kNames)
    if (known == id) return VideoPlatform{id, name, std::nullopt};
  return VideoPlatform{id, id, std::nullopt};
}
