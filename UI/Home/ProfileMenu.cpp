#include "UI/Home/ProfileMenu.h"

#include "Agent/Account/QorAccount.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "UI/Common/EasedValue.h"
#include "UI/Common/HomeGlyphs.h"
#include "UI/Common/HomePopover.h"
#include "UI/Home/MenuRow.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ProfileMenu::ProfileMenu(EditorUIState& ui, QorAccount* account, QWidget* parent)
    : QAbstractButton(parent), ui_(ui), account_(account), hover_(new EasedValue(*this, 0, 120)) {
  setObjectName(QStringLiteral("profileMenu"));
  setFixedSize(28, 28);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] { popover_ ? dismiss() : present(); });
  connect(&this->account(), &QorAccount::sessionChanged, this, &ProfileMenu::follow);
  follow();
}

QorAccount& ProfileMenu::account() const { return account_ ? *account_ : QorAccount::shared(); }

QString ProfileMenu::initial() const {
  const auto& session = account().session();
  if (!session || session->email.isEmpty()) return {};
  return session->email.left(1).toUpper();
}

void ProfileMenu::follow() {
  const auto& session = account().session();
  setToolTip(session ? (session->email.isEmpty() ? QStringLiteral("Account") : session->email)
                     : QStringLiteral("Sign in"));
  setAccessibleName(toolTip());
  update();
  if (popover_) fill();
}

void ProfileMenu::present() {
  if (popover_) return;
  popover_ = new HomePopover(this, 250);
  connect(popover_, &HomePopover::closed, this, [this] {
    if (popover_) popover_->deleteLater();
    popover_ = nullptr;
  });
  fill();
  popover_->present();
}

void ProfileMenu::dismiss() {
  if (popover_) popover_->close();
}

QList<MenuRow*> ProfileMenu::rows() const {
  return popover_ && content_ ? content_->findChildren<MenuRow*>() : QList<MenuRow*>{};
}

QWidget* ProfileMenu::emailHeader() const {
  return popover_ && content_ ? content_->findChild<QWidget*>(QStringLiteral("profileEmail"))
                              : nullptr;
}

void ProfileMenu::fill() {
  if (content_) {
    content_->hide();
    content_->setObjectName(QString());
    content_->deleteLater();
  }
  content_ = new QWidget(popover_);
  popover_->column()->addWidget(content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  QorAccount& acc = account();
  EditorUIState* ui = &ui_;
  auto settings = [this, ui] {
    dismiss();
    ui->setIsShowingSettings(true);
  };
  auto divider = [&] { column->addWidget(HomePopover::divider(content_, 10, 0)); };
  if (const auto& session = acc.session()) {
    auto* email = new QLabel(session->email, content_);
    email->setObjectName(QStringLiteral("profileEmail"));
    email->setFont(QorFont::qorCaption());
    email->setStyleSheet(QStringLiteral("color: rgb(241,236,229);"));
    email->setContentsMargins(12, 10, 12, 8);
    email->setWordWrap(false);
    column->addWidget(email);
    divider();
    auto* settingsRow =
        new MenuRow(QStringLiteral("gearshape"), QStringLiteral("Settings"), QString(), content_);
    connect(settingsRow, &QAbstractButton::clicked, this, settings);
    column->addWidget(settingsRow);
    divider();
    auto* signOut = new MenuRow(QStringLiteral("rectangle.portrait.and.arrow.right"),
                                QStringLiteral("Sign out"), QString(), content_);
    connect(signOut, &QAbstractButton::clicked, this, [this, &acc] {
      dismiss();
      acc.signOut();
    });
    column->addWidget(signOut);
  } else {
    auto* google = new MenuRow(QStringLiteral("person.crop.circle"),
                               QStringLiteral("Continue with Google"), QString(), content_);
    connect(google, &QAbstractButton::clicked, this, [this, &acc] {
      dismiss();
      acc.startGoogleSignIn();
    });
    column->addWidget(google);
    auto* settingsRow =
        new MenuRow(QStringLiteral("gearshape"), QStringLiteral("Settings"), QString(), content_);
    connect(settingsRow, &QAbstractButton::clicked, this, settings);
    column->addWidget(settingsRow);
  }
  popover_->adjustSize();
}

void ProfileMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QorColors::borderFaint, 1));
  p.setBrush(QorColors::white(0.055 + (0.10 - 0.055) * hover_->value()));
  p.drawEllipse(circle);
  const QString letter = initial();
  if (!letter.isEmpty()) {
    p.setFont(QorFont::make(QorFont::Design::standard, 12, QFont::Medium));
    p.setPen(QorColors::fg80);
    p.drawText(rect(), Qt::AlignCenter, letter);
  } else {
    HomeGlyphs::paint(p, QStringLiteral("person"), QRectF(8.5, 8.5, 11, 11), QorColors::fg60, 1.0);
  }
}

void ProfileMenu::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hover_->setTarget(1);
}

void ProfileMenu::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hover_->setTarget(0);
}
