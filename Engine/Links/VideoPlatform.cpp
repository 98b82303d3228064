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
  using SignIn = VideoPlatform::SignIn;
  static const QList<VideoPlatform> kTable{
      {"youtube", "YouTube",
       SignIn{QUrl("https://accounts.google.com/ServiceLogin?service=youtube&continue="
                   "https%3A%2F%2Fwww.youtube.com%2F"),
              ".youtube.com", "SAPISID"}},
      {"tiktok", "TikTok",
       SignIn{QUrl("https://www.tiktok.com/login"), ".tiktok.com", "sessionid"}},
      {"instagram", "Instagram",
       SignIn{QUrl("https://www.instagram.com/accounts/login/"), ".instagram.com", "sessionid"}},
      {"x", "X", SignIn{QUrl("https://x.com/i/flow/login"), ".x.com", "auth_token"}},
      {"vimeo", "Vimeo", std::nullopt}};
  for (const VideoPlatform& known : kTable)
    if (known.id == id) return known;
  return VideoPlatform{id, id, std::nullopt};
}
