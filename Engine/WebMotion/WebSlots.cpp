#include "Engine/WebMotion/WebSlots.h"

#include "QorPixels/Records.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <cmath>

namespace WebSlots {
namespace {

// Compiled once (thread-safe static initialisation) and only read after.
const QRegularExpression& textPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(
          R"re(<([a-zA-Z][a-zA-Z0-9]*)\b[^>]*?\bdata-qor-text\s*=\s*"([^"]*)"[^>]*>(.*?)</\1\s*>)re"),
      QRegularExpression::DotMatchesEverythingOption);
  return pattern;
}

const QRegularExpression& colorPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"((--qor-[a-zA-Z0-9_-]+)\s*:\s*(#[0-9a-fA-F]{3,8})\b)"));
  return pattern;
}

const QString kBlockOpen = QStringLiteral("<style data-qor-overrides>");
const QString kBlockClose = QStringLiteral("</style>");

// Spaces and tabs only, from both ends.
QString trimSpaces(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
  return s.mid(a, b - a);
}

QString selector(const QString& label) {
  QString l = label;
  l.replace(u'\\', QStringLiteral("\\\\"));
  l.replace(u'"', QStringLiteral("\\\""));
  return QStringLiteral("[data-qor-text=\"") + l + QStringLiteral("\"],[data-qor=\"") + l +
         QStringLiteral("\"]");
}

// Where the overrides block lies: the opening tag's start, the body between
// the tags, and the end of the closing tag.
struct Block {
  qsizetype start = -1, bodyStart = -1, bodyEnd = -1, end = -1;
};

std::optional<Block> overridesBlock(const QString& html) {
  const qsizetype open = html.indexOf(kBlockOpen);
  if (open < 0) return std::nullopt;
  const qsizetype bodyStart = open + kBlockOpen.size();
  const qsizetype close = html.indexOf(kBlockClose, bodyStart);
  if (close < 0) return std::nullopt;
  return Block{open, bodyStart, close, close + kBlockClose.size()};
}

qsizetype lastIndexInsensitive(const QString& html, const QString& what) {
  return html.lastIndexOf(what, -1, Qt::CaseInsensitive);
}

}  // namespace

