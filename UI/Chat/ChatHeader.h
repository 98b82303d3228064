#pragma once
// The chat column's header row: the logo (projects home) directly followed
// by the projects menu's slot (filled by the application), the new-
// conversation button (only while the transcript holds entries) and the
// hide button.
// Main thread only.

#include <QAbstractButton>
#include <QWidget>

class AgentSession;
class AnimatedValue;
class ChatIconButton;
class ColumnSlot;
class EditorUIState;

// The word mark, 20 px high, cream; 0.7 opacity under the pointer, eased
// out over 0.12 s.
class ChatLogoButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ChatLogoButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {40, 20}; }
  // The opacity the mark is drawn with now.
  double markOpacity() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  AnimatedValue* hover_;
};

class ChatHeader : public QWidget {
  Q_OBJECT

 public:
  ChatHeader(AgentSession& session, EditorUIState& ui, QWidget* parent = nullptr);
  ChatLogoButton* logo() const { return logo_; }
  ChatIconButton* newConversation() const { return newConversation_; }
  ChatIconButton* hide() const { return hide_; }
  ColumnSlot* projectsMenuSlot() const { return projectsMenu_; }

 private:
  AgentSession& session_;
  ChatLogoButton* logo_ = nullptr;
  ColumnSlot* projectsMenu_ = nullptr;
  ChatIconButton* newConversation_ = nullptr;
  ChatIconButton* hide_ = nullptr;
};
