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
class AnimatedValue;
class EditorUIState;
class PillFlow;
class SuggestionEngine;

// One capsule pill: optional symbol and a one-line label; the prompt is
// its tooltip. Fades in from 5 px below its place after index × 0.06 s
// (ease-out 0.3 s); its hover colours ease in and out over 0.13 s, and a
// press scales it to 0.96 in an ease-out of 0.1 s.
class ActionPill : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kStaggerMs = 60;
  ActionPill(AgentSuggestion suggestion, int index, QWidget* parent = nullptr);
  const AgentSuggestion& suggestion() const { return suggestion_; }
  int entranceDelayMs() const { return index_ * kStaggerMs; }
  QSize sizeHint() const override;
  bool isHovered() const { return hovered_; }
  // What is drawn now: the hover look (0 plain, 1 hovered), the scale of
  // the press and the entrance (0 before it, 1 in place).
  double hoverLook() const;
  double pressScale() const;
  double appearance() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void showEvent(QShowEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void followDown();
  AgentSuggestion suggestion_;
  int index_;
  bool hovered_ = false;
  AnimatedValue* appear_;
  AnimatedValue* hover_;
  AnimatedValue* press_;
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
  // How far the row shown has come in (0 to 1): it fades in and slides up
  // from the bar's bottom edge in an ease-out of 0.22 s.
  double rowArrival() const;
  // The rows on their way out: a row that gives way fades and slides down
  // to the bar's bottom edge in the same ease, oldest first, and its
  // opacity now (0 when none leaves).
  const QList<ActionPillRow*>& leavingRows() const { return leaving_; }
  double leavingOpacity() const;
  // Whether the bar has anything to draw: its row, or a row on its way out.
  bool hasRows() const { return row_ != nullptr || !leaving_.isEmpty(); }

 signals:
  // The bar went from one row to another, or to none, or the last row on
  // its way out is gone.
  void rowChanged();

 private:
  void rebuild();
  void placeRow();
  void leave(ActionPillRow* row);
  void tapSuggestion(const AgentSuggestion& s);
  AgentSession& session_;
  EditorUIState& ui_;
  SuggestionEngine& ideas_;
  ActionPillRow* row_ = nullptr;
  QList<ActionPillRow*> leaving_;
  AnimatedValue* arrival_;
};
