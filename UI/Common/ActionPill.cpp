#include "UI/Common/ActionPill.h"

#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/ChatGlyphs.h"
#include "UI/Common/PillFlow.h"

#include <QPainter>

#include <algorithm>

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

void ActionPill::setSuggestion(AgentSuggestion suggestion, int index) {
  const bool resized = suggestion.label != suggestion_.label || suggestion.icon != suggestion_.icon;
  suggestion_ = std::move(suggestion);
  index_ = index;
  setToolTip(suggestion_.prompt);
  setText(suggestion_.label);
  if (resized) updateGeometry();
  QWidget::update();
}

void ActionPill::leave(const MotionTiming& timing) {
  leaving_ = true;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setEnabled(false);
  if (Motion::instant() || !isVisible()) {
    hide();
    deleteLater();
    return;
  }
  connect(appear_, &AnimatedValue::finished, this, [this] {
    hide();
    deleteLater();
  });
  appear_->to(0, timing);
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
  // A pill on its way out fades where it stands; only the entrance rises.
  if (!leaving_) p.translate(0, 5 * (1 - appear));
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
  if (leaving_) return;
  hovered_ = true;
  hover_->to(1, MotionTiming::easeInOut(0.13));
}

void ActionPill::leaveEvent(QEvent*) {
  hovered_ = false;
  hover_->to(0, MotionTiming::easeInOut(0.13));
}

namespace {

// Removed pills go in the bar's own ease.
const MotionTiming kPillLeave = MotionTiming::easeOut(0.22);

}  // namespace

ActionPillRow::ActionPillRow(const QList<AgentSuggestion>& suggestions, bool /*singleRow*/,
                             std::function<void(const AgentSuggestion&)> action, QWidget* parent)
    : QWidget(parent), flow_(new PillFlow(this, 6, false)), action_(std::move(action)) {
  for (qsizetype i = 0; i < suggestions.size(); ++i) {
    ActionPill* pill = makePill(suggestions[i], int(i));
    flow_->addWidget(pill);
    pills_.append(pill);
  }
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

ActionPill* ActionPillRow::makePill(const AgentSuggestion& suggestion, int index) {
  auto* pill = new ActionPill(suggestion, index, this);
  // The pill's suggestion as it is at the tap: a kept pill may have been
  // given newer fields since it was made.
  connect(pill, &QAbstractButton::clicked, this, [this, pill] {
    if (!pill->isLeaving() && action_) action_(pill->suggestion());
  });
  return pill;
}

QList<ActionPill*> ActionPillRow::leavingPills() const {
  QList<ActionPill*> out;
  for (ActionPill* p : findChildren<ActionPill*>(Qt::FindDirectChildrenOnly))
    if (p->isLeaving()) out.append(p);
  return out;
}

void ActionPillRow::setSuggestions(const QList<AgentSuggestion>& suggestions) {
  QList<ActionPill*> next;
  QList<ActionPill*> old = pills_;
  for (qsizetype i = 0; i < suggestions.size(); ++i) {
    const auto kept = std::find_if(old.begin(), old.end(), [&](const ActionPill* p) {
      return p->suggestion().id == suggestions[i].id;
    });
    if (kept != old.end()) {
      (*kept)->setSuggestion(suggestions[i], int(i));
      next.append(*kept);
      old.erase(kept);
    } else {
      next.append(makePill(suggestions[i], int(i)));
    }
  }
  // Those left over leave from where they stand, drawn under the others.
  for (ActionPill* gone : old) {
    flow_->removeWidget(gone);
    gone->lower();
    gone->leave(kPillLeave);
  }
  // The flow holds the list's pills in the list's order.
  while (flow_->count() > 0) delete flow_->takeAt(0);
  for (ActionPill* pill : next) {
    flow_->addWidget(pill);
    if (!pill->isVisible() && isVisible()) pill->show();
  }
  pills_ = next;
  updateGeometry();
}
