#pragma once
// The four shared button looks, as pure functions of a button's state:
//
//   QorPrimaryButtonStyle  filled cream capsule, ink text, soft shadow
//   QorGhostButtonStyle    outlined capsule, clear until lit
//   QorIconButtonStyle     30 x 30 symbol button, rounded square when lit
//   QorStopButtonStyle     28 x 28 accent circle (it has no disabled look)
//
// "Lit" is hovered and enabled at once. A disabled primary, ghost or icon
// button is drawn at opacity 0.4 and never lit. Lengths are pixels (1 pt).

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QSize>

struct ButtonState {
  bool enabled = true;
  bool hovered = false;
  bool pressed = false;

  bool lit() const { return enabled && hovered; }
};

struct ButtonLook {
  enum class Shape { capsule, roundedRect, circle };

  QFont font;
  QColor foreground;
  Shape shape = Shape::capsule;
  double cornerRadius = 0;  // roundedRect only
  QColor fill;              // transparent for none
  double brighten = 0;      // added to each channel of `fill`
  QColor border;            // drawn inside the edge when borderWidth > 0
  double borderWidth = 0;
  QMargins padding;  // around the label, when `size` is empty
  QSize size;        // a fixed shape size, label centred
  double shadowOpacity = 0;
  double shadowRadius = 0;
  double shadowOffsetY = 0;
  double opacity = 1;
  double scale = 1;  // about the centre

  bool operator==(const ButtonLook&) const = default;
};

struct QorPrimaryButtonStyle {
  static constexpr int hoverMs = 140;
  static constexpr int pressMs = 140;
  static ButtonLook look(const ButtonState& state);
};

struct QorGhostButtonStyle {
  static constexpr int hoverMs = 120;
  static constexpr int pressMs = 0;
  static ButtonLook look(const ButtonState& state);
};

struct QorIconButtonStyle {
  static constexpr int hoverMs = 100;
  static constexpr int pressMs = 0;
  static ButtonLook look(const ButtonState& state);
};

struct QorStopButtonStyle {
  static constexpr int hoverMs = 120;
  static constexpr int pressMs = 0;
  static ButtonLook look(const ButtonState& state);  // ignores `enabled`
};

enum class QorButtonKind { primary, ghost, icon, stop };

ButtonLook buttonLook(QorButtonKind kind, const ButtonState& state);
// How long the look takes to follow a change of hover (or of press).
int hoverAnimationMs(QorButtonKind kind);
int pressAnimationMs(QorButtonKind kind);
