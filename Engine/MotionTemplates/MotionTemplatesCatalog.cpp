// The template catalogue: loading, token resolution and decoding.
#include "Engine/Motion/MotionDesignTokens.h"
#include "Engine/MotionTemplates/MotionTemplates.h"
#include "Platform/AppPaths.h"
#include "Platform/Json.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerMotionTemplateResources() { Q_INIT_RESOURCE(motiontemplates); }

namespace MotionTemplates {
namespace {

std::optional<QList<Template>> cached;

QString stringOr(const QJsonObject& o, const char* key, const QString& fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : fallback;
}

QByteArray readIfPresent(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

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
  QHash<QString, Template> byID;
  QStringList order;
  for (const QByteArray& source : sources) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(source, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) continue;
    const QJsonArray array = doc.array();
    if (!std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); }))
      continue;
    for (const QJsonValue& value : array) {
      const QJsonObject o = value.toObject();
      const QJsonValue id = o.value(QLatin1String("id"));
      if (!id.isString()) continue;
      std::optional<MotionSpec> spec = decodedSpec(o.value(QLatin1String("spec")));
      if (!spec) continue;
      Template t;
      t.id = id.toString();
      t.spec = std::move(*spec);
      t.name = stringOr(o, "name", t.id);
      t.role = stringOr(o, "role", QStringLiteral("title"));
      t.description = stringOr(o, "description", QString());
      if (!byID.contains(t.id)) order.append(t.id);
      byID.insert(t.id, t);
    }
  }
  QList<Template> result;
  result.reserve(order.size());
  for (const QString& id : order) result.append(byID.value(id));
  return result;
}

const QList<Template>& all() {
  if (!cached) {
    registerMotionTemplateResources();
    cached =
        merged({readIfPresent(QStringLiteral(":/motiontemplates/MotionTemplates.json")),
                readIfPresent(AppPaths::dataRoot() + QStringLiteral("/motion-templates.json"))});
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
