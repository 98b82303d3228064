#pragma once
// The window's transient import notice: a capsule with a tray symbol, the
// text verbatim and a close button, at most kMaxWidth points wide (the text
// wraps), fading in over 0.2 s (ease-out, through the motion kit, so at once
// under reduce motion) when first shown.
//
// It asks to be dismissed (dismissRequested) when its close button is
// clicked, or kLifetimeMs after it was first shown. The root view clears
// EditorUIState::importNotice in answer and deletes the notice; a text set
// while it is on screen replaces the text in place without restarting the
// timer. The timer dies with the notice, so a notice closed early never
// clears a newer one. Main thread only.

#include <QPointer>
#include <QWidget>

class AnimatedValue;
class GlyphButton;
class QLabel;
class QTimer;

class ImportNotice : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 460;  // the capsule, points
  static constexpr int kLifetimeMs = 8000;
  static constexpr int kFadeInMs = 200;
  static constexpr int kShadowRoom = 18;  // around the capsule: radius 14, 4 down

  explicit ImportNotice(const QString& text, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  // The capsule inside the widget (the rest is room for its shadow).
  QRect capsuleRect() const;
  GlyphButton* closeButton() const { return close_; }
  // The widget's size for its text: the capsule at most kMaxWidth wide.
  QSize sizeHint() const override;
  QTimer* lifetime() const { return lifetime_; }
  // How far the notice has faded in: 0 before it is first shown, 1 in.
  double shown() const;

 signals:
  void dismissRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* label_;
  GlyphButton* close_;
  QTimer* lifetime_;
  AnimatedValue* shown_;
  bool started_ = false;
};
