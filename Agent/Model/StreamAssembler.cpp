#include "Agent/Model/StreamAssembler.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

// A JSON number that is a whole value in the 64-bit range.
std::optional<qint64> wholeNumber(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15) return std::nullopt;
  return static_cast<qint64>(d);
}

qint64 countOr0(const QJsonObject& o, const QString& key) {
  return wholeNumber(o.value(key)).value_or(0);
}

QString stringOr(const QJsonObject& o, const QString& key, const QString& fallback = {}) {
  const QJsonValue v = o.value(key);
  return v.isString() ? v.toString() : fallback;
}

void append(std::optional<QString>& field, const QJsonObject& base, const QString& key,
            const QString& piece) {
  if (!field) field = stringOr(base, key);
  field->append(piece);
}

bool isEmptyString(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return !v.isString() || v.toString().isEmpty();
}

}  // namespace

StreamAssembler::StreamAssembler(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

bool StreamAssembler::takeLine(QByteArrayView line) {
  static constexpr QByteArrayView kData("data: ");
  if (!line.startsWith(kData)) return true;
  const QByteArrayView json = line.sliced(kData.size());
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray(), &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) return true;
  const QJsonObject event = doc.object();
  const QString type = stringOr(event, QStringLiteral("type"));
  if (type == QLatin1String("content_block_delta"))
    onBlockDelta(event);
  else if (type == QLatin1String("content_block_start"))
    onBlockStart(event);
  else if (type == QLatin1String("message_start"))
    onMessageStart(event);
  else if (type == QLatin1String("message_delta"))
    onMessageDelta(event);
  else if (type == QLatin1String("message_stop"))
    sawStop_ = true;
  else if (type == QLatin1String("error")) {
    onError(event, json);
    return false;
  }
  return true;
}

void StreamAssembler::onMessageStart(const QJsonObject& event) {
  const QJsonObject usage =
      event.value(QStringLiteral("message")).toObject().value(QStringLiteral("usage")).toObject();
  usage_.inputTokens += countOr0(usage, QStringLiteral("input_tokens"));
  usage_.cacheReadTokens += countOr0(usage, QStringLiteral("cache_read_input_tokens"));
  usage_.cacheWriteTokens += countOr0(usage, QStringLiteral("cache_creation_input_tokens"));
}

void StreamAssembler::onMessageDelta(const QJsonObject& event) {
  const QJsonValue stop =
      event.value(QStringLiteral("delta")).toObject().value(QStringLiteral("stop_reason"));
  if (stop.isString()) stopReason_ = stop.toString();
  const auto out = wholeNumber(
      event.value(QStringLiteral("usage")).toObject().value(QStringLiteral("output_tokens")));
  if (out) usage_.outputTokens = *out;
}

void StreamAssembler::onBlockStart(const QJsonObject& event) {
  const auto index = wholeNumber(event.value(QStringLiteral("index")));
  const QJsonValue cbValue = event.value(QStringLiteral("content_block"));
  if (!index || *index < 0 || *index >= kMaxBlocks || !cbValue.isObject()) return;
  const QJsonObject cb = cbValue.toObject();
  while (blocks_.size() <= *index) blocks_.append(Block{});

  const QString type = stringOr(cb, QStringLiteral("type"), QStringLiteral("text"));
  QJsonObject base;
  auto simple = [&](const QString& field) {
    base.insert(QStringLiteral("type"), type);
    base.insert(field, stringOr(cb, field));
    for (const QString& key : {QStringLiteral("id"), QStringLiteral("name")})
      if (cb.contains(key)) base.insert(key, cb.value(key));
  };
  if (type == QLatin1String("text")) {
    simple(QStringLiteral("text"));
  } else if (type == QLatin1String("thinking")) {
    simple(QStringLiteral("thinking"));
    if (cb.contains(QStringLiteral("signature")))
      base.insert(QStringLiteral("signature"), cb.value(QStringLiteral("signature")));
  } else if (type == QLatin1String("redacted_thinking")) {
    simple(QStringLiteral("data"));
  } else {
    base = cb;
  }
  blocks_[*index] = Block{base, {}, {}, {}};

  const QJsonValue name = cb.value(QStringLiteral("name"));
  if ((type == QLatin1String("tool_use") || type == QLatin1String("server_tool_use")) &&
      name.isString()) {
    delivered_ = true;
    if (callbacks_.onToolStart) callbacks_.onToolStart(name.toString());
  }
}

