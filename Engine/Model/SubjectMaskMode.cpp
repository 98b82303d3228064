#include "Engine/Model/SubjectMaskMode.h"

#include "Platform/Json.h"

#include <QStringList>

#include <utility>

namespace {
const QString kTrackPrefix = QStringLiteral("track:");
}

QString SubjectMaskMode::rawValue() const {
  switch (kind) {
    case Kind::tracked:
      return kTrackPrefix + prompt;
    case Kind::person:
      return QStringLiteral("person");
    case Kind::foreground:
      return QStringLiteral("foreground");
  }
  return {};
}

std::optional<SubjectMaskMode> SubjectMaskMode::fromRawValue(const QString& raw) {
  if (raw == QLatin1String("person")) return person();
  if (raw == QLatin1String("foreground")) return foreground();
  if (raw.startsWith(kTrackPrefix)) {
    const QString prompt = normalize(raw.mid(kTrackPrefix.size()));
    if (!prompt.isEmpty()) return tracked(prompt);
  }
  return std::nullopt;
}

QString SubjectMaskMode::normalize(const QString& prompt) {
  // Unicode white space and line breaks, U+2028 and U+0085 included.
  QStringList words;
  QString word;
  for (const QChar c : prompt.toLower()) {
    if (c.isSpace()) {
      if (!word.isEmpty()) words.append(std::exchange(word, QString()));
    } else {
      word.append(c);
    }
  }
  if (!word.isEmpty()) words.append(word);
  return words.join(QLatin1Char(' '));
}

std::optional<SubjectMaskMode> readSubjectMaskMode(const JsonReader& reader, const QString& key) {
  const std::optional<QString> raw = reader.optionalString(key);
  if (!raw) return std::nullopt;
  std::optional<SubjectMaskMode> mode = SubjectMaskMode::fromRawValue(*raw);
  if (!mode) reader.fail(key, QStringLiteral("not a matte mode: \"%1\"").arg(*raw));
  return mode;
}
