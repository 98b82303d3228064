#pragma once
// Text counted the way a reader sees it: one user-perceived character
// (grapheme cluster) per count, so an accented letter or an emoji written
// with several code points counts once. Pure; any thread.

#include <QString>

namespace Characters {

qsizetype count(const QString& text);
// The first `n` characters of `text` (all of it when it is shorter).
QString first(const QString& text, qsizetype n);

}  // namespace Characters