void StreamAssembler::onBlockDelta(const QJsonObject& event) {
  const auto index = wholeNumber(event.value(QStringLiteral("index")));
  const QJsonValue deltaValue = event.value(QStringLiteral("delta"));
  if (!index || *index < 0 || *index >= blocks_.size() || !deltaValue.isObject()) return;
  const QJsonObject delta = deltaValue.toObject();
  const QJsonValue typeValue = delta.value(QStringLiteral("type"));
  if (!typeValue.isString()) return;
  const QString type = typeValue.toString();
  Block& block = blocks_[*index];

  auto field = [&](const char* key) -> std::optional<QString> {
    const QJsonValue v = delta.value(QLatin1String(key));
    if (!v.isString()) return std::nullopt;
    return v.toString();
  };
  if (type == QLatin1String("text_delta")) {
    const auto piece = field("text");
    if (!piece) return;
    append(block.text, block.base, QStringLiteral("text"), *piece);
    delivered_ = true;
    if (callbacks_.onTextDelta) callbacks_.onTextDelta(*piece);
  } else if (type == QLatin1String("input_json_delta")) {
    if (const auto piece = field("partial_json")) partialJson_[*index].append(piece->toUtf8());
  } else if (type == QLatin1String("thinking_delta")) {
    if (const auto piece = field("thinking"))
      append(block.thinking, block.base, QStringLiteral("thinking"), *piece);
  } else if (type == QLatin1String("signature_delta")) {
    if (const auto piece = field("signature"))
      append(block.signature, block.base, QStringLiteral("signature"), *piece);
  }
}

void StreamAssembler::onError(const QJsonObject& event, QByteArrayView json) {
  const QJsonObject error = event.value(QStringLiteral("error")).toObject();
  error_ = StreamError{stringOr(error, QStringLiteral("type")),
                       stringOr(error, QStringLiteral("message")), json.toByteArray()};
}

AnthropicClient::StepResponse StreamAssembler::finish() const {
  QList<QJsonObject> blocks;
  blocks.reserve(blocks_.size());
  for (const Block& b : blocks_) {
    QJsonObject o = b.base;
    if (b.text) o.insert(QStringLiteral("text"), *b.text);
    if (b.thinking) o.insert(QStringLiteral("thinking"), *b.thinking);
    if (b.signature) o.insert(QStringLiteral("signature"), *b.signature);
    blocks.append(o);
  }

  AnthropicClient::StepResponse r;
  for (auto it = partialJson_.cbegin(); it != partialJson_.cend(); ++it) {
    if (it.key() >= blocks.size()) continue;
    QJsonObject& block = blocks[it.key()];
    const QByteArray text = it.value().trimmed();
    QJsonObject input;
    if (!text.isEmpty()) {
      QJsonParseError parseError;
      const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
      if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
        input = doc.object();
      } else if (block.value(QStringLiteral("id")).isString()) {
        r.truncatedToolIds.insert(block.value(QStringLiteral("id")).toString());
      }
    }
    block.insert(QStringLiteral("input"), input);
  }

  for (QJsonObject& block : blocks) {
    const QString type = block.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("tool_use") && !block.contains(QStringLiteral("input")))
      block.insert(QStringLiteral("input"), QJsonObject{});
    if (type == QLatin1String("text") && isEmptyString(block, QStringLiteral("text"))) continue;
    if (type == QLatin1String("thinking") && (isEmptyString(block, QStringLiteral("thinking")) ||
                                              isEmptyString(block, QStringLiteral("signature"))))
      continue;
    if (type == QLatin1String("redacted_thinking") && isEmptyString(block, QStringLiteral("data")))
      continue;
    r.contentBlocks.append(block);
  }
  r.stopReason = stopReason_;
  r.usage = usage_;
  return r;
}
