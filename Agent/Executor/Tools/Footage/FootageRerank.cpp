#include "Agent/Executor/Tools/Footage/FootageRerank.h"

#include "Agent/Model/AnthropicClient.h"
#include "Platform/Text/Characters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace FootageRerank {

namespace {

double round3(double x) { return std::round(x * 1000) / 1000; }

QString oneDecimal(double x) { return QString::number(x, 'f', 1); }

}  // namespace

const QString& systemText() {
  static const QString text = QStringLiteral(
      "You rerank footage search results for a video editor. The query describes a moment an "
      "editor wants; each candidate is a timed span from a file (a transcript sentence, a "
      "described moment, a scout's shot note, a file summary). Score each candidate 0-100 for "
      "how well THAT SPAN answers the query \u2014 spoken content, visible content, or both. "
      "Prefer precise timed spans over whole-file summaries. Output STRICT JSON only: [{\"i\": "
      "<index>, \"score\": <0-100>, \"why\": \"<8 words max>\"}] for every candidate. No prose, "
      "no fences.");
  return text;
}

QString candidateLine(int index, const FootageSearch::Hit& hit) {
  QString evidence = hit.evidence;
  evidence.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return QStringLiteral("[") + QString::number(index) + QStringLiteral("] ") + hit.name +
         QLatin1Char(' ') + hit.kind + QLatin1Char(' ') + oneDecimal(hit.start) + QLatin1Char('-') +
         oneDecimal(hit.end) + QStringLiteral("s: ") + evidence;
}

QString userText(const QString& query, const QList<FootageSearch::Hit>& hits) {
  QStringList lines;
  for (int i = 0; i < hits.size(); ++i) lines << candidateLine(i, hits.at(i));
  return QStringLiteral("Query: ") + query + QStringLiteral("\n\nCandidates:\n") +
         lines.join(QLatin1Char('\n'));
}

Outcome apply(const QString& reply, const QList<FootageSearch::Hit>& hits) {
  const Outcome unchanged{hits, false};
  QString kept = reply.trimmed();
  const qsizetype open = kept.indexOf(QLatin1Char('['));
  const qsizetype close = kept.lastIndexOf(QLatin1Char(']'));
  if (open >= 0 && close > open) kept = kept.mid(open, close - open + 1);

  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(kept.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return unchanged;
  const QJsonArray list = document.array();
  for (const QJsonValue& v : list)
    if (!v.isObject()) return unchanged;

  QList<FootageSearch::Hit> working = hits;
  int applied = 0;
  for (const QJsonValue& v : list) {
    const QJsonObject o = v.toObject();
    const QJsonValue i = o.value(QStringLiteral("i"));
    const QJsonValue score = o.value(QStringLiteral("score"));
    if (!i.isDouble() || !score.isDouble()) continue;
    const double whole = std::trunc(i.toDouble());
    if (!(whole >= 0 && whole < double(working.size()))) continue;
    FootageSearch::Hit& hit = working[qsizetype(whole)];
    const double s = std::clamp(score.toDouble() / 100, 0.0, 1.0);
    hit.score = round3(s * 0.6 + hit.score * 0.4);
    const QJsonValue why = o.value(QStringLiteral("why"));
    if (why.isString() && !why.toString().isEmpty())
      hit.evidence += QStringLiteral(" \u2014 ") + Characters::first(why.toString(), 60);
    ++applied;
  }
  if (applied == 0) return unchanged;
  std::stable_sort(
      working.begin(), working.end(),
      [](const FootageSearch::Hit& a, const FootageSearch::Hit& b) { return a.score > b.score; });
  return {working, true};
}

QCoro::Task<Outcome> rerank(QString query, QList<FootageSearch::Hit> hits, CancelSignal* cancel) {
  if (hits.size() < 2) co_return Outcome{hits, false};
  QString reply;
  try {
    QCoro::Task<QString> asking =
        AnthropicClient::complete(systemText(), userText(query, hits), kModel, kMaxTokens, cancel);
    reply = co_await std::move(asking);
  } catch (...) {
    co_return Outcome{hits, false};
  }
  co_return apply(reply, hits);
}

}  // namespace FootageRerank
