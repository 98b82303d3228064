#pragma once
// The type ramp: six fonts at fixed sizes (1 pt = 1 device-independent
// pixel), each mapped to a font Debian packages ship, with a fallback that is
// always there. A family that is not installed falls back through the list and
// then to the font matcher's choice; it never fails.
//
//   qorDisplay       26  light    serif       Noto Serif Display  (fonts-noto-core)
//   qorBody          13  regular  sans        Inter               (fonts-inter)
//   qorBodyEmphasis  13  medium   sans        Inter
//   qorCaption       11  regular  sans        Inter
//   qorMono          11  medium   monospaced  JetBrains Mono      (fonts-jetbrains-mono)
//   qorMicro          9  medium   monospaced  JetBrains Mono
//
// The DejaVu families (fonts-dejavu-core) stand behind each.

#include <QFont>
#include <QStringList>

namespace QorFont {

enum class Design { standard, serif, monospaced };

// The families tried for a design, first choice first.
QStringList families(Design design);

// A font of the ramp's families at `pixelSize` and `weight`.
QFont make(Design design, int pixelSize, QFont::Weight weight);

QFont qorDisplay();
QFont qorBody();
QFont qorBodyEmphasis();
QFont qorCaption();
QFont qorMono();
QFont qorMicro();

}  // namespace QorFont
