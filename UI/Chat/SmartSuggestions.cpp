// Up to two content-specific pills per media file, written by a small model
// from the file's transcript; asked once per file while the engine lives.

#include "Agent/Model/AnthropicClient.h"
#include "UI/Chat/SuggestionEngine.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

const QString SuggestionEngine::kSmartSystem = QStringLiteral(
    "You write one-tap edit suggestions for qor, a video editing agent. Given the transcript of "
    "the user's footage, propose exactly 2 edits specific to THIS content that its creator would "
    "plausibly want next. Output STRICT JSON only, no fences: [{\"label\": \"...\", \"prompt\": "
    "\"...\"}] label: an imperative of at most 24 characters, concrete and specific to the "
    "content (\"Cut the retake\", \"Title the pricing part\"). prompt: one or two plain sentences "
    "instructing the editing agent exactly what to do, quoting the relevant words from the "
    "transcript when useful. Never suggest filler-word removal, pause tightening, or captions; "
    "those already exist. No em dashes.");

QString SuggestionEngine::smartUserText(const QString& name, const QString& transcript) {
  return QStringLiteral("Transcript of \"") + name + QStringLiteral("\":\n") +
         transcript.left(1600);
}

QList<AgentSuggestion> SuggestionEngine::parseSmartReply(const QString& reply,
                                                         const QString& urlKey) {
  QString text = reply.trimmed();
  if (text.startsWith(QStringLiteral("```"))) {
    text.replace(QStringLiteral("```json"), QString());
    text.replace(QStringLiteral("```"), QString());
    text = text.trimmed();
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
  QList<SmartPill> pills;
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject o = v.toObject();
    if (!v.isObject() || !o.value("label").isString() || !o.value("prompt").isString()) return {};
    pills.append({o.value("label").toString(), o.value("prompt").toString()});
  }
  QList<AgentSuggestion> out;
  for (qsizetype i = 0; i < std::min<qsizetype>(2, pills.size()); ++i)
    out.append({QStringLiteral("smart:") + urlKey + QLatin1Char(':') + QString::number(i),
                pills[i].label.left(28), QStringLiteral("scissors"), pills[i].prompt});
  return out;
}

QCoro::Task<QList<AgentSuggestion>> SuggestionEngine::fetchSmart(QString name, QString transcript,
                                                                 QString urlKey) {
  QString reply;
  try {
    reply = co_await AnthropicClient::complete(kSmartSystem, smartUserText(name, transcript),
                                               QStringLiteral("claude-haiku-4-5-20251001"), 400);
  } catch (...) {
    co_return QList<AgentSuggestion>{};
  }
  co_return parseSmartReply(reply, urlKey);
}

namespace {

QCoro::Task<> askModel(QPointer<SuggestionEngine> engine, SuggestionEngine::SmartFetch fetch,
                       QString name, QString transcript, QString urlKey,
                       std::function<void(QList<AgentSuggestion>)> done) {
  QList<AgentSuggestion> pills = co_await fetch(name, transcript, urlKey);
  if (engine) done(std::move(pills));
}

}  // namespace

QList<AgentSuggestion> SuggestionEngine::smartSuggestions(const Entry& entry) {
  if (auto it = smart_.constFind(entry.url); it != smart_.cend()) return *it;
  if (fetching_.contains(entry.url) || entry.transcript.words.size() < 12) return {};
  fetching_.insert(entry.url);
  const QUrl url = entry.url;
  QPointer<SuggestionEngine> self(this);
  askModel(self, smartFetch_, entry.name, entry.transcript.text, QFileInfo(url.path()).fileName(),
           [self, url](QList<AgentSuggestion> pills) {
             self->smart_.insert(url, pills);
             if (!pills.isEmpty()) self->refresh();
             if (self) self->fetching_.remove(url);
           });
  return {};
}
