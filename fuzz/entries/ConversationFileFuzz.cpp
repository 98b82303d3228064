// Conversation files: one that reads writes back, reads back equal and
// writes the same bytes again. Text that is not valid Unicode (a lone
// surrogate escaped in the JSON) is written with replacement characters, so
// such a file need only settle after one round.

#include "Agent/Session/ConversationStore.h"
#include "fuzz/FuzzTargets.h"

namespace {

bool validText(const ConversationStore::Snapshot& snapshot) {
  for (const ConversationStore::Snapshot::Entry& e : snapshot.entries) {
    QStringList texts = e.toolChips + e.chipFailures;
    texts << e.role << e.text << e.contextLabel.value_or(QString());
    for (const QString& text : texts)
      if (!QStringView(text).isValidUtf16()) return false;
  }
  return true;
}

}  // namespace

int QorFuzz::conversationFile(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<ConversationStore::Snapshot> read = ConversationStore::decode(bytes);
  if (!read) return 0;
  const QByteArray written = ConversationStore::encode(*read);
  const std::optional<ConversationStore::Snapshot> again = ConversationStore::decode(written);
  check(again.has_value(), "a conversation that reads writes back readable");
  if (validText(*read)) check(*again == *read, "a conversation reads back equal");
  check(ConversationStore::encode(*again) == written, "a conversation writes the same bytes again");
  return 0;
}
