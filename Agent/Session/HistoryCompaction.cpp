#include "Agent/Session/HistoryCompaction.h"

#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace HistoryCompaction {

const QString kTrimMarker = QStringLiteral(
    "\n\u2026[old tool result trimmed to keep the conversation fast; call the tool again if you "
    "need the full data]");
const QString kImagePlaceholder = QStringLiteral(
    "[an earlier frame image, removed to keep the conversation fast; capture or survey again if "
    "you need to see this]");

namespace {

const QString kType = QStringLiteral("type");
const QString kContent = QStringLiteral("content");

bool isUser(const QJsonValue& message) {
  return message.toObject().value(QStringLiteral("role")) == QStringLiteral("user");
}

// The first `limit` grapheme clusters when the text has more than `threshold`.
std::optional<QString> headWhenLonger(const QString& text, int threshold, int limit) {
  if (text.size() <= threshold) return std::nullopt;  // never more clusters than code units
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int clusters = 0;
  qsizetype headEnd = -1;
  while (finder.toNextBoundary() >= 0) {
    ++clusters;
    if (clusters == limit) headEnd = finder.position();
    if (clusters > threshold) return text.left(headEnd);
  }
  return std::nullopt;
}

bool isObjectList(const QJsonValue& v) {
  if (!v.isArray() || v.toArray().isEmpty()) return false;
  const QJsonArray list = v.toArray();
  return std::all_of(list.begin(), list.end(), [](const QJsonValue& e) { return e.isObject(); });
}

}  // namespace

QJsonArray compacted(const QJsonArray& history) {
  qsizetype boundary = 0;
  int users = 0;
  for (qsizetype i = history.size() - 1; i >= 0; --i) {
    if (isUser(history[i]) && ++users == kRecentUserMessages) {
      boundary = i;
      break;
    }
  }

  QJsonArray out = history;
  int images = 0;
  for (qsizetype m = out.size() - 1; m >= 0; --m) {
    QJsonObject message = out[m].toObject();
    if (!isUser(message) || !isObjectList(message.value(kContent))) continue;
    QJsonArray blocks = message.value(kContent).toArray();
    bool messageChanged = false;
    for (qsizetype b = blocks.size() - 1; b >= 0; --b) {
      QJsonObject block = blocks[b].toObject();
      if (block.value(kType) != QStringLiteral("tool_result")) continue;
      const QJsonValue content = block.value(kContent);
      bool changed = false;
      if (isObjectList(content)) {
        QJsonArray items = content.toArray();
        for (qsizetype k = items.size() - 1; k >= 0; --k) {
          if (items[k].toObject().value(kType) != QStringLiteral("image")) continue;
          if (++images <= kImagesKept) continue;
          items[k] = QJsonObject{{kType, QStringLiteral("text")},
                                 {QStringLiteral("text"), kImagePlaceholder}};
          changed = true;
        }
        if (changed) block.insert(kContent, items);
      } else if (m < boundary && content.isString()) {
        if (auto head = headWhenLonger(content.toString(), kTextLimit, kKeptHead)) {
          block.insert(kContent, *head + kTrimMarker);
          changed = true;
        }
      }
      if (changed) {
        blocks[b] = block;
        messageChanged = true;
      }
    }
    if (messageChanged) {
      message.insert(kContent, blocks);
      out[m] = message;
    }
  }
  return out;
}

}  // namespace HistoryCompaction
