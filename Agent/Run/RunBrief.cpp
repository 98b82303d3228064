#include "Agent/Run/RunBrief.h"

#include <QStringList>

namespace RunBrief {

QString wireText(const QString& trimmedMessage, const std::optional<QString>& context) {
  if (!context) return trimmedMessage;
  return QStringLiteral("<selection>") + *context + QStringLiteral("</selection>\n") +
         trimmedMessage;
}

bool isCreativeBrief(const QString& text) {
  static const QStringList kPhrases = {"interesting", "engaging",  "better",
                                       "improve",     "polish",    "punchy",
                                       "punchier",    "spice",     "cool",
                                       "cinematic",   "pro",       "professional",
                                       "style",       "stylish",   "vibe",
                                       "feel",        "fun",       "dynamic",
                                       "energy",      "energetic", "pop",
                                       "wow",         "impress",   "jazz",
                                       "juice",       "elevate",   "something with",
                                       "do something"};
  const QString lower = text.toLower();
  return std::any_of(kPhrases.begin(), kPhrases.end(),
                     [&](const QString& p) { return lower.contains(p); });
}

bool isBigJob(const QList<MediaAsset>& library) {
  double seconds = 0;
  for (const MediaAsset& asset : library) seconds += asset.duration;
  return seconds / 60 > 30 || library.size() > 20;
}

int promptWords(const QString& text) {
  return int(text.split(QChar(u' '), Qt::SkipEmptyParts).size());
}

}  // namespace RunBrief
