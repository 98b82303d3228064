#pragma once
// The editor's palette: near-black surfaces, cream text and one yellow-green
// accent. Opaque colours are sRGB; the translucent ones are pure white at an
// opacity, tinting whatever lies beneath them. Constants, safe from any thread.

#include "Engine/Model/ClipLabel.h"

#include <QColor>
#include <QString>

#include <optional>

namespace QorColors {

inline const QColor accent{0xA8, 0xC1, 0x52};
inline const QColor accentHi{0xBE, 0xD5, 0x6F};
inline const QColor accentLo{0x8F, 0xA8, 0x47};
inline const QColor cream{0xF1, 0xEC, 0xE5};
inline const QColor ink{0x0A, 0x0A, 0x0A};
inline const QColor error{0xDC, 0x26, 0x26};
inline const QColor teal{0x7B, 0x9A, 0xAB};
inline const QColor bg{0x00, 0x00, 0x00};
inline const QColor bgSoft{0x0E, 0x0E, 0x0E};
inline const QColor raised{0x19, 0x19, 0x18};
inline const QColor fg = cream;

// White at an opacity (0...1).
QColor white(double opacity);

inline const QColor fg80 = white(0.85);  // 0.85, not 0.80
inline const QColor fg60 = white(0.6);
inline const QColor fg45 = white(0.45);
inline const QColor fg30 = white(0.3);
inline const QColor fg20 = white(0.2);
inline const QColor laneA = white(0.035);
inline const QColor laneB = white(0.022);
inline const QColor border = white(0.12);
inline const QColor borderStrong = white(0.2);
inline const QColor borderFaint = white(0.06);

// The colour of a clip label on timeline clip tiles; none for `none`.
std::optional<QColor> label(ClipLabel label);

// `colour` drawn over `below` (alpha compositing); the result is opaque when
// `below` is.
QColor over(const QColor& colour, const QColor& below);

// The colour as a style-sheet value: "rgba(r,g,b,a)", alpha as a fraction.
QString css(const QColor& colour);

}  // namespace QorColors
