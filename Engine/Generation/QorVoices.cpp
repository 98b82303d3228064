#include "Engine/Generation/QorVoices.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerVoiceResources() { Q_INIT_RESOURCE(voices); }

namespace QorVoices {

QList<Stock> decode(const QByteArray& json) {
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  if (!doc.isArray()) return {};
  QList<Stock> out;
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject o = v.toObject();
    const QJsonValue id = o.value(QStringLiteral("voiceId"));
    const QJsonValue name = o.value(QStringLiteral("name"));
    const QJsonValue vibe = o.value(QStringLiteral("vibe"));
    if (!v.isObject() || !id.isString() || !name.isString() || !vibe.isString()) return {};
    out.append(Stock{id.toString(), name.toString(), vibe.toString()});
  }
  return out;
}

const QList<Stock>& stock() {
  static const QList<Stock> voices = [] {
    registerVoiceResources();
    QFile f(QStringLiteral(":/Voices.json"));
    if (!f.open(QIODevice::ReadOnly)) return QList<Stock>{};
    return decode(f.readAll());
  }();
  return voices;
}

}  // namespace QorVoices
