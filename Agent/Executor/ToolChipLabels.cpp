#include "Agent/Executor/ToolChipLabels.h"

#include "Agent/Executor/ToolSpecs.h"
#include "Platform/Text/Characters.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>

#include <functional>
#include <optional>

namespace ToolChipLabels {

namespace {

const QString kOpen = QStringLiteral("\u201C");   // “
const QString kClose = QStringLiteral("\u201D");  // ”

QString titleCase(const QString& name) {
  QStringList words =
      QString(name).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
  for (QString& w : words) {
    if (!w.isEmpty()) w = w.left(1).toUpper() + w.mid(1).toLower();
  }
  return words.join(QLatin1Char(' '));
}

// The tools no spec describes: the provider runs its web search itself.
const QHash<QString, Rule>& rules() {
  static const QHash<QString, Rule> table = {
      {"web_search", withString("query", "Searching the web for ", 40, "Searching the web")},
  };
  return table;
}

}  // namespace

std::optional<double> Input::number(const char* key) const {
  const QJsonValue v = fields.value(QLatin1String(key));
  if (v.isDouble()) return v.toDouble();
  if (v.isBool()) return v.toBool() ? 1.0 : 0.0;
  return std::nullopt;
}

std::optional<QString> Input::string(const char* key) const {
  const QJsonValue v = fields.value(QLatin1String(key));
  return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<qsizetype> Input::count(const char* key) const {
  const QJsonValue v = fields.value(QLatin1String(key));
  return v.isArray() ? std::optional<qsizetype>(v.toArray().size()) : std::nullopt;
}

std::optional<QString> Input::seconds(const char* key) const {
  const auto n = number(key);
  return n ? std::optional<QString>(QString::asprintf("%.1fs", *n)) : std::nullopt;
}

QString quoted(const QString& text, int n) { return kOpen + Characters::first(text, n) + kClose; }

QString lastComponent(const QString& path) {
  QString p = path;
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  if (p == QLatin1String("/")) return p;
  return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

Rule fixed(const char* text) {
  const QString label = QString::fromUtf8(text);
  return [label](const Input&) { return label; };
}

Rule withString(const char* key, const char* prefix, int maxChars, const char* otherwise,
                const char* suffix) {
  return [=](const Input& in) {
    if (const auto s = in.string(key))
      return QString::fromUtf8(prefix) + quoted(*s, maxChars) + QString::fromUtf8(suffix);
    return QString::fromUtf8(otherwise);
  };
}

Rule withSeconds(const char* key, const char* prefix, const char* otherwise) {
  return [=](const Input& in) {
    if (const auto s = in.seconds(key)) return QString::fromUtf8(prefix) + *s;
    return QString::fromUtf8(otherwise);
  };
}

Rule lookingFor() {
  return [](const Input& in) {
    const auto q = in.string("query");
    if (q && !q->isEmpty()) return QStringLiteral("Looking for ") + quoted(*q, 30);
    return QStringLiteral("Looking for a shot");
  };
}

QString chipLabel(const QJsonObject& toolUse) {
  const QJsonValue nameValue = toolUse.value(QLatin1String("name"));
  const QString name = nameValue.isString() ? nameValue.toString() : QStringLiteral("tool");
  const Input input{toolUse.value(QLatin1String("input")).toObject()};
  if (const ToolSpec* spec = ToolSpecs::find(name); spec && spec->chipLabel)
    return spec->chipLabel(input);
  const auto rule = rules().constFind(name);
  if (rule != rules().constEnd()) return (*rule)(input);
  return titleCase(name);
}

}  // namespace ToolChipLabels
