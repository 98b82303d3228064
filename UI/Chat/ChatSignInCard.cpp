#include "UI/Chat/ChatSignInCard.h"

#include "Agent/Account/QorAccount.h"
#include "Agent/Account/QorBackend.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "UI/Chat/ChatButtons.h"
#include "UI/Chat/SelectableText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

const QString ChatSignInCard::kSignInText =
    QStringLiteral("Sign in to send this to the agent. Your message stays in the box below.");

QString ChatSignInCard::noBackendText(const QString& settingsFile) {
  return QorBackend::noAddressText(settingsFile) +
         QStringLiteral(" Your message stays in the box below.");
}

namespace {

QLabel* textLine(const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  SelectableText::apply(*label);
  return label;
}

}  // namespace

ChatSignInCard::ChatSignInCard(QorAccount& account, QWidget* parent)
    : QWidget(parent), account_(account) {
  setObjectName(QStringLiteral("qorSignInCard"));
  // Room around the card inside the column; the card is drawn inside it.
  setContentsMargins(14, 6, 14, 8);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 10, 14);
  column->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  message_ = textLine(QorFont::qorCaption(), QorColors::fg80, this);
  message_->setObjectName(QStringLiteral("signInMessage"));
  top->addWidget(message_, 1);
  close_ = new ChatIconButton(QStringLiteral("xmark"), 9, QorColors::fg30, this);
  close_->setToolTip(QStringLiteral("Close"));
  top->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(top);

  signIn_ = new QorButton(QorButtonKind::primary, QStringLiteral("Continue with Google"), this);
  column->addWidget(signIn_, 0, Qt::AlignLeft);
  error_ = textLine(QorFont::qorCaption(), QorColors::error, this);
  error_->setObjectName(QStringLiteral("signInError"));
  column->addWidget(error_);

  connect(signIn_, &QAbstractButton::clicked, this, [this] {
    if (!account_.isBusy()) account_.startGoogleSignIn();
  });
  connect(close_, &QAbstractButton::clicked, this, [this] {
    hide();
    emit dismissed();
  });
  connect(&account_, &QorAccount::isBusyChanged, this, &ChatSignInCard::refresh);
  connect(&account_, &QorAccount::lastErrorChanged, this, &ChatSignInCard::refresh);
  connect(&account_, &QorAccount::sessionChanged, this, [this] {
    if (account_.session()) hide();
  });
  // An address set while the card is up: it offers the sign-in at once.
  NotificationHub::shared().addObserver(QorBackend::kAddressChangedNotice, this,
                                        [this](const QVariant&) {
                                          if (isHidden()) return;
                                          offersSignIn_ = QorBackend::hasAddress();
                                          refresh();
                                        });
  hide();
}

void ChatSignInCard::present() {
  offersSignIn_ = QorBackend::hasAddress();
  refresh();
  show();
}

void ChatSignInCard::refresh() {
  message_->setText(offersSignIn_ ? kSignInText
                                  : noBackendText(UserDefaults::standard().filePath()));
  signIn_->setVisible(offersSignIn_);
  const bool busy = account_.isBusy();
  signIn_->setText(busy ? QStringLiteral("Opening Google…")
                        : QStringLiteral("Continue with Google"));
  signIn_->setEnabled(!busy);
  const std::optional<QString>& error = account_.lastError();
  error_->setText(error.value_or(QString()));
  error_->setVisible(offersSignIn_ && error.has_value());
  updateGeometry();
}

void ChatSignInCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QorColors::borderFaint, 1));
  p.setBrush(QorColors::white(0.045));
  p.drawRoundedRect(QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
