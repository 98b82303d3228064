#pragma once
// Styling one labelled element of a web layer. The element's look is the
// bake's measurement (its "elements.json" sidecar, found by the bake key
// of the layer on the project's canvas) with the element's overrides from
// the document's override style block on top; every edit is an override of
// that element alone, so "reset to design" only drops its overrides.
//
// Overrides are limited to "color" and "background" (a colour, written
// "#RRGGBB") and "font-size" (a number of pixels, written "<n>px"); any
// other property or value is refused, so no text from outside the kit
// ever reaches the style block. Reading is tolerant: an unreadable colour
// or a font size that is not plain pixels ("2em") counts as absent.
//
// `WebElementControls` is the element row: "colour" (a text element with a
// colour), "background" (when one shows), "size" 8…320 px (a text element
// with a size; a draft while dragged, one override when released) and
// "reset to design" while the element has overrides. Main thread only.

#include "Engine/Model/CanvasRatio.h"
#include "Engine/WebMotion/Elements.h"
#include "UI/Inspector/MotionContentRows.h"

#include <QMap>
#include <QSize>
#include <QWidget>

#include <optional>

class KnobColorRow;
class MotionInspector;
class MotionMicroButton;
class QorSliderRow;

namespace WebElementStyling {

// 1920x1080, 1080x1920, 1080x1080, 1440x1080.
QSize canvas(CanvasRatio ratio);

// The value to write for `property`, or none when the property is not one
// of the three or the value does not read as one of its kind.
std::optional<QString> validOverride(const QString& property, const QString& value);

// The style from the document `html` and the element's record in the
// sidecar (none when the sidecar or the record is missing).
WebElementStyle style(const QString& html, const QString& label,
                      const std::optional<WebMotionBaker::Elements::Element>& measured);

// "48px" for 48.4; the value rounded half away from zero.
QString pixels(double value);

}  // namespace WebElementStyling

class WebElementControls : public QWidget {
  Q_OBJECT

 public:
  WebElementControls(MotionInspector& inspector, QList<int> path, QString label,
                     WebElementStyle style, QWidget* parent = nullptr);

  KnobColorRow* colourKnob() const { return colour_; }
  KnobColorRow* backgroundKnob() const { return background_; }
  QorSliderRow* sizeRow() const { return size_; }
  MotionMicroButton* resetButton() const { return reset_; }

  // Which controls a style and an override state show, in order; two
  // rows with the same shape keep their widgets.
  static QString shape(const WebElementStyle& style, bool hasOverrides);

 private:
  KnobColorRow* colour_ = nullptr;
  KnobColorRow* background_ = nullptr;
  QorSliderRow* size_ = nullptr;
  MotionMicroButton* reset_ = nullptr;
};
