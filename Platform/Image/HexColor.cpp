#include "Platform/Image/HexColor.h"

namespace {

// White space that is not a line break: tabs and the space separators.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

}  // namespace

std::optional<QColor> colorFromHex(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  QStringView rest = QStringView(text).mid(begin, end - begin);
  if (rest.startsWith(u'#')) rest = rest.mid(1);
  if (rest.size() != 6) return std::nullopt;

  bool negative = false;
  if (rest[0] == u'+' || rest[0] == u'-') {
    negative = rest[0] == u'-';
    rest = rest.mid(1);
  }
  uint32_t value = 0;
  for (QChar c : rest) {
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c.unicode() - u'0';
    else if (c >= u'a' && c <= u'f')
      digit = c.unicode() - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      digit = c.unicode() - u'A' + 10;
    else
      return std::nullopt;
    value = value * 16 + uint32_t(digit);  // at most 6 digits: no overflow
  }
  if (negative && value != 0) return std::nullopt;
  return QColor::fromRgbF(float(((value >> 16) & 0xff) / 255.0),
                          float(((value >> 8) & 0xff) / 255.0), float((value & 0xff) / 255.0),
                          1.0f);
}
