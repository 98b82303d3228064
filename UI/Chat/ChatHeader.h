#pragma once
// The chat column's header row: the logo (projects home), the new-
// conversation button (only while the transcript holds entries) and the
// hide button. The projects menu is not built yet and takes no place.
// Main thread only.

#include <QWidget>

class AgentSession;
class ChatIconButton;
class EditorUIState;
class QAbstractButton;

class ChatHeader : public QWidget {
  Q_OBJECT

 public:
  ChatHeader(AgentSession& session, EditorUIState& ui, QWidget* parent = nullptr);
  QAbstractButton* logo() const { return logo_; }
  ChatIconButton* newConversation() const { return newConversation_; }
  ChatIconButton* hide() const { return hide_; }

 private:
  AgentSession& session_;
  QAbstractButton* logo_ = nullptr;
  ChatIconButton* newConversation_ = nullptr;
  ChatIconButton* hide_ = nullptr;
};
