// The catalogue: loading and merging the two sources, lookups and the
// default-style rule.
#include "Engine/Model/CatalogFile.h"
#include "Engine/TextStyles/TextStyles.h"
#include "Platform/AppPaths.h"

#include <QRegularExpression>

#include <optional>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerTextStyleResources() { Q_INIT_RESOURCE(textstyles); }

namespace TextStyles {
namespace {

std::optional<QList<Style>> cached;

}  // namespace

QList<Style> merged(const QList<QByteArray>& sources) {
  return CatalogFile::merged<Style>(
      sources, [](const QString& id, const QJsonObject& o) -> std::optional<Style> {
        const QJsonValue defaults = o.value(QLatin1String("defaults"));
        if (!defaults.isObject()) return std::nullopt;
        Style s;
        s.id = id;
        s.defaults = defaults.toObject();
        s.name = CatalogFile::stringOr(o, "name", id);
        s.role = CatalogFile::stringOr(o, "role", QStringLiteral("title"));
        s.description = CatalogFile::stringOr(o, "description", QString());
        return s;
      });
}

const QList<Style>& all() {
  if (!cached) {
    registerTextStyleResources();
    cached = merged(
        {CatalogFile::readIfPresent(QStringLiteral(":/textstyles/TextStyles.json")),
         CatalogFile::readIfPresent(AppPaths::dataRoot() + QStringLiteral("/text-styles.json"))});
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
