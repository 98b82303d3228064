#pragma once
// The result of one streamed model step and its token counts.

#include <QJsonArray>
#include <QSet>
#include <QString>

namespace AnthropicClient {

// Token counts of one attempt; all start at 0.
struct Usage {
  // Summed over "message_start" events; a count in "message_delta" usage is
  // the new total and replaces it.
  qint64 inputTokens = 0;       // message.usage.input_tokens
  qint64 outputTokens = 0;      // "message_delta" usage.output_tokens
  qint64 cacheReadTokens = 0;   // message.usage.cache_read_input_tokens
  qint64 cacheWriteTokens = 0;  // message.usage.cache_creation_input_tokens
  bool operator==(const Usage&) const = default;
};

struct StepResponse {
  QJsonArray contentBlocks;  // reply blocks in stream-index order, filtered
  QString stopReason;        // "end_turn" when the stream gave none
  Usage usage;
  QSet<QString> truncatedToolIds;  // tool calls whose input JSON was incomplete
  bool operator==(const StepResponse&) const = default;
};

}  // namespace AnthropicClient
