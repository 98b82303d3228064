#include "UI/Inspector/MotionRefineCard.h"

#include "Agent/Session/AgentSession.h"
#include "Design/QorButton.h"
#include "Engine/Motion/MotionFocusDescription.h"
#include "Engine/Speech/Transcript.h"
#include "UI/Inspector/MotionInspector.h"
#include "UI/Inspector/RefineContext.h"

#include <QHBoxLayout>

const QString MotionRefineCard::kQueuedTip = QStringLiteral("Queues for after the current run");

MotionRefineCard::MotionRefineCard(MotionInspector& inspector, QWidget* parent)
    : InspectorCard(parent), inspector_(inspector) {
  addRow(new CardTitle(QStringLiteral("refine")));
  field_ = new RefineField;
  addRow(field_);
  auto* line = new QWidget;
  auto* h = new QHBoxLayout(line);
  h->setContentsMargins(0, 0, 0, 0);
  h->addStretch(1);
  button_ = new QorButton(QorButtonKind::primary, QStringLiteral("Refine"), line);
  h->addWidget(button_);
  addRow(line);

  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    if (field_->toPlainText() != inspector_.refinement())
      inspector_.setRefinement(field_->toPlainText());
  });
  connect(&inspector_, &MotionInspector::refinementChanged, this, [this](const QString& text) {
    if (field_->toPlainText() != text) field_->setPlainText(text);
    refreshState();
  });
  connect(field_, &RefineField::submitted, &inspector_, &MotionInspector::sendRefinement);
  connect(button_, &QAbstractButton::clicked, &inspector_, &MotionInspector::sendRefinement);
  if (AgentSession* session = inspector_.env().session)
    connect(session, &AgentSession::isRunningChanged, this, &MotionRefineCard::refreshState);
  refreshState();
}

void MotionRefineCard::refreshState() {
  button_->setEnabled(!TranscriptText::trimBlanks(inspector_.refinement()).isEmpty());
  const AgentSession* session = inspector_.env().session;
  button_->setToolTip(session && session->isRunning() ? kQueuedTip : QString());
}

// The inspector's operations of this card.

void MotionInspector::setRefinement(const QString& text) {
  if (text == refinement_) return;
  refinement_ = text;
  emit refinementChanged(text);
}

QString MotionInspector::refineContext() const {
  if (const auto focus = ownFocus()) {
    MotionClip quoted = current();
    quoted.name = RefineContext::clipName(quoted.name);
    return QStringLiteral("The user is refining ") +
           MotionFocusDescription::describe(*focus, quoted) +
           QStringLiteral(
               ". Use update_motion_clip with a patch; do not rewrite the rest of the "
               "spec.");
  }
  return QStringLiteral("The user is refining the motion clip \u201C") +
         RefineContext::clipName(motion_.name) + QStringLiteral("\u201D (id ") +
         RefineContext::clipID(motion_.id) +
         QStringLiteral("). Rewrite its spec with update_motion_clip.");
}

QString MotionInspector::refineLabel() const {
  if (const auto focus = ownFocus())
    return motion_.name + QStringLiteral(" \u203A ") + focusTitle(*focus);
  return motion_.name;
}

void MotionInspector::sendRefinement() {
  const QString prompt = refinement_.trimmed();
  if (prompt.isEmpty()) return;
  const QString context = refineContext();
  const QString label = refineLabel();
  setRefinement(QString());
  if (env_.session) env_.session->submit(prompt, context, label);
}
