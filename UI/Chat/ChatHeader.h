#pragma once
// The chat column's header row: the logo (projects home) directly followed
// by the projects menu's slot (filled by the application), the new-
// conversation button (only while the transcript holds entries) and the
// hide button.
// Main thread only.

#include <QWidget>

class AgentSession;
class ChatIconButton;
class ColumnSlot;
class EditorUIState;
class QAbstractButton;

class ChatHeader : public QWidget {
  Q_OBJECT

 public:
  ChatHeader(AgentSession& session, EditorUIState& ui, QWidget* parent = nullptr);
  QAbstractButton* logo() const { return logo_; }
  ChatIconButton* newConversation() const { return newConversation_; }
  ChatIconButton* hide() const { return hide_; }
  ColumnSlot* projectsMenuSlot() const { return projectsMenu_; }

 private:
  AgentSession& session_;
  QAbstractButton* logo_ = nullptr;
  ColumnSlot* projectsMenu_ = nullptr;
  ChatIconButton* newConversation_ = nullptr;
  ChatIconButton* hide_ = nullptr;
};
