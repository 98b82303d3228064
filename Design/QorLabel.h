#pragma once
// Plain text in the house look: a label in a font and a text colour set
// through its palette (so style sheets never come into it). Main thread.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace QorLabel {

// A label of `text` in `font`, drawn in `colour`.
QLabel* make(const QString& text, const QFont& font, const QColor& colour,
             QWidget* parent = nullptr);
// Sets the colour a label or button draws its text in (WindowText and
// ButtonText).
void setTextColour(QWidget& widget, const QColor& colour);

}  // namespace QorLabel
