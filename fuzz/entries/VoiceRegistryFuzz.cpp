// The learned-voice registry's files: the catalogue ("voices.json") and the
// withdrawn list, the same bytes as each. Every entry that reads writes
// back, reads back equal and writes the same JSON again, with its date in
// whole UTC seconds; the withdrawn ids are unique. A change writes the
// entries read plus the new one, which a registry opened afresh reads back
// equal; a catalogue that did not read whole is first kept byte for byte.

#include "Engine/Generation/VoiceRegistry.h"
#include "fuzz/FuzzTargets.h"
#include "Platform/Log.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>

namespace {

using QorFuzz::check;

bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(bytes) == bytes.size() && file.flush();
}

QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether every byte of the catalogue reads: one array of whole entries.
bool readsWhole(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return false;
  for (const QJsonValue& v : doc.array())
    if (!GlobalVoice::fromJson(v)) return false;
  return true;
}

void checkEntry(const GlobalVoice& v) {
  check(
      v.createdAt.isValid() && v.createdAt.timeSpec() == Qt::UTC && v.createdAt.time().msec() == 0,
      "an entry's date is in whole UTC seconds");
  check(std::isfinite(v.sampleSeconds), "an entry's sample seconds are finite");
  const QJsonObject written = v.toJson();
  const std::optional<GlobalVoice> again = GlobalVoice::fromJson(written);
  check(again.has_value(), "a written entry reads");
  check(*again == v, "a written entry reads back equal");
  check(again->toJson() == written, "a reread entry writes the same JSON");
}

// Log lines of skipped entries would drown the fuzzer's output.
struct QuietLog {
  QuietLog() {
    Log::setSink([](const QString&) {});
  }
  ~QuietLog() { Log::setSink(nullptr); }
};

}  // namespace

int QorFuzz::voiceRegistry(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  static QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/qor-fuzz-voices-XXXXXX"));
  const QString folder = scratch.path() + QStringLiteral("/data");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QuietLog quiet;

  QList<GlobalVoice> entries;
  {
    VoiceRegistry registry(folder);
    if (!writeBytes(registry.cataloguePath(), bytes) ||
        !writeBytes(registry.withdrawnPath(), bytes))
      return 0;
    entries = registry.entries();
    for (const GlobalVoice& v : entries) checkEntry(v);
    const QStringList withdrawn = registry.withdrawn();
    check(QSet<QString>(withdrawn.begin(), withdrawn.end()).size() == withdrawn.size(),
          "a withdrawn id is listed once");

    GlobalVoice added;
    added.name = QStringLiteral("Fuzz");
    added.voiceId = QStringLiteral("fuzz-voice-id");
    if (!registry.registerVoice(added)) return 0;
    check(!registry.isWithdrawn(added.voiceId), "a registered voice is not withdrawn");
    if (!readsWhole(bytes))
      check(readBytes(registry.setAsidePath()) == bytes,
            "a catalogue that did not read whole is kept byte for byte");
    entries.removeIf([&](const GlobalVoice& v) { return v.voiceId == added.voiceId; });
    entries.prepend(added);
    check(registry.entries() == entries, "a change keeps the entries read and adds the new one");
  }
  VoiceRegistry reopened(folder);
  check(reopened.entries() == entries, "a written catalogue reads back equal");
  return 0;
}
