#pragma once
// The card's round 34 x 34 play/pause button: an accent circle (brighter
// while hovered, fg20 when disabled) with the play or pause symbol in ink,
// an accent glow (none when disabled) and a slight growth under the
// pointer. It keeps room around the circle for the glow and the growth.
// Main thread only.

#include <QAbstractButton>

class TakeFade;

class TakePlayButton : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kRoom = 6;  // around the 34 pt circle

  explicit TakePlayButton(QWidget* parent = nullptr);
  bool isPlaying() const { return playing_; }
  void setPlaying(bool playing);
  bool isHovered() const { return hovered_; }

  struct Look {
    QColor fill;
    double glowOpacity = 0;
    double glowRadius = 0;
    double scale = 1;
    bool operator==(const Look&) const = default;
  };
  static Look look(bool enabled, bool hovered);

  QSize sizeHint() const override { return {34 + 2 * kRoom, 34 + 2 * kRoom}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void changeEvent(QEvent*) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void follow();
  bool playing_ = false;
  bool hovered_ = false;
  Look from_;
  Look to_;
  TakeFade* hover_ = nullptr;  // ease-out 0.13 s
  TakeFade* swap_ = nullptr;   // ease-in-out 0.13 s, play <-> pause
};
