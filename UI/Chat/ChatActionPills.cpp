#include "UI/Chat/ChatActionPills.h"

#include "Agent/Session/AgentSession.h"
#include "Design/Motion.h"
#include "Engine/EditorState/EditorUIState.h"
#include "UI/Chat/SuggestionEngine.h"

#include <QVBoxLayout>

#include <cmath>

namespace {

// A row comes in and goes out in the same ease.
const MotionTiming kRowMotion = MotionTiming::easeOut(0.22);

}  // namespace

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
  // Which row the bar holds now. A row of the same kind stays and updates
  // its pills by id; a row of another kind (or none) takes its place.
  RowKind kind = RowKind::none;
  QList<AgentSuggestion> list;
  if (!session_.isRunning()) {
    if (!session_.quickReplies().isEmpty()) {
      kind = RowKind::replies;
      for (const QString& t : session_.quickReplies())
        list.append({QStringLiteral("reply:") + t, t, QString(), t});
    } else if (!ideas_.suggestions().isEmpty()) {
      kind = RowKind::suggestions;
      list = ideas_.suggestions();
    }
  }
  if (row_ && kind == rowKind_) {
    row_->setSuggestions(list);
    return;
  }
  if (row_) {
    leave(row_);
    row_ = nullptr;
  }
  rowKind_ = kind;
  if (kind == RowKind::replies)
    row_ = new ActionPillRow(
        list, true, [this](const AgentSuggestion& s) { session_.submit(s.prompt); }, this);
  else if (kind == RowKind::suggestions)
    row_ = new ActionPillRow(
        list, true, [this](const AgentSuggestion& s) { tapSuggestion(s); }, this);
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
