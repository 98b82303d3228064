#include "UI/Common/ActionPill.h"

#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/ChatGlyphs.h"
#include "UI/Common/PillFlow.h"

#include <QPainter>

ActionPill::ActionPill(AgentSuggestion suggestion, int index, QWidget* parent)
    : QAbstractButton(parent),
      suggestion_(std::move(suggestion)),
      index_(index),
      appear_(new AnimatedValue(0, this)),
      hover_(new AnimatedValue(0, this)),
      press_(new AnimatedValue(1, this)) {
  setToolTip(suggestion_.prompt);
  setText(suggestion_.label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  for (AnimatedValue* v : {appear_, hover_, press_})
    connect(v, &AnimatedValue::changed, this, [this] { update(); });
}

// The press look follows the button's down state, which a drag off the
// pill and back also changes.
void ActionPill::followDown() { press_->to(isDown() ? 0.96 : 1, MotionTiming::easeOut(0.1)); }

void ActionPill::mousePressEvent(QMouseEvent* event) {
  QAbstractButton::mousePressEvent(event);
  followDown();
}

void ActionPill::mouseMoveEvent(QMouseEvent* event) {
  QAbstractButton::mouseMoveEvent(event);
  followDown();
}

void ActionPill::mouseReleaseEvent(QMouseEvent* event) {
  QAbstractButton::mouseReleaseEvent(event);
  followDown();
}

double ActionPill::hoverLook() const { return hover_->value(); }
double ActionPill::pressScale() const { return press_->value(); }
double ActionPill::appearance() const { return appear_->value(); }

void ActionPill::showEvent(QShowEvent* event) {
  // The entrance runs once, when the pill first comes on screen.
  if (appear_->value() == 0 && !appear_->isRunning())
    appear_->to(1, MotionTiming::easeOut(0.3).after(entranceDelayMs() / 1000.0));
  QAbstractButton::showEvent(event);
}

QSize ActionPill::sizeHint() const {
  const QFontMetrics fm(QorFont::qorCaption());
  const int icon = suggestion_.icon.isEmpty() ? 0 : 9 + 6;
  return {20 + icon + fm.horizontalAdvance(suggestion_.label), fm.height() + 12};
}

void ActionPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double appear = appear_->value();
  const double look = hover_->value();
  const double scale = press_->value();
  p.setOpacity(appear);
  p.translate(0, 5 * (1 - appear));
  if (scale != 1) {
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(-width() / 2.0, -height() / 2.0);
  }
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor hoverBorder = QorColors::accent;
  hoverBorder.setAlphaF(0.35);
  p.setPen(QPen(Motion::mix(QorColors::borderFaint, hoverBorder, look), 1));
  p.setBrush(Motion::mix(QorColors::white(0.035), QorColors::raised, look));
  p.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
  double x = 10;
  if (!suggestion_.icon.isEmpty()) {
    QColor c = QorColors::accent;
    c.setAlphaF(float(Motion::mix(0.55, 1.0, look)));
    ChatGlyphs::paint(p, suggestion_.icon, QRectF(x, height() / 2.0 - 4.5, 9, 9), c);
    x += 15;
  }
  p.setFont(QorFont::qorCaption());
  p.setPen(Motion::mix(QorColors::fg60, QorColors::fg, look));
  p.drawText(QRectF(x, 0, width() - x - 10, height()), Qt::AlignLeft | Qt::AlignVCenter,
             suggestion_.label);
}

void ActionPill::enterEvent(QEnterEvent*) {
  hovered_ = true;
  hover_->to(1, MotionTiming::easeInOut(0.13));
}

void ActionPill::leaveEvent(QEvent*) {
  hovered_ = false;
  hover_->to(0, MotionTiming::easeInOut(0.13));
}

ActionPillRow::ActionPillRow(const QList<AgentSuggestion>& suggestions, bool /*singleRow*/,
                             std::function<void(const AgentSuggestion&)> action, QWidget* parent)
    : QWidget(parent) {
  auto* flow = new PillFlow(this, 6, false);
  for (qsizetype i = 0; i < suggestions.size(); ++i) {
    auto* pill = new ActionPill(suggestions[i], int(i), this);
    flow->addWidget(pill);
    pills_.append(pill);
    connect(pill, &QAbstractButton::clicked, this, [action, s = suggestions[i]] { action(s); });
  }
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}
