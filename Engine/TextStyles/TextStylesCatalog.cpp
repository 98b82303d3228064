// The catalogue: loading and merging the two sources, lookups and the
// default-style rule.
#include "Engine/TextStyles/TextStyles.h"
#include "Platform/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <optional>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerTextStyleResources() { Q_INIT_RESOURCE(textstyles); }

namespace TextStyles {
namespace {

std::optional<QList<Style>> cached;

QString stringOr(const QJsonObject& o, const char* key, const QString& fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : fallback;
}

QByteArray readIfPresent(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The objects of a JSON array of objects; nothing for any other text.
std::optional<QJsonArray> arrayOfObjects(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  const QJsonArray array = doc.array();
  for (const QJsonValue& v : array)
    if (!v.isObject()) return std::nullopt;
  return array;
}

}  // namespace

QList<Style> merged(const QList<QByteArray>& sources) {
  QHash<QString, Style> byID;
  QStringList order;
  for (const QByteArray& source : sources) {
    const std::optional<QJsonArray> array = arrayOfObjects(source);
    if (!array) continue;
    for (const QJsonValue& value : *array) {
      const QJsonObject o = value.toObject();
      const QJsonValue id = o.value(QLatin1String("id"));
      const QJsonValue defaults = o.value(QLatin1String("defaults"));
      if (!id.isString() || !defaults.isObject()) continue;
      Style s;
      s.id = id.toString();
      s.defaults = defaults.toObject();
      s.name = stringOr(o, "name", s.id);
      s.role = stringOr(o, "role", QStringLiteral("title"));
      s.description = stringOr(o, "description", QString());
      if (!byID.contains(s.id)) order.append(s.id);
      byID.insert(s.id, s);
    }
  }
  QList<Style> result;
  result.reserve(order.size());
  for (const QString& id : order) result.append(byID.value(id));
  return result;
}

const QList<Style>& all() {
  if (!cached) {
    registerTextStyleResources();
    cached = merged({readIfPresent(QStringLiteral(":/textstyles/TextStyles.json")),
                     readIfPresent(AppPaths::dataRoot() + QStringLiteral("/text-styles.json"))});
  }
  return *cached;
}

void reload() { cached.reset(); }

std::optional<Style> style(const QString& id) {
  for (const Style& s : all())
    if (s.id == id) return s;
  return std::nullopt;
}

QList<Style> styles(const QString& role) {
  QList<Style> result;
  for (const Style& s : all())
    if (s.role == role) result.append(s);
  return result;
}

std::optional<QString> defaultStyleID(std::optional<double> fontSizePx, double canvasHeight,
                                      const QString& content, const QList<Style>& catalogue) {
  const qsizetype words =
      content
          .split(QRegularExpression(QStringLiteral("\\s+"),
                                    QRegularExpression::UseUnicodePropertiesOption),
                 Qt::SkipEmptyParts)
          .size();
  const double size = fontSizePx.value_or(64);
  const double fraction = canvasHeight >= 1 ? size / canvasHeight : size;
  const QString id =
      words > 6 || fraction < 0.05 ? QStringLiteral("cine-clean") : QStringLiteral("clean-title");
  if (catalogue.isEmpty()) return std::nullopt;
  for (const Style& s : catalogue)
    if (s.id == id) return id;
  return catalogue.first().id;
}

std::optional<QString> defaultStyleID(std::optional<double> fontSizePx, double canvasHeight,
                                      const QString& content) {
  return defaultStyleID(fontSizePx, canvasHeight, content, all());
}

}  // namespace TextStyles