QString escapeHtml(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&':
        out += QStringLiteral("&amp;");
        break;
      case u'<':
        out += QStringLiteral("&lt;");
        break;
      case u'>':
        out += QStringLiteral("&gt;");
        break;
      case u'"':
        out += QStringLiteral("&quot;");
        break;
      case u'\'':
        out += QStringLiteral("&#39;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString stripTags(const QString& markup) {
  static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
  QString text = markup;
  text.remove(tag);
  static const QString names[] = {QStringLiteral("&amp;"),  QStringLiteral("&lt;"),
                                  QStringLiteral("&gt;"),   QStringLiteral("&nbsp;"),
                                  QStringLiteral("&quot;"), QStringLiteral("&#39;")};
  static const QChar decoded[] = {u'&', u'<', u'>', u' ', u'"', u'\''};
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == u'&') {
      for (int k = 0; k < 6; ++k) {
        if (QStringView(text).mid(i).startsWith(names[k])) {
          out += decoded[k];
          i += names[k].size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out.trimmed();
}

QList<TextSlot> textSlots(const QString& html) {
  QList<TextSlot> out;
  auto it = textPattern().globalMatch(html);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out.append({m.captured(2), stripTags(m.captured(3))});
  }
  return out;
}

QList<ColorSlot> colorSlots(const QString& html) {
  QList<ColorSlot> out;
  QSet<QString> seen;
  auto it = colorPattern().globalMatch(html);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const QString name = m.captured(1);
    if (seen.contains(name)) continue;
    seen.insert(name);
    out.append({name.mid(6), m.captured(2).toUpper()});
  }
  return out;
}

bool hasUnmarkedText(const QString& html) {
  if (textPattern().match(html).hasMatch()) return false;
  const qsizetype body = html.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
  if (body < 0) return false;
  QString rest = html.mid(body);
  static const QRegularExpression script(QStringLiteral("(?s)<script\\b.*?</script>"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression style(QStringLiteral("(?s)<style\\b.*?</style>"),
                                        QRegularExpression::CaseInsensitiveOption);
  rest.remove(script);
  rest.remove(style);
  int letters = 0;
  for (const char32_t c : stripTags(rest).toUcs4())
    if (QChar::isLetter(c) && ++letters >= 3) return true;
  return false;
}

QMap<QString, QString> overrides(const QString& html, const QString& label) {
  QMap<QString, QString> out;
  const std::optional<Block> block = overridesBlock(html);
  if (!block) return out;
  const QString body = html.mid(block->bodyStart, block->bodyEnd - block->bodyStart);
  const QRegularExpression rule(QRegularExpression::escape(selector(label)) +
                                QStringLiteral("\\{([^}]*)\\}"));
  const QRegularExpressionMatch m = rule.match(body);
  if (!m.hasMatch()) return out;
  const QStringList pieces = m.captured(1).split(u';', Qt::SkipEmptyParts);
  for (const QString& piece : pieces) {
    const qsizetype colon = piece.indexOf(u':');
    if (colon <= 0 || colon == piece.size() - 1) continue;  // not two non-empty parts
    const QString property = piece.left(colon).trimmed();
    QString value = piece.mid(colon + 1).trimmed();
    value.remove(QStringLiteral("!important"));
    out.insert(property, trimSpaces(value));
  }
  return out;
}

QString settingText(const QString& html, int slot, const QString& text) {
  if (slot < 0) return html;
  auto it = textPattern().globalMatch(html);
  for (int i = 0; it.hasNext(); ++i) {
    const QRegularExpressionMatch m = it.next();
    if (i != slot) continue;
    QString out = html;
    out.replace(m.capturedStart(3), m.capturedLength(3), escapeHtml(text));
    return out;
  }
  return html;
}

QString settingColor(const QString& html, const QString& name, const QString& hex) {
  const QRegularExpression declaration(QStringLiteral("(--qor-") +
                                       QRegularExpression::escape(name) +
                                       QStringLiteral("\\s*:\\s*)#[0-9a-fA-F]{3,8}\\b"));
  const QString value = hex.startsWith(u'#') ? hex : u'#' + hex;
  QString out;
  qsizetype from = 0;
  auto it = declaration.globalMatch(html);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(html).mid(from, m.capturedStart(0) - from);
    out += m.captured(1);
    out += value;
    from = m.capturedEnd(0);
  }
  if (from == 0) return html;
  out += QStringView(html).mid(from);
  return out;
}

QString settingOverride(const QString& html, const QString& label, const QString& property,
                        const std::optional<QString>& value) {
  QMap<QString, QString> properties = overrides(html, label);
  if (value)
    properties.insert(property, *value);
  else
    properties.remove(property);
  QString rule;
  if (!properties.isEmpty()) {
    QStringList declarations;
    for (auto p = properties.cbegin(); p != properties.cend(); ++p)
      declarations.append(p.key() + u':' + p.value() + QStringLiteral(" !important"));
    rule = selector(label) + u'{' + declarations.join(u';') + u'}';
  }
  const std::optional<Block> block = overridesBlock(html);
  if (!block) {
    if (rule.isEmpty()) return html;
    const QString inserted = u'\n' + kBlockOpen + u'\n' + rule + u'\n' + kBlockClose + u'\n';
    qsizetype at = lastIndexInsensitive(html, QStringLiteral("</body>"));
    if (at < 0) at = lastIndexInsensitive(html, QStringLiteral("</html>"));
    if (at < 0) return html + inserted;
    QString out = html;
    out.insert(at, inserted);
    return out;
  }
  QString body = html.mid(block->bodyStart, block->bodyEnd - block->bodyStart);
  const QRegularExpression existing(QRegularExpression::escape(selector(label)) +
                                    QStringLiteral("\\{[^}]*\\}"));
  const QRegularExpressionMatch m = existing.match(body);
  if (m.hasMatch())
    body.replace(m.capturedStart(0), m.capturedLength(0), rule);
  else if (!rule.isEmpty())
    body += u'\n' + rule;
  QString out = html;
  if (body.trimmed().isEmpty())
    out.remove(block->start, block->end - block->start);
  else
    out.replace(block->bodyStart, block->bodyEnd - block->bodyStart, body);
  return out;
}

std::optional<QString> hexFromCSS(const QString& css) {
  const QString text = trimSpaces(css);
  if (text.startsWith(u'#')) {
    // "#rgb", "#rrggbb" and "#rrggbbaa", each digit pair read by the one hex
    // reader; a zero alpha is a fully transparent colour.
    const QString digits = text.mid(1);
    const auto read = [](const QString& six) { return QorPixels::RGB::fromHex(six.toStdString()); };
    std::optional<QorPixels::RGB> rgb;
    if (digits.size() == 6) {
      rgb = read(digits);
    } else if (digits.size() == 8) {
      const std::optional<QorPixels::RGB> alpha = read(QStringLiteral("0000") + digits.mid(6));
      if (!alpha || alpha->b == 0) return std::nullopt;
      rgb = read(digits.left(6));
    } else if (digits.size() == 3) {
      QString six;
      for (const QChar c : digits) six += QString(2, c);
      rgb = read(six);
    }
    if (!rgb) return std::nullopt;
    return QString::fromStdString(rgb->hex());
  }
  const qsizetype open = text.indexOf(u'(');
  const qsizetype close = text.lastIndexOf(u')');
  if (open < 0 || close <= open) return std::nullopt;
  static const QRegularExpression separators(QStringLiteral("[, /]"));
  QList<double> numbers;
  for (const QString& piece :
       text.mid(open + 1, close - open - 1).split(separators, Qt::SkipEmptyParts)) {
    bool ok = false;
    const double n = trimSpaces(piece).toDouble(&ok);
    if (ok && std::isfinite(n)) numbers.append(n);
  }
  if (numbers.size() < 3 || (numbers.size() >= 4 && !(numbers[3] > 0.001))) return std::nullopt;
  auto channel = [](double v) { return int(std::clamp(std::round(v), 0.0, 255.0)); };
  return QString::asprintf("#%02X%02X%02X", channel(numbers[0]), channel(numbers[1]),
                           channel(numbers[2]));
}

}  // namespace WebSlots
