#pragma once
// Reorders lexical footage hits by what a small hosted model makes of them:
// the query and one line per hit go out in one completion, a 0-100
// relevance per hit comes back, and each named hit's score becomes
// 0.6 x model + 0.4 x lexical. The reply is only parsed and clamped. Any
// failure (signed out, transport, a reply that is no list of objects,
// nothing usable in it) gives the hits back as they came, `reranked` false,
// so reranking never loses a hit.
//
// Main thread (the model client's).

#include "Agent/Model/CancelSignal.h"
#include "Engine/Footage/FootageSearch.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace FootageRerank {

inline const QString kModel = QStringLiteral("claude-haiku-4-5-20251001");
inline constexpr qint64 kMaxTokens = 800;

struct Outcome {
  QList<FootageSearch::Hit> hits;
  bool reranked = false;  // at least one model score was applied
};

// "[i] <name> <kind> <start>-<end>s: <evidence>", times with one decimal,
// line breaks in the evidence as spaces.
QString candidateLine(int index, const FootageSearch::Hit& hit);
QString userText(const QString& query, const QList<FootageSearch::Hit>& hits);
const QString& systemText();
// The reply applied to `hits` (steps after the request; pure).
Outcome apply(const QString& reply, const QList<FootageSearch::Hit>& hits);

// Never throws. Fewer than two hits: no request.
QCoro::Task<Outcome> rerank(QString query, QList<FootageSearch::Hit> hits,
                            CancelSignal* cancel = nullptr);

}  // namespace FootageRerank
