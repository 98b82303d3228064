#include "Engine/Links/PlatformSignIn.h"

namespace {

PlatformSignIn* installedSignIn = nullptr;

}  // namespace

QCoro::Task<bool> PlatformSignIn::request(VideoPlatform, QUrl, std::chrono::seconds) {
  co_return false;
}

QSet<QString> PlatformSignIn::signedIn() const { return {}; }

PlatformSignIn& PlatformSignIn::shared() {
  static PlatformSignIn least;
  return installedSignIn ? *installedSignIn : least;
}

void PlatformSignIn::setShared(PlatformSignIn* signIn) { installedSignIn = signIn; }
