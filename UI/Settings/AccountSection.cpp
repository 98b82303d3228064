#include "UI/Settings/AccountSection.h"

#include "Agent/Account/QorAccount.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "UI/Settings/SoftPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The card: 12 pt corners, content inset 14.
class Card : public SoftPanel {
 public:
  explicit Card(QWidget* parent) : SoftPanel(parent, 12) { setFixedWidth(420); }
};

}  // namespace

AccountSection::AccountSection(QorAccount& account, QWidget* parent)
    : QWidget(parent), account_(account) {
  setObjectName(QStringLiteral("accountSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* title = new QLabel(QStringLiteral("account"), this);
  QorEyebrowModifier::apply(*title);
  column->addWidget(title);

  auto* card = new Card(this);
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(14, 14, 14, 14);

  signedOut_ = new QWidget(card);
  auto* outRow = new QHBoxLayout(signedOut_);
  outRow->setContentsMargins(0, 0, 0, 0);
  signIn_ =
      new QorButton(QorButtonKind::primary, QStringLiteral("G   Continue with Google"), signedOut_);
  signIn_->setObjectName(QStringLiteral("accountSignIn"));
  connect(signIn_, &QAbstractButton::clicked, this, [this] { account_.startGoogleSignIn(); });
  outRow->addWidget(signIn_);
  outRow->addStretch(1);
  cardColumn->addWidget(signedOut_);

  signedIn_ = new QWidget(card);
  auto* inColumn = new QVBoxLayout(signedIn_);
  inColumn->setContentsMargins(0, 0, 0, 0);
  inColumn->setSpacing(12);
  email_ = new QLabel(signedIn_);
  email_->setObjectName(QStringLiteral("accountEmail"));
  email_->setFont(QorFont::qorCaption());
  email_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg80)));
  inColumn->addWidget(email_);
  auto* outButtonRow = new QHBoxLayout;
  outButtonRow->addStretch(1);
  auto* signOut = new QPushButton(QStringLiteral("Sign out"), signedIn_);
  signOut->setObjectName(QStringLiteral("accountSignOut"));
  signOut->setFlat(true);
  signOut->setFont(QorFont::qorMicro());
  signOut->setCursor(Qt::PointingHandCursor);
  signOut->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: "
                                        "transparent; padding: 0; }")
                             .arg(QorColors::css(QorColors::fg30)));
  connect(signOut, &QAbstractButton::clicked, this, [this] { account_.signOut(); });
  signOut_ = signOut;
  outButtonRow->addWidget(signOut);
  inColumn->addLayout(outButtonRow);
  cardColumn->addWidget(signedIn_);
  column->addWidget(card);

  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("accountError"));
  error_->setFont(QorFont::qorCaption());
  error_->setWordWrap(true);
  error_->setFixedWidth(420);
  error_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::error)));
  column->addWidget(error_);

  connect(&account_, &QorAccount::sessionChanged, this, &AccountSection::follow);
  connect(&account_, &QorAccount::isBusyChanged, this, &AccountSection::follow);
  connect(&account_, &QorAccount::lastErrorChanged, this, &AccountSection::follow);
  follow();
}

void AccountSection::follow() {
  const auto& session = account_.session();
  signedOut_->setVisible(!session);
  signedIn_->setVisible(session.has_value());
  if (session) email_->setText(session->email);
  const bool busy = account_.isBusy();
  signIn_->setText(busy ? QStringLiteral("G   Opening Google\u2026")
                        : QStringLiteral("G   Continue with Google"));
  signIn_->setEnabled(!busy);
  signIn_->updateGeometry();
  const auto& error = account_.lastError();
  error_->setVisible(error.has_value());
  error_->setText(error.value_or(QString()));
}
