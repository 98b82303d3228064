#pragma once
// A size chip of the export sheet: `label` ("720p") over `sub`
// ("1280×720"), 2 points apart, centred, stretched to the width it is given,
// padded 8 points vertically on a rounded rectangle of radius 9. It owns no
// choice: the sheet says whether it is selected and reacts to its clicked()
// signal (a click on the selected chip is reported too); the chip keeps
// only its own hover flag.
//
//   state                    background        label     sub
//   selected                 cream             ink       ink at 60 %
//   not selected, hovered    white at 7 %      fg60      fg30
//   not selected             white at 4.5 %    fg60      fg30
//
// Hover changes ease in and out over 0.12 s; selection changes at once.
// Main thread only.

#include <QAbstractButton>

class EasedValue;

class ResolutionChip : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kAnimationMs = 120;

  ResolutionChip(const QString& label, const QString& sub, bool isSelected,
                 QWidget* parent = nullptr);

  QString label() const { return label_; }
  QString sub() const { return sub_; }
  void setSub(const QString& sub);
  bool isSelected() const { return isSelected_; }
  void setSelected(bool selected);
  bool hovered() const { return hovered_; }

  // Colours of the current state (where the hover animation ends).
  QColor backgroundColour() const;
  QColor labelColour() const;
  QColor subColour() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString label_;
  QString sub_;
  bool isSelected_;
  bool hovered_ = false;
  EasedValue* hover_;  // 0...1
};
