#pragma once
// The text inspector's "type" card: the font family button (the layer's
// family drawn in itself at 15 px, or "System" at 14 px, and a chevron; a
// click opens the font sheet), the weight menu (placeholder "semibold"),
// the "Italic" switch, and the "size" (12–300 px, shown as whole pixels)
// and "tracking" (−0.05…0.3) sliders. Every control shows the inspected
// layer and writes to all targets. Main thread only.

#include "UI/Common/KitButton.h"
#include "UI/Inspector/TextCard.h"

#include <QStringList>

#include <optional>

class QorDropdown;
class QorSliderRow;
class QorToggleRow;

// The family button: `family` drawn in its own face, "System" without one.
class TextFontButton : public KitButton {
  Q_OBJECT

 public:
  explicit TextFontButton(QWidget* parent = nullptr);
  void setFamily(const std::optional<QString>& family);
  // The text shown and the font it is drawn in.
  QString shownText() const;
  QFont shownFont() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QString> family_;
};

class TextTypeCard : public TextCard {
  Q_OBJECT

 public:
  static const QStringList kWeights;  // thin … black, in menu order
  static inline const QString kDefaultWeight = QStringLiteral("semibold");

  explicit TextTypeCard(TextClipInspector& inspector, QWidget* parent = nullptr);

  TextFontButton* fontButton() const { return font_; }
  QorDropdown* weightMenu() const { return weight_; }
  QorToggleRow* italicSwitch() const { return italic_; }
  QorSliderRow* sizeRow() const { return size_; }
  QorSliderRow* trackingRow() const { return tracking_; }
  void refresh() override;

  // "64px" for 64.8: the pixels with the fraction dropped.
  static QString pixelText(double px);

 private:
  TextFontButton* font_;
  QorDropdown* weight_;
  QorToggleRow* italic_;
  QorSliderRow* size_;
  QorSliderRow* tracking_;
};
