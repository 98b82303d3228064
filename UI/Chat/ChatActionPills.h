#pragma once
// The bar of one-tap pills under the transcript: nothing while a run is
// busy; else the session's quick replies; else the suggestion engine's
// pills. A reply sends its text; a suggestion runs its action, or is
// consumed and sent (opening the editor). Main thread only.

#include "UI/Common/ActionPill.h"
#include "UI/Common/AgentSuggestion.h"

#include <QList>
#include <QWidget>

#include <functional>

class AgentSession;
class AnimatedValue;
class EditorUIState;
class SuggestionEngine;

class ChatActionPills : public QWidget {
  Q_OBJECT

 public:
  ChatActionPills(AgentSession& session, EditorUIState& ui, SuggestionEngine& ideas,
                  QWidget* parent = nullptr);
  // The row shown, or null while the bar is empty. A change of the replies
  // or of the suggestions keeps the row and updates its pills by id (kept
  // pills keep their look, new ones enter, removed ones fade); a change from
  // replies to suggestions, or to nothing, replaces the row.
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
  // its way out is gone (not when the row shown only updates its pills).
  void rowChanged();

 private:
  void rebuild();
  void placeRow();
  void leave(ActionPillRow* row);
  void tapSuggestion(const AgentSuggestion& s);
  AgentSession& session_;
  EditorUIState& ui_;
  SuggestionEngine& ideas_;
  enum class RowKind { none, replies, suggestions };
  ActionPillRow* row_ = nullptr;
  RowKind rowKind_ = RowKind::none;
  QList<ActionPillRow*> leaving_;
  AnimatedValue* arrival_;
};
