#include "UI/Chat/ChatActionPills.h"

#include "Agent/Session/AgentSession.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "UI/Chat/ChatGlyphs.h"
#include "UI/Chat/PillFlow.h"
#include "UI/Chat/SuggestionEngine.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

ActionPill::ActionPill(AgentSuggestion suggestion, int index, QWidget* parent)
    : QAbstractButton(parent), suggestion_(std::move(suggestion)), index_(index) {
  setToolTip(suggestion_.prompt);
  setText(suggestion_.label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  auto* entrance = new QVariantAnimation(this);
  entrance->setStartValue(0.0);
  entrance->setEndValue(1.0);
  entrance->setDuration(300);
  entrance->setEasingCurve(QEasingCurve::OutCubic);
  connect(entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    appear_ = v.toDouble();
    update();
  });
  QTimer::singleShot(entranceDelayMs(), entrance, [entrance] { entrance->start(); });
}

QSize ActionPill::sizeHint() const {
  const QFontMetrics fm(QorFont::qorCaption());
  const int icon = suggestion_.icon.isEmpty() ? 0 : 9 + 6;
  return {20 + icon + fm.horizontalAdvance(suggestion_.label), fm.height() + 12};
}

void ActionPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(appear_);
  p.translate(0, 5 * (1 - appear_));
  if (isDown()) {
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(0.96, 0.96);
    p.translate(-width() / 2.0, -height() / 2.0);
  }
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor border = hovered_ ? QorColors::accent : QorColors::borderFaint;
  if (hovered_) border.setAlphaF(0.35);
  p.setPen(QPen(border, 1));
  p.setBrush(hovered_ ? QorColors::raised : QorColors::white(0.035));
  p.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
  double x = 10;
  if (!suggestion_.icon.isEmpty()) {
    QColor c = QorColors::accent;
    c.setAlphaF(hovered_ ? 1 : 0.55);
    ChatGlyphs::paint(p, suggestion_.icon, QRectF(x, height() / 2.0 - 4.5, 9, 9), c);
    x += 15;
  }
  p.setFont(QorFont::qorCaption());
  p.setPen(hovered_ ? QorColors::fg : QorColors::fg60);
  p.drawText(QRectF(x, 0, width() - x - 10, height()), Qt::AlignLeft | Qt::AlignVCenter,
             suggestion_.label);
}

void ActionPill::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ActionPill::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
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
    : QWidget(parent), session_(session), ui_(ui), ideas_(ideas) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 4, 14, 7);
  connect(&session_, &AgentSession::isRunningChanged, this, &ChatActionPills::rebuild);
  connect(&session_, &AgentSession::quickRepliesChanged, this, &ChatActionPills::rebuild);
  connect(&ideas_, &SuggestionEngine::suggestionsChanged, this, &ChatActionPills::rebuild);
  rebuild();
}

void ChatActionPills::rebuild() {
  if (row_) {
    row_->hide();
    row_->deleteLater();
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
  if (row_) layout()->addWidget(row_);
  emit rowChanged();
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
