#pragma once
// The prompts waiting for the running turn, one card each, head on top:
// "queued · runs next" on the first, "send now" (to the head, stopping the
// run) and a cross that discards. Takes no room while the queue is empty.
// Main thread only; changes the queue only through the session.

#include <QUuid>
#include <QWidget>

class AgentSession;
class QLabel;
class QPushButton;
class QVBoxLayout;

class QueuedPromptCard : public QWidget {
  Q_OBJECT

 public:
  QueuedPromptCard(AgentSession& session, QUuid id, const QString& prompt, bool isNext,
                   QWidget* parent = nullptr);
  QUuid id() const { return id_; }
  QLabel* label() const { return label_; }
  QLabel* promptText() const { return text_; }
  QPushButton* sendNow() const { return sendNow_; }
  QWidget* discard() const { return discard_; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void restyle();
  QUuid id_;
  QLabel* label_ = nullptr;
  QLabel* text_ = nullptr;
  QPushButton* sendNow_ = nullptr;
  QWidget* discard_ = nullptr;
  bool hovering_ = false;
};

class ChatQueuedPrompts : public QWidget {
  Q_OBJECT

 public:
  explicit ChatQueuedPrompts(AgentSession& session, QWidget* parent = nullptr);
  QList<QueuedPromptCard*> cards() const;

 private:
  void rebuild();
  AgentSession& session_;
  QVBoxLayout* stack_ = nullptr;
};
