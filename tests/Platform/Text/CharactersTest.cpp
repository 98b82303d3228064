// Counting and cutting text by the characters a reader sees.

#include "Platform/Text/Characters.h"

#include <gtest/gtest.h>

namespace {

TEST(Characters, CountAndCutByUserPerceivedCharacters) {
  const QString combining = QStringLiteral("e\u0301te\u0301");  // "été", decomposed
  const QString flags = QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA");  // two flags
  struct Case {
    QString text;
    qsizetype count;
    qsizetype n;
    QString first;
  };
  const QList<Case> cases{
      {"beach", 5, 3, "bea"},
      {"", 0, 3, ""},
      {"ab", 2, 0, ""},
      {"ab", 2, 10, "ab"},
      {combining, 3, 1, QStringLiteral("e\u0301")},
      {flags, 2, 1, QStringLiteral("\U0001F1EB\U0001F1F7")},
      {"a\r\nb", 3, 2, "a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(Characters::count(c.text), c.count);
    EXPECT_EQ(Characters::first(c.text, c.n), c.first);
  }
}

}  // namespace
