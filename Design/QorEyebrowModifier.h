#pragma once
// The small label above sections and fields: the micro mono font, 0.7 px
// tracking, shown in lower case (the text itself is kept), in fg30.

class QWidget;

struct QorEyebrowModifier {
  // Sets the font and text colour of `label` (a QLabel or any widget that
  // draws its text with its font and WindowText colour).
  static void apply(QWidget& label);
};
