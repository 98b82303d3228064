#include "Agent/Model/StreamAssembler.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

// A number that is a whole value exactly representable as a double.
std::optional<qint64> wholeValue(std::optional<double> d) {
  if (!d || !std::isfinite(*d) || *d != std::trunc(*d) || std::fabs(*d) > 9.0e15)
    return std::nullopt;
  return static_cast<qint64>(*d);
}

std::optional<qint64> wholeNumber(const QJsonValue& v) {
  return v.isDouble() ? wholeValue(v.toDouble()) : std::nullopt;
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
  if (!events_.takeLine(line)) return true;
  return takeEvent(events_.data());
}

bool StreamAssembler::takeEvent(QByteArrayView json) {
  // The busy events (deltas, block stops, pings) take the quick reader; the
  // rest, and any text of an unusual shape, Qt's reader.
  if (const auto quick = readEventFieldsQuickly(json)) {
    const QString& type = *quick->type;
    if (type == QLatin1String("content_block_delta")) {
      onBlockDelta(*quick);
      return true;
    }
    if (type == QLatin1String("message_stop")) {
      sawStop_ = true;
      return true;
    }
    if (type != QLatin1String("content_block_start") && type != QLatin1String("message_start") &&
        type != QLatin1String("message_delta") && type != QLatin1String("error"))
      return true;
  }
  QJsonParseError parseError;
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) return true;
  const QJsonObject event = doc.object();
  const QString type = stringOr(event, QStringLiteral("type"));
  if (type == QLatin1String("content_block_delta"))
    onBlockDelta(eventFields(event));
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

// The usage of "message_delta" is cumulative: each count it carries is the
// attempt's new total.
void StreamAssembler::onMessageDelta(const QJsonObject& event) {
  const QJsonValue stop =
      event.value(QStringLiteral("delta")).toObject().value(QStringLiteral("stop_reason"));
  if (stop.isString()) stopReason_ = stop.toString();
  const QJsonObject usage = event.value(QStringLiteral("usage")).toObject();
  const std::pair<const char*, qint64*> totals[] = {
      {"input_tokens", &usage_.inputTokens},
      {"output_tokens", &usage_.outputTokens},
      {"cache_read_input_tokens", &usage_.cacheReadTokens},
      {"cache_creation_input_tokens", &usage_.cacheWriteTokens},
  };
  for (const auto& [key, count] : totals)
    if (const auto n = wholeNumber(usage.value(QLatin1String(key)))) *count = *n;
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
  // A start at a used position replaces the block there, pieces and all.
  blocks_[*index] = Block{base, type, {}, {}, {}, {}};

  const QJsonValue name = cb.value(QStringLiteral("name"));
  if ((type == QLatin1String("tool_use") || type == QLatin1String("server_tool_use")) &&
      name.isString()) {
    delivered_ = true;
    if (callbacks_.onToolStart) callbacks_.onToolStart(name.toString());
  }
}

void StreamAssembler::onBlockDelta(const StreamEventFields& event) {
  const auto index = wholeValue(event.index);
  if (!index || *index < 0 || *index >= blocks_.size() || !event.deltaIsObject || !event.deltaType)
    return;
  const QString& type = *event.deltaType;
  Block& block = blocks_[*index];

  if (type == QLatin1String("text_delta")) {
    if (!event.text || block.type != QLatin1String("text")) return;
    append(block.text, block.base, QStringLiteral("text"), *event.text);
    delivered_ = true;
    if (callbacks_.onTextDelta) callbacks_.onTextDelta(*event.text);
  } else if (type == QLatin1String("input_json_delta")) {
    if (!event.partialJson ||
        (block.type != QLatin1String("tool_use") && block.type != QLatin1String("server_tool_use")))
      return;
    if (!block.partialJson) block.partialJson.emplace();
    block.partialJson->append(*event.partialJson);
  } else if (type == QLatin1String("thinking_delta")) {
    if (event.thinking && block.type == QLatin1String("thinking"))
      append(block.thinking, block.base, QStringLiteral("thinking"), *event.thinking);
  } else if (type == QLatin1String("signature_delta")) {
    if (event.signature && block.type == QLatin1String("thinking"))
      append(block.signature, block.base, QStringLiteral("signature"), *event.signature);
  }
}

void StreamAssembler::onError(const QJsonObject& event, QByteArrayView json) {
  const QJsonObject error = event.value(QStringLiteral("error")).toObject();
  error_ = StreamError{stringOr(error, QStringLiteral("type")),
                       stringOr(error, QStringLiteral("message")), json.toByteArray()};
}

AnthropicClient::StepResponse StreamAssembler::finish() const {
  AnthropicClient::StepResponse r;
  for (const Block& b : blocks_) {
    if (!b.base.value(QStringLiteral("type")).isString()) continue;  // a gap, or a typeless start
    QJsonObject block = b.base;
    if (b.text) block.insert(QStringLiteral("text"), *b.text);
    if (b.thinking) block.insert(QStringLiteral("thinking"), *b.thinking);
    if (b.signature) block.insert(QStringLiteral("signature"), *b.signature);

    if (b.partialJson) {
      // Converted to UTF-8 once, whole: surrogate halves have met by now.
      const QByteArray text = b.partialJson->trimmed().toUtf8();
      QJsonObject input;
      if (!text.isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
        if (parseError.error == QJsonParseError::NoError && doc.isObject())
          input = doc.object();
        else if (block.value(QStringLiteral("id")).isString())
          r.truncatedToolIds.insert(block.value(QStringLiteral("id")).toString());
      }
      block.insert(QStringLiteral("input"), input);
    }
    if (b.type == QLatin1String("tool_use") && !block.contains(QStringLiteral("input")))
      block.insert(QStringLiteral("input"), QJsonObject{});

    if (b.type == QLatin1String("text") && isEmptyString(block, QStringLiteral("text"))) continue;
    // A signed thinking block goes back to the model unchanged, even with its
    // text omitted; only an unsigned one is dropped.
    if (b.type == QLatin1String("thinking") && isEmptyString(block, QStringLiteral("signature")))
      continue;
    if (b.type == QLatin1String("redacted_thinking") &&
        isEmptyString(block, QStringLiteral("data")))
      continue;
    r.contentBlocks.append(block);
  }
  r.stopReason = stopReason_;
  r.usage = usage_;
  return r;
}
