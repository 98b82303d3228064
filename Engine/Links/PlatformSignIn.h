#pragma once
// In-app sign-in to a video platform, for links the platform serves only to
// a signed-in viewer: `request` shows the platform's sign-in card in the
// chat for a link and waits until the user signs in (true), declines
// (false) or the time runs out (false); `signedIn` names the platforms
// whose session this application holds.
//
// This build has no in-app platform sign-in: the shared instance answers
// false at once, shows nothing, and holds no session. The seam stays so a
// build that brings sign-in (or a test) installs its own with setShared().
//
// Thread contract: main thread.

#include "Engine/Links/VideoPlatform.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>

class PlatformSignIn {
 public:
  virtual ~PlatformSignIn() = default;

  // Asks the user to sign in to `platform` for `link`; resumes with whether
  // they did, false after `timeout`.
  virtual QCoro::Task<bool> request(VideoPlatform platform, QUrl link,
                                    std::chrono::seconds timeout);
  // The ids (VideoPlatform::id) of the platforms signed in to.
  virtual QSet<QString> signedIn() const;

  // The instance in use: this build's least one unless setShared() put
  // another (nullptr restores it; not owned).
  static PlatformSignIn& shared();
  static void setShared(PlatformSignIn* signIn);
};
