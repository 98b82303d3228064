#pragma once
// A chrome-less toolbar button that paints one symbol in one of its looks:
//   tool   ink symbol on a cream rounded square while active, dim otherwise
//   flag   accent symbol while active, dim otherwise (snap, magnet)
//   round  ink symbol on a cream circle (play); drawn at 0.3 when disabled
//   zoom   fg60 on a faint rounded square while hovered, fg30 otherwise
//   help   as zoom on a circle, lit also while active (its popover is open)
//   small  fg on a faint rounded square while hovered and enabled, fg45
//          otherwise; drawn at 0.35 when disabled (the clip tools)
// Hover brightens the symbol or its backing, eased in and out over 0.11 s
// (the play button: 0.13 s, growing to 1.05 about its centre); a change of
// active over 0.12 s (tools) or 0.11 s. A disabled button takes no clicks. The timeline toolbar
// uses it for all of its buttons. Main thread only.

#include "Design/Motion.h"

#include <QAbstractButton>
#include <QString>

class TimelineToolButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Look { tool, flag, round, zoom, help, small };

  TimelineToolButton(const QString& symbol, const QString& toolTip, QSize size, Look look,
                     QWidget* parent = nullptr);

  const QString& symbol() const { return symbol_; }
  void setSymbol(const QString& symbol);
  bool isActive() const { return active_; }
  void setActive(bool active);
  bool isHovered() const { return hovered_; }
  // The opacity the whole button is drawn at (1, or its look's dimming).
  qreal opacity() const;
  // The colour its symbol is drawn in now, and its backing's.
  QColor symbolColour() const;
  QColor fill() const;
  // The eased hover (0…1; 0 while disabled) and active (0…1), and the scale
  // the button is drawn at.
  double hoverShown() const;
  double activeShown() const;
  double scale() const;

  QSize sizeHint() const override { return size_; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  MotionTiming hoverTiming() const;

  QString symbol_;
  QSize size_;
  Look look_;
  bool active_ = false;
  bool hovered_ = false;
  AnimatedValue* hover_;
  AnimatedValue* lit_;
};
