#pragma once
// The inspector kit's colour editor: a line of eight swatches and, below it,
// a preview square and a "#RRGGBB" field. Colours travel as "#RRGGBB"
// strings; anything that does not parse is drawn white.
//  - A swatch click shows the swatch's string in the field and reports it
//    through `changed` at once.
//  - Return in the field trims spaces and tabs, upper-cases, puts a "#" in
//    front when missing and reports the result when it is six hex digits;
//    otherwise the field shows the current colour again and nothing is
//    reported. Leaving the field neither commits nor reverts.
//  - `setHex` (the caller's value) rewrites the field only while it does
//    not have focus.
// `SwatchDot` is one swatch: a 16 px circle ringed in the accent when
// selected, grown to 1.15 under the pointer. Main thread only.

#include "UI/Common/KitButton.h"

#include <QStringList>
#include <QWidget>

class QLineEdit;

class SwatchDot : public KitButton {
  Q_OBJECT

 public:
  SwatchDot(const QString& hex, bool isSelected, QWidget* parent = nullptr);
  QString hex() const { return hex_; }
  bool isSelected() const { return isSelected_; }
  void setSelected(bool on);
  QSize sizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString hex_;
  bool isSelected_;
};

class QorColorRow : public QWidget {
  Q_OBJECT

 public:
  static const QStringList kSwatches;

  explicit QorColorRow(const QString& hex, QWidget* parent = nullptr);

  QString hex() const { return hex_; }
  void setHex(const QString& hex);
  QString draft() const;
  QLineEdit* field() const { return field_; }
  const QList<SwatchDot*>& swatches() const { return swatches_; }

  // What Return commits for `draft`: the "#RRGGBB" form, or none.
  static std::optional<QString> normalizedHex(const QString& draft);

 signals:
  // A chosen colour, upper case with "#".
  void changed(const QString& hex);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void commitDraft();
  void markSwatches();

  QString hex_;
  QLineEdit* field_;
  QList<SwatchDot*> swatches_;
};

// The colour a "#RRGGBB" string names; white when it does not parse.
QColor swatchColor(const QString& hex);
