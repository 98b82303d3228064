#pragma once
// Pieces of the context texts the inspectors hand to the agent with a refine
// request. A clip's name is quoted inside those texts, so it is made safe to
// quote first: line breaks become spaces, the curly quotation marks become
// straight ones (a name can then never close its own quotation), and it is
// cut at 80 user-perceived characters.

#include <QString>
#include <QUuid>

namespace RefineContext {

inline constexpr int kNameLimit = 80;

QString clipName(const QString& name);

// The id in its standard text form: upper-case hex groups, no braces.
QString clipID(const QUuid& id);

}  // namespace RefineContext
