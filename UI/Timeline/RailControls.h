#pragma once
// The three small controls of the lane headers, chrome-less buttons with a
// hover flag and a tooltip:
//   RailDot    a 6-point dot, filled accent while active (hit area 14 × 14)
//   RailIcon   a symbol at 9 points in a 13 × 13 frame (fg80 active)
//   RailGlyph  a short text in the micro font in a 13 × 13 frame (accent active)
// Inactive controls are fg45 while hovered, fg20 otherwise. Main thread only.

#include <QAbstractButton>

class RailControl : public QAbstractButton {
  Q_OBJECT

 public:
  bool isActive() const { return active_; }
  void setActive(bool active);
  bool isHovered() const { return hovered_; }
  QSize sizeHint() const override { return size(); }

 protected:
  RailControl(QSize size, const QString& help, QWidget* parent);
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  bool active_ = false;
  bool hovered_ = false;
};

class RailDot : public RailControl {
  Q_OBJECT

 public:
  static constexpr int kHitSize = 14;
  explicit RailDot(const QString& help, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class RailIcon : public RailControl {
  Q_OBJECT

 public:
  RailIcon(const QString& icon, const QString& help, QWidget* parent = nullptr);
  const QString& icon() const { return icon_; }
  void setIcon(const QString& icon);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
};

class RailGlyph : public RailControl {
  Q_OBJECT

 public:
  RailGlyph(const QString& text, const QString& help, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
