#include "UI/Chat/PlatformSignInCard.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Links/PlatformSignIn.h"

#include <QLabel>

const QString PlatformSignInCard::kEyebrow = QStringLiteral("sign in");

PlatformSignInCard::PlatformSignInCard(PlatformSignIn& signIn, QWidget* parent)
    : RisingCard(kEyebrow, parent), signIn_(signIn) {
  setObjectName(QStringLiteral("qorPlatformSignInCard"));
  headline_ = textLine(QString(), QorFont::qorBody(), QorColors::fg);
  stack()->addWidget(headline_);
  link_ = textLine(QString(), QorFont::qorCaption(), QorColors::fg80);
  link_->setObjectName(QStringLiteral("platformSignInLink"));
  stack()->addWidget(link_);
  about_ = textLine(QString(), QorFont::qorCaption(), QorColors::fg60);
  stack()->addWidget(about_);
  waiting_ = textLine(QString(), QorFont::qorCaption(), QorColors::fg80);
  waiting_->setObjectName(QStringLiteral("platformSignInWaiting"));
  stack()->addWidget(waiting_);
  notNow_ = new QorButton(QorButtonKind::ghost, QStringLiteral("Not now"), body());
  open_ = new QorButton(QorButtonKind::primary, QStringLiteral("Sign in"), body());
  addButtons(notNow_, open_);

  connect(notNow_, &QAbstractButton::clicked, this, [this] { signIn_.decline(); });
  connect(open_, &QAbstractButton::clicked, this, [this] { signIn_.openWindow(); });

  connect(&signIn_, &PlatformSignIn::askingChanged, this, &PlatformSignInCard::follow);
  connect(&signIn_, &PlatformSignIn::windowChanged, this, &PlatformSignInCard::followWindow);
  follow();
}

void PlatformSignInCard::follow() {
  const std::optional<PlatformSignIn::Asking>& asking = signIn_.asking();
  if (asking) {
    const QString name = asking->platform.displayName;
    headline_->setText(name + QStringLiteral(" shows this video only to a signed-in account"));
    link_->setText(asking->link.toDisplayString());
    about_->setText(QStringLiteral("qor opens ") + name +
                    QStringLiteral("'s sign-in page in a browser window of its own and keeps "
                                   "only the session, for this computer. Then every ") +
                    name + QStringLiteral(" link works."));
    open_->setText(QStringLiteral("Sign in to ") + name);
  }
  notNow_->setEnabled(asking.has_value());
  followWindow();
  present(asking.has_value());
}

void PlatformSignInCard::followWindow() {
  const bool open = signIn_.isWindowOpen();
  waiting_->setText(open ? QStringLiteral("Finish signing in in the browser window; it closes by "
                                          "itself once you are in.")
                         : QString());
  waiting_->setVisible(open);
  open_->setEnabled(signIn_.asking().has_value() && !open);
  relayout();
}
