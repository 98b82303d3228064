#pragma once
// A radio row of the export sheet for one export format. It owns no
// choice: the sheet says whether it is selected and reacts to its clicked()
// signal (a click on the selected row is reported too); the row keeps only
// its own hover flag. Main thread only.
//
// The row: Left to right, 11 points
// apart: a 13-point ring (1.5-point line; accent when selected, else white
// at 18 %) with a 6-point accent dot when selected; the title (body
// emphasis, fg) over the subtitle (micro, fg45), 1 point apart; a flexible
// space; the extension tag (mono; fg45 when selected, else fg20). Padded
// 11 x 7 on a rounded rectangle of radius 9 filled white at 5 % when
// selected, 3.5 % when hovered and not selected, clear otherwise. Hover and
// selection changes ease in and out over 0.12 s.

#include "Engine/Export/Exporter.h"

#include <QAbstractButton>

class EasedValue;

// The texts of a format: "MP4" / "H.264 · plays everywhere" / ".mp4".
struct FormatTexts {
  QString title;
  QString subtitle;
  QString extensionTag;
  static FormatTexts of(Exporter::Format format);
};

class FormatRow : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kAnimationMs = 120;

  FormatRow(Exporter::Format format, bool isSelected, QWidget* parent = nullptr);

  Exporter::Format format() const { return format_; }
  bool isSelected() const { return isSelected_; }
  void setSelected(bool selected);
  bool hovered() const { return hovered_; }

  // Colours of the current state (where the animations end).
  QColor backgroundColour() const;
  QColor ringColour() const;
  QColor tagColour() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Exporter::Format format_;
  bool isSelected_;
  bool hovered_ = false;
  EasedValue* selection_;  // 0...1
  EasedValue* hover_;      // 0...1
};
