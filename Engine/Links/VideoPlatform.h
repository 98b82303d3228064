#pragma once
// The video platforms the host table of LinkFetch recognises, with the
// names the user reads and what in-app sign-in each offers: the page the
// sign-in window opens, the domain whose cookies are kept and the session
// cookie whose arrival means the user is signed in. Only platforms that
// tell a signed-in viewer by a session cookie have one (YouTube,
// Instagram, TikTok, X); Vimeo's private videos ask for a password, not an
// account, so it has none.
//
// Thread contract: values and pure functions; any thread (setDetector
// aside).

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

struct VideoPlatform {
  // A platform's in-app sign-in page and the session cookie it leaves.
  struct SignIn {
    QUrl url;
    QString cookieDomain;
    QString sessionCookie;
    bool operator==(const SignIn&) const = default;
  };

  QString id;           // LinkFetch::platformOf's name: "youtube", "tiktok", …
  QString displayName;  // "YouTube", "TikTok", …
  std::optional<SignIn> signIn;

  bool operator==(const VideoPlatform&) const = default;

  // The platform of a post link (LinkFetch::platformOf), or nothing.
  static std::optional<VideoPlatform> detect(const QUrl& url);

  // Tests: answers detect() in place of the host table (an empty one
  // restores it). Main thread.
  using Detector = std::function<std::optional<VideoPlatform>(const QUrl& url)>;
  static void setDetector(Detector detector);
  // The host table's answer, whatever detector is set.
  static std::optional<VideoPlatform> fromHostTable(const QUrl& url);
};
