#include "Engine/Footage/GemmaTokenizer.h"

#include "Engine/Footage/VisualSearchError.h"

GemmaTokenizer::GemmaTokenizer(const QString&) {
  throw VisualSearchError::tokenizer(QStringLiteral("unreadable tokenizer.json"));
}

std::vector<int32_t> GemmaTokenizer::encode(const QString&, int length) const {
  std::vector<int32_t> ids(static_cast<size_t>(std::max(length, 1)), pad());
  ids.front() = eos_;
  return ids;
}
