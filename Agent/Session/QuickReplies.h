#pragma once
// Reply chips for an assistant message that ends with a yes/no question: the
// two sides of an either/or question ("…tighten the middle or the end?" gives
// "Tighten the middle" and "The end"), else "Yes, go ahead" / "Not now".
// Pure. Lengths are in user-perceived characters.

#include <QStringList>

#include <optional>
#include <utility>

namespace QuickReplies {

// The 34 openings of a yes/no question, in the order they are tried.
const QStringList& yesNoLeads();

// Either no chips or exactly two.
QStringList options(const QString& text);

// The text's closing question, 4 to 219 characters long.
std::optional<QString> closingQuestion(const QString& text);

// The two sides of `question` after its `lead`, when each has 1 to 7 words
// and the second is not a declining answer.
std::optional<std::pair<QString, QString>> eitherOr(const QString& question, const QString& lead);

}  // namespace QuickReplies
