#include "UI/Settings/ConnectAgentButton.h"

#include "Design/QorEyebrowModifier.h"
#include "UI/Common/HomePopover.h"
#include "UI/Settings/ConnectionsCard.h"

#include <QLabel>
#include <QVBoxLayout>

ConnectAgentButton::ConnectAgentButton(QWidget* parent)
    : QorButton(QorButtonKind::ghost, QStringLiteral("Connect an agent"), parent) {
  setObjectName(QStringLiteral("connectAgentButton"));
  setToolTip(QStringLiteral("Let Claude Code, Cursor or Codex drive qor"));
  connect(this, &QAbstractButton::clicked, this, &ConnectAgentButton::toggle);
}

QWidget* ConnectAgentButton::popover() const { return popover_; }

void ConnectAgentButton::toggle() {
  if (popover_) {
    popover_->close();
    return;
  }
  popover_ = new HomePopover(this, 440);
  popover_->setObjectName(QStringLiteral("connectAgentPopover"));
  connect(popover_, &HomePopover::closed, this, [this] {
    if (popover_) popover_->deleteLater();
    popover_ = nullptr;
  });
  QVBoxLayout* column = popover_->column();
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  auto* eyebrow = new QLabel(QStringLiteral("connect an agent"), popover_);
  QorEyebrowModifier::apply(*eyebrow);
  column->addWidget(eyebrow);
  card_ = new ConnectionsCard(popover_);  // made anew each time it opens
  column->addWidget(card_);
  popover_->present();
}
