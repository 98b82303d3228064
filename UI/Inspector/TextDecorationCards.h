#pragma once
// The decoration cards of the text inspector: "shadow" (Drop shadow),
// "outline" (Outline) and "background" (Caption pill). A decoration is on
// for a layer exactly while its colour field is set. Each card shows:
//  - its title, with the badge "on" while the inspected layer has it on;
//  - the switch, reading the inspected layer only: tapping turns the
//    decoration on for every target when the inspected layer has it off (or
//    there is no layer), else off for every target, in one step. On sets the
//    card's colour; the caption pill also lowers a background opacity of
//    0.999 or more to 0.65. Off clears the colour alone: the tuning fields
//    keep their values for the next time;
//  - while on, the colour row (a commit writes the colour field of every
//    target) and the card's sliders.
// Main thread only.

#include "Engine/Model/MotionLayer.h"
#include "UI/Inspector/TextCard.h"

#include <QList>

#include <optional>

class QorColorRow;
class QorSliderRow;
class QorToggleRow;

struct TextDecoration {
  struct Slider {
    QString label;
    double MotionLayer::*field;
    double lower;
    double upper;
    QString format;
    double neutral;
    bool percent;  // shown as a percent with the fraction dropped
  };

  QString title;
  QString switchLabel;
  std::optional<QString> MotionLayer::*color;
  QString onColor;  // set when switched on
  QList<Slider> sliders;
  // Run on every target's layer when switching on, after the colour.
  void (*switchedOn)(MotionLayer&) = nullptr;

  static const TextDecoration& shadow();
  static const TextDecoration& outline();
  static const TextDecoration& pill();

  // A pill switched on over an opaque background gets 0.65 (below 0.999 the
  // user's opacity stays).
  static inline constexpr double kPillOpacity = 0.65;
};

class TextDecorationCard : public TextCard {
  Q_OBJECT

 public:
  TextDecorationCard(TextClipInspector& inspector, const TextDecoration& decoration,
                     QWidget* parent = nullptr);

  QorToggleRow* toggle() const { return toggle_; }
  QorColorRow* colorRow() const { return color_; }
  const QList<QorSliderRow*>& sliders() const { return sliders_; }
  // Whether the inspected layer has the decoration on.
  bool isOn() const;
  void refresh() override;

 private:
  void flip();

  const TextDecoration& decoration_;
  QorToggleRow* toggle_;
  QorColorRow* color_;
  QList<QorSliderRow*> sliders_;
};
