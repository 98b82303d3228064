#pragma once
// The one-tap pills of the chat's bar and of the take cards' steer rows: a
// capsule per suggestion, and a wrapping row of them. Main thread only.

#include "UI/Common/AgentSuggestion.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class AnimatedValue;
class PillFlow;
struct MotionTiming;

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
  // A kept pill takes its suggestion's new fields and place; its hover and
  // entrance state stay as they are.
  void setSuggestion(AgentSuggestion suggestion, int index);
  // A removed pill: out of reach of the pointer, it fades where it stands
  // in `timing` and then goes.
  void leave(const MotionTiming& timing);
  bool isLeaving() const { return leaving_; }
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
  bool leaving_ = false;
  AnimatedValue* appear_;
  AnimatedValue* hover_;
  AnimatedValue* press_;
};

// A wrapping row of pills; `action` gets the tapped pill's suggestion.
// Pills are identified by their suggestion's id: when the list changes, a
// pill whose id stays keeps its state and place in the order, a new id
// gets a new pill (whose entrance waits for its index), and a pill whose id
// is gone leaves, fading in place.
class ActionPillRow : public QWidget {
  Q_OBJECT

 public:
  ActionPillRow(const QList<AgentSuggestion>& suggestions, bool singleRow,
                std::function<void(const AgentSuggestion&)> action, QWidget* parent = nullptr);
  // The pills of the list, in its order (not those on their way out).
  QList<ActionPill*> pills() const { return pills_; }
  // Removed pills still fading out.
  QList<ActionPill*> leavingPills() const;
  void setSuggestions(const QList<AgentSuggestion>& suggestions);

 private:
  ActionPill* makePill(const AgentSuggestion& suggestion, int index);
  PillFlow* flow_;
  std::function<void(const AgentSuggestion&)> action_;
  QList<ActionPill*> pills_;
};
