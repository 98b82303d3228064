#pragma once
// The slider row of the inspector kit: a label and the value text above a
// 14 px track band with a fill from the neutral value to the value and a
// knob. It never edits the document itself; it drives its QorSliderBinding:
//  - a drag (a press in the band is already its first change) takes the
//    start value and the document base once, then `set`s the value under the
//    pointer on every change, clamped to the range; its end `commit`s the
//    base once, and not at all when the value ended where it began;
//  - a double click on the label text takes a base, sets `neutral` and
//    commits: one undo step of its own, even when already neutral.
// A disabled row is drawn at 0.4 and takes no pointer input.
// The value is read through `get` on every paint. Main thread only.
//
// A binding's functions may replace the binding while they run: `set`
// publishes a live document, the inspector shows it and hands the row a
// fresh binding. The row keeps the binding it called alive until the call
// returns, so a function never outlives its own captures.

#include "Engine/Model/ProjectState.h"
#include "UI/Inspector/QorSliderBinding.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

class QorSliderRow : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString label;
    double lower = 0;
    double upper = 1;
    QString format = QStringLiteral("%.2f");  // printf, one double argument
    double neutral = 0;
    std::function<QString(double)> display;  // replaces `format` when set
    bool disabled = false;
  };

  static constexpr int kBandHeight = 14;

  QorSliderRow(Options options, QorSliderBinding value, QWidget* parent = nullptr);

  void setBinding(QorSliderBinding value);
  void setDisabled(bool disabled);
  bool isDisabled() const { return options_.disabled; }
  const Options& options() const { return options_; }

  // What the row shows for the binding's current value.
  QString valueText() const;
  QColor valueColor() const;
  // The track band, the fill's span and the knob's centre in row coordinates.
  QRectF bandRect() const;
  QRectF fillRect() const;
  double knobCenterX() const;
  QRectF labelRect() const;

  // Fraction of `x` along a range (0 for an empty range).
  static double fraction(double x, double lower, double upper);
  // Percent text for 0...1 values: x * 100 truncated toward zero, then "%".
  // A value that is not a number reads "–"; a huge one is clamped to ±1e15.
  static QString percentText(double x);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  double current() const;
  void dragTo(double x);
  void endDrag();
  void followKnob();

  Options options_;
  // Shared with every call in flight (see the class comment).
  std::shared_ptr<const QorSliderBinding> value_;
  std::optional<ProjectState> dragBase_;
  std::optional<double> dragStartValue_;
  bool pressedInBand_ = false;
  bool hovered_ = false;
  double knob_ = 9;
  QVariantAnimation* knobAnimation_;
};
