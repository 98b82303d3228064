#include "UI/Chat/ChatHeader.h"

#include "Agent/Session/AgentSession.h"
#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "UI/Chat/ChatButtons.h"
#include "UI/Common/ColumnSlot.h"

#include <QHBoxLayout>
#include <QPainter>

ChatLogoButton::ChatLogoButton(QWidget* parent)
    : QAbstractButton(parent), hover_(new AnimatedValue(0, this)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setToolTip(QStringLiteral("Projects home"));
  connect(hover_, &AnimatedValue::changed, this, [this] { update(); });
}

double ChatLogoButton::markOpacity() const { return Motion::mix(1.0, 0.7, hover_->value()); }

void ChatLogoButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(markOpacity());
  QFont f = QorFont::make(QorFont::Design::standard, 18, QFont::Bold);
  p.setFont(f);
  p.setPen(QorColors::cream);
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("qor"));
}

void ChatLogoButton::enterEvent(QEnterEvent*) { hover_->to(1, MotionTiming::easeOut(0.12)); }

void ChatLogoButton::leaveEvent(QEvent*) { hover_->to(0, MotionTiming::easeOut(0.12)); }

ChatHeader::ChatHeader(AgentSession& session, EditorUIState& ui, QWidget* parent)
    : QWidget(parent), session_(session) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 38, 8, 6);
  row->setSpacing(9);
  logo_ = new ChatLogoButton(this);
  row->addWidget(logo_);
  projectsMenu_ = new ColumnSlot(QStringLiteral("projectsMenuSlot"), this);
  row->addWidget(projectsMenu_);
  row->addStretch();
  newConversation_ = new ChatIconButton(QStringLiteral("plus.bubble"), 11, QorColors::fg45, this);
  newConversation_->setColours(QorColors::fg45, QorColors::fg);
  newConversation_->setToolTip(QStringLiteral("New conversation"));
  row->addWidget(newConversation_);
  hide_ = new ChatIconButton(QStringLiteral("sidebar.left"), 12, QorColors::fg45, this);
  hide_->setColours(QorColors::fg45, QorColors::fg);
  hide_->setToolTip(QStringLiteral("Hide agent  Ctrl+\\"));
  row->addWidget(hide_);

  connect(logo_, &QAbstractButton::clicked, this, [&ui] { ui.setIsShowingProjects(true); });
  connect(newConversation_, &QAbstractButton::clicked, this, [this] { session_.clear(); });
  connect(hide_, &QAbstractButton::clicked, this, [&ui] { ui.setIsChatCollapsed(true); });
  const auto follow = [this] { newConversation_->setVisible(!session_.entries().isEmpty()); };
  connect(&session_, &AgentSession::entriesChanged, this, follow);
  follow();
}
