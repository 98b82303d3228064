// The template catalogue: loading, token resolution and decoding.
#include "Engine/Model/CatalogFile.h"
#include "Engine/Motion/MotionDesignTokens.h"
#include "Engine/MotionTemplates/MotionTemplates.h"
#include "Platform/AppPaths.h"
#include "Platform/Json.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerMotionTemplateResources() { Q_INIT_RESOURCE(motiontemplates); }

namespace MotionTemplates {
namespace {

std::optional<QList<Template>> cached;

std::optional<MotionSpec> decodedSpec(const QJsonValue& raw) {
  if (!raw.isObject()) return std::nullopt;
  DesignTokens tokens;
  tokens.accent = QStringLiteral("#A8C152");
  tokens.frameHeight = 1080;
  const QJsonValue resolved = tokens.resolve(raw);
  if (!resolved.isObject()) return std::nullopt;
  try {
    return MotionSpec::fromJson(JsonReader(resolved.toObject()));
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

}  // namespace

QList<Template> merged(const QList<QByteArray>& sources) {
  return CatalogFile::merged<Template>(
      sources, [](const QString& id, const QJsonObject& o) -> std::optional<Template> {
        std::optional<MotionSpec> spec = decodedSpec(o.value(QLatin1String("spec")));
        if (!spec) return std::nullopt;
        Template t;
        t.id = id;
        t.spec = std::move(*spec);
        t.name = CatalogFile::stringOr(o, "name", id);
        t.role = CatalogFile::stringOr(o, "role", QStringLiteral("title"));
        t.description = CatalogFile::stringOr(o, "description", QString());
        return t;
      });
}

const QList<Template>& all() {
  if (!cached) {
    registerMotionTemplateResources();
    cached = merged(
        {CatalogFile::readIfPresent(QStringLiteral(":/motiontemplates/MotionTemplates.json")),
         CatalogFile::readIfPresent(AppPaths::dataRoot() +
                                    QStringLiteral("/motion-templates.json"))});
  }
  return *cached;
}

void reload() { cached.reset(); }

std::optional<Template> templateWithID(const QString& id) {
  for (const Template& t : all())
    if (t.id == id) return t;
  return std::nullopt;
}

}  // namespace MotionTemplates
