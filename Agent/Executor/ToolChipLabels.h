#pragma once
// The short present-participle phrase the chat shows for a tool call while
// the agent works ("Moving a clip to 12.3s"), also used as the session's
// current action. A tool's spec carries its label rule (ToolSpec::chipLabel,
// built from the helpers here); the provider's web search has its own, and a
// tool without a rule shows its name in words. Pure.

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace ToolChipLabels {

// Reads tool input fields by the label rules: numbers include Booleans,
// strings are only strings, lists are arrays of anything.
struct Input {
  QJsonObject fields;

  std::optional<double> number(const char* key) const;
  std::optional<QString> string(const char* key) const;
  std::optional<qsizetype> count(const char* key) const;
  // "%.1fs" of a number field.
  std::optional<QString> seconds(const char* key) const;
};

using Rule = std::function<QString(const Input&)>;

// "×", as in "Setting speed to 2×".
inline const QString kTimes = QStringLiteral("\u00D7");

// The first `n` characters of `text` in curly quotes.
QString quoted(const QString& text, int n);
// The last component of a path; trailing slashes are ignored, so
// "/media/me/Card/" gives "Card" and "/" gives "/".
QString lastComponent(const QString& path);

// A label that does not depend on the input.
Rule fixed(const char* text);
// "<prefix><quoted field text><suffix>" when the field is a string, else
// `otherwise`.
Rule withString(const char* key, const char* prefix, int maxChars, const char* otherwise,
                const char* suffix = "");
// "<prefix><seconds>" when the field is a number, else `otherwise`.
Rule withSeconds(const char* key, const char* prefix, const char* otherwise);
// "Looking for <quoted query>", else "Looking for a shot".
Rule lookingFor();

// `toolUse` is a tool-use block: "name" (string) and "input" (object). A
// missing or non-string name counts as "tool"; a missing or non-object input
// as empty, which yields the input-free form of the label.
QString chipLabel(const QJsonObject& toolUse);

}  // namespace ToolChipLabels
