#include "UI/Chat/ChatActionPills.h"

#include "Agent/Session/AgentSession.h"
#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "UI/Chat/ChatGlyphs.h"
#include "UI/Chat/PillFlow.h"
#include "UI/Chat/SuggestionEngine.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A row comes in and goes out in the same ease.
const MotionTiming kRowMotion = MotionTiming::easeOut(0.22);

}  // namespace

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

ChatActionPills::ChatActionPills(AgentSession& session, EditorUIState& ui, SuggestionEngine& ideas,
                                 QWidget* parent)
    : QWidget(parent),
      session_(session),
      ui_(ui),
      ideas_(ideas),
      arrival_(new AnimatedValue(1, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 4, 14, 7);
  connect(arrival_, &AnimatedValue::changed, this, &ChatActionPills::placeRow);
  connect(&session_, &AgentSession::isRunningChanged, this, &ChatActionPills::rebuild);
  connect(&session_, &AgentSession::quickRepliesChanged, this, &ChatActionPills::rebuild);
  connect(&ideas_, &SuggestionEngine::suggestionsChanged, this, &ChatActionPills::rebuild);
  rebuild();
}

void ChatActionPills::rebuild() {
  if (row_) {
    leave(row_);
    row_ = nullptr;
  }
  if (!session_.isRunning()) {
    if (!session_.quickReplies().isEmpty()) {
      QList<AgentSuggestion> replies;
      for (const QString& t : session_.quickReplies())
        replies.append({QStringLiteral("reply:") + t, t, QString(), t});
      row_ = new ActionPillRow(
          replies, true, [this](const AgentSuggestion& s) { session_.submit(s.prompt); }, this);
    } else if (!ideas_.suggestions().isEmpty()) {
      row_ = new ActionPillRow(
          ideas_.suggestions(), true, [this](const AgentSuggestion& s) { tapSuggestion(s); }, this);
    }
  }
  if (row_) {
    layout()->addWidget(row_);
    arrival_->set(0);
    Motion::fadeWith(*row_, *arrival_);
    arrival_->to(1, kRowMotion);
  }
  emit rowChanged();
}

void ChatActionPills::leave(ActionPillRow* row) {
  // Out of the layout at once; on screen it fades and slides down to the
  // bar's bottom edge, taking no taps, while the bar keeps the height it
  // had until the last leaving row is gone.
  layout()->removeWidget(row);
  row->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (Motion::instant() || !row->isVisible()) {
    row->hide();
    row->deleteLater();
    return;
  }
  leaving_.append(row);
  setMinimumHeight(std::max(minimumHeight(), height()));
  auto* fade = new AnimatedValue(1, row);
  fade->setObjectName(QStringLiteral("qorLeave"));
  // (The leave's fade takes the place of the arrival's.)
  Motion::fadeWith(*row, *fade);
  const QPoint from = row->pos();
  connect(fade, &AnimatedValue::changed, row, [this, row, from](double v) {
    row->move(from.x(), from.y() + int(std::lround((1 - v) * (height() - from.y()))));
  });
  connect(fade, &AnimatedValue::finished, this, [this, row] {
    leaving_.removeAll(row);
    row->hide();
    row->deleteLater();
    if (leaving_.isEmpty()) {
      setMinimumHeight(0);
      emit rowChanged();
    }
  });
  fade->to(0, kRowMotion);
}

double ChatActionPills::leavingOpacity() const {
  if (leaving_.isEmpty()) return 0;
  const auto* fade = leaving_.first()->findChild<AnimatedValue*>(QStringLiteral("qorLeave"),
                                                                 Qt::FindDirectChildrenOnly);
  return fade ? fade->value() : 0;
}

double ChatActionPills::rowArrival() const { return row_ ? arrival_->value() : 0; }

void ChatActionPills::placeRow() {
  if (!row_) return;
  const double p = arrival_->value();
  // Up from the bar's bottom edge to the place the layout gives the row.
  const QRect place = layout()->contentsRect();
  row_->move(place.x(), place.y() + int(std::lround((1 - p) * (height() - place.y()))));
}

void ChatActionPills::tapSuggestion(const AgentSuggestion& s) {
  if (s.action) {
    s.action();
    return;
  }
  const AgentSuggestion taken = s;  // consume() may rebuild the row that holds `s`
  ideas_.consume(taken);
  ui_.setIsShowingProjects(false);
  ui_.setHasEnteredEditor(true);
  session_.submit(taken.prompt);
}
