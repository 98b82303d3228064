#pragma once
// The bar of one-tap pills under the transcript: nothing while a run is
// busy; else the session's quick replies; else the suggestion engine's
// pills. A reply sends its text; a suggestion runs its action, or is
// consumed and sent (opening the editor). Main thread only.

#include "UI/Chat/AgentSuggestion.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class AgentSession;
class EditorUIState;
class PillFlow;
class SuggestionEngine;

// One capsule pill: optional symbol and a one-line label; the prompt is
// its tooltip. Fades in 5 px below its place after index × 0.06 s.
class ActionPill : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kStaggerMs = 60;
  ActionPill(AgentSuggestion suggestion, int index, QWidget* parent = nullptr);
  const AgentSuggestion& suggestion() const { return suggestion_; }
  int entranceDelayMs() const { return index_ * kStaggerMs; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  AgentSuggestion suggestion_;
  int index_;
  bool hovered_ = false;
  double appear_ = 0;  // 0 → 1 over the entrance
};

// A wrapping row of pills; `action` gets the tapped pill's suggestion.
class ActionPillRow : public QWidget {
  Q_OBJECT

 public:
  ActionPillRow(const QList<AgentSuggestion>& suggestions, bool singleRow,
                std::function<void(const AgentSuggestion&)> action, QWidget* parent = nullptr);
  QList<ActionPill*> pills() const { return pills_; }

 private:
  QList<ActionPill*> pills_;
};

class ChatActionPills : public QWidget {
  Q_OBJECT

 public:
  ChatActionPills(AgentSession& session, EditorUIState& ui, SuggestionEngine& ideas,
                  QWidget* parent = nullptr);
  // The row shown, or null while the bar is empty.
  ActionPillRow* row() const { return row_; }

 signals:
  // The bar went from one row to another, or to none.
  void rowChanged();

 private:
  void rebuild();
  void tapSuggestion(const AgentSuggestion& s);
  AgentSession& session_;
  EditorUIState& ui_;
  SuggestionEngine& ideas_;
  ActionPillRow* row_ = nullptr;
};
