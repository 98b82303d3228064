#pragma once
// The empty chat's frame around the composer: the two-line opening above
// it and four starter prompts below it. A starter posts "qor.composerSeed"
// with its text (the composer takes it as its draft); nothing is sent.
// Main thread only.

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class NotificationHub;
class QLabel;

class ChatOpening : public QWidget {
  Q_OBJECT

 public:
  explicit ChatOpening(QWidget* parent = nullptr);
  // "What are we making?": one line where the column is wide enough, two
  // where it is not.
  QLabel* title() const { return title_; }

 private:
  QLabel* title_;
};

// One starter: an arrow and the prompt, in a rounded outline; the whole
// rectangle is the hit area.
class SuggestionChip : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SuggestionChip(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  bool isHovered() const { return hovered_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  bool hovered_ = false;
};

class ChatStarters : public QWidget {
  Q_OBJECT

 public:
  static const QStringList kPrompts;
  explicit ChatStarters(NotificationHub& hub, QWidget* parent = nullptr);
  QList<SuggestionChip*> chips() const { return chips_; }

 private:
  QList<SuggestionChip*> chips_;
};
