#pragma once
// Counting the characters of motion text the way a reader sees them: one
// user-perceived character (grapheme cluster) per count, so an accented
// letter or an emoji written with several code points counts once. Pure;
// safe on any thread.

#include <QString>

namespace MotionTextCount {

// Every character, whitespace included.
int characters(const QString& text);
// The characters that are not whitespace.
int visibleCharacters(const QString& text);
// The pieces between runs of whitespace, empty pieces not counted.
int words(const QString& text);
// The pieces between "\n" characters, empty pieces not counted.
int lines(const QString& text);

}  // namespace MotionTextCount
