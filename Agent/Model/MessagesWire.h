#pragma once
// What the model client sends in the Messages format: request bodies, cache
// marks and tool-result blocks. Pure functions over Qt JSON values.
//
// Cache marks: {"type": "ephemeral", "ttl": "1h"} on the system block and on
// the last block of the three newest user turns with a non-empty block array.
// Marks live only on the copy a request sends; any mark already present in
// the history is dropped first.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace MessagesWire {

QJsonObject cacheMark();

// A copy of `history` with every string content turned into one text block,
// old cache marks removed and the marks of the three newest user turns set.
// No empty text is sent: an empty string content or empty text block is left
// out, an empty tool-result content loses its key, and a message that held
// only empty text is left out.
QJsonArray markedMessages(const QJsonArray& history);

// Body of a streamed step. "max_tokens" is 32000, or 8192 when `model`
// contains "haiku"; "thinking" ({"type": "adaptive"}) and "output_config"
// ({"effort": effort}) are sent only for models without "haiku". `sentModel`
// is the id after the route's model mapping.
QJsonObject stepBody(const QString& system, const QJsonArray& tools, const QJsonArray& history,
                     const QString& effort, const QString& model, const QString& sentModel);

// Body of a one-shot completion: no stream, tools, marks or thinking.
QJsonObject completeBody(const QString& system, const QString& user, const QString& sentModel,
                         qint64 maxTokens);

// Tool-result block for a JSON result: "content" is the compact JSON text of
// `result` (an object or array; anything else gives "{}", never an empty text).
QJsonObject toolResultBlock(const QJsonValue& result, const QString& toolUseId);

// Tool-result block for an image result: the image first, then the caption
// (left out when empty).
QJsonObject imageToolResultBlock(const QString& base64Data, const QString& mediaType,
                                 const QString& caption, const QString& toolUseId);

}  // namespace MessagesWire
