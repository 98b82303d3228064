#include "Platform/Image/HexColor.h"

#include "QorPixels/Records.h"

namespace {

// White space that is not a line break: tabs and the space separators.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

}  // namespace

std::optional<QColor> colorFromHex(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  const QStringView trimmed = QStringView(text).mid(begin, end - begin);
  // A sign before five digits reads as the number it signs: "+" before any,
  // "-" only before zeros. The digits go to the pixel module's reader padded
  // to six.
  QStringView rest = trimmed;
  if (rest.startsWith(u'#')) rest = rest.mid(1);
  QString digits;
  bool negative = false;
  if (rest.size() == 6 && (rest[0] == u'+' || rest[0] == u'-')) {
    negative = rest[0] == u'-';
    digits = u'0' + rest.mid(1).toString();
  } else {
    digits = trimmed.toString();
  }
  const std::optional<QorPixels::RGB> rgb = QorPixels::RGB::fromHex(digits.toStdString());
  if (!rgb || (negative && (rgb->r | rgb->g | rgb->b) != 0)) return std::nullopt;
  return QColor::fromRgbF(float(rgb->r / 255.0), float(rgb->g / 255.0), float(rgb->b / 255.0),
                          1.0f);
}
