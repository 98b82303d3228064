#include "Agent/Model/MessagesWire.h"

#include <QJsonDocument>

namespace MessagesWire {

namespace {

constexpr int kMarkedUserTurns = 3;
const QString kCacheControl = QStringLiteral("cache_control");

QJsonObject textBlock(const QString& text) {
  return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
}

bool isEmptyTextBlock(const QJsonValue& v) {
  const QJsonObject block = v.toObject();
  return v.isObject() && block.value(QStringLiteral("type")) == QLatin1String("text") &&
         block.value(QStringLiteral("text")).toString().isEmpty();
}

// A tool result's content without empty text: an empty string or a list
// left empty is no content at all (the key is removed).
void dropEmptyResultText(QJsonObject& result) {
  const QJsonValue content = result.value(QStringLiteral("content"));
  if (content.isString() && content.toString().isEmpty()) {
    result.remove(QStringLiteral("content"));
  } else if (content.isArray()) {
    QJsonArray kept;
    for (const QJsonValue& item : content.toArray())
      if (!isEmptyTextBlock(item)) kept.append(item);
    if (kept.isEmpty())
      result.remove(QStringLiteral("content"));
    else if (kept.size() != content.toArray().size())
      result.insert(QStringLiteral("content"), kept);
  }
}

}  // namespace

QJsonObject cacheMark() {
  return {{QStringLiteral("type"), QStringLiteral("ephemeral")},
          {QStringLiteral("ttl"), QStringLiteral("1h")}};
}

QJsonArray markedMessages(const QJsonArray& history) {
  QJsonArray out;
  for (const QJsonValue& v : history) {
    QJsonObject message = v.toObject();
    const QJsonValue content = message.value(QStringLiteral("content"));
    QJsonArray blocks;
    bool droppedText = false;
    if (content.isString()) {
      droppedText = content.toString().isEmpty();
      if (!droppedText) blocks.append(textBlock(content.toString()));
    } else if (content.isArray()) {
      for (const QJsonValue& b : content.toArray()) {
        if (isEmptyTextBlock(b)) {
          droppedText = true;
          continue;
        }
        if (b.isObject()) {
          QJsonObject block = b.toObject();
          block.remove(kCacheControl);
          if (block.value(QStringLiteral("type")) == QLatin1String("tool_result"))
            dropEmptyResultText(block);
          blocks.append(block);
        } else {
          blocks.append(b);
        }
      }
    } else {
      out.append(message);
      continue;
    }
    // A message that held only empty text is left out: the service refuses
    // both an empty text block and an empty content list.
    if (droppedText && blocks.isEmpty()) continue;
    message.insert(QStringLiteral("content"), blocks);
    out.append(message);
  }

  int marked = 0;
  for (qsizetype i = out.size() - 1; i >= 0 && marked < kMarkedUserTurns; --i) {
    QJsonObject message = out.at(i).toObject();
    if (message.value(QStringLiteral("role")).toString() != QLatin1String("user")) continue;
    QJsonArray blocks = message.value(QStringLiteral("content")).toArray();
    if (blocks.isEmpty() || !blocks.last().isObject()) continue;
    QJsonObject last = blocks.last().toObject();
    last.insert(kCacheControl, cacheMark());
    blocks.replace(blocks.size() - 1, last);
    message.insert(QStringLiteral("content"), blocks);
    out.replace(i, message);
    ++marked;
  }
  return out;
}

QJsonObject stepBody(const QString& system, const QJsonArray& tools, const QJsonArray& history,
                     const QString& effort, const QString& model, const QString& sentModel) {
  const bool haiku = model.contains(QLatin1String("haiku"));
  QJsonObject systemBlock = textBlock(system);
  systemBlock.insert(kCacheControl, cacheMark());
  QJsonObject body{
      {QStringLiteral("model"), sentModel}, {QStringLiteral("max_tokens"), haiku ? 8192 : 32000},
      {QStringLiteral("stream"), true},     {QStringLiteral("system"), QJsonArray{systemBlock}},
      {QStringLiteral("tools"), tools},     {QStringLiteral("messages"), markedMessages(history)},
  };
  if (!haiku) {
    body.insert(QStringLiteral("thinking"),
                QJsonObject{{QStringLiteral("type"), QStringLiteral("adaptive")}});
    body.insert(QStringLiteral("output_config"), QJsonObject{{QStringLiteral("effort"), effort}});
  }
  return body;
}

QJsonObject completeBody(const QString& system, const QString& user, const QString& sentModel,
                         qint64 maxTokens) {
  return {
      {QStringLiteral("model"), sentModel},
      {QStringLiteral("max_tokens"), maxTokens},
      {QStringLiteral("system"), system},
      {QStringLiteral("messages"),
       QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                              {QStringLiteral("content"), user}}}},
  };
}

QJsonObject toolResultBlock(const QJsonValue& result, const QString& toolUseId) {
  QString text = QStringLiteral("{}");
  if (result.isObject())
    text = QString::fromUtf8(QJsonDocument(result.toObject()).toJson(QJsonDocument::Compact));
  else if (result.isArray())
    text = QString::fromUtf8(QJsonDocument(result.toArray()).toJson(QJsonDocument::Compact));
  return {{QStringLiteral("type"), QStringLiteral("tool_result")},
          {QStringLiteral("tool_use_id"), toolUseId},
          {QStringLiteral("content"), text}};
}

QJsonObject imageToolResultBlock(const QString& base64Data, const QString& mediaType,
                                 const QString& caption, const QString& toolUseId) {
  const QJsonObject image{
      {QStringLiteral("type"), QStringLiteral("image")},
      {QStringLiteral("source"), QJsonObject{{QStringLiteral("type"), QStringLiteral("base64")},
                                             {QStringLiteral("media_type"), mediaType},
                                             {QStringLiteral("data"), base64Data}}}};
  QJsonArray content{image};
  if (!caption.isEmpty()) content.append(textBlock(caption));
  return {{QStringLiteral("type"), QStringLiteral("tool_result")},
          {QStringLiteral("tool_use_id"), toolUseId},
          {QStringLiteral("content"), content}};
}

}  // namespace MessagesWire
