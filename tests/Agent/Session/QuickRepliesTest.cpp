#include "Agent/Session/QuickReplies.h"

#include <gtest/gtest.h>

namespace {

const QStringList kYesNo = {"Yes, go ahead", "Not now"};

TEST(QuickReplies, ChipsFromTheClosingQuestion) {
  const QString eightWords = "Should I trim one two three four five six seven or the end?";
  struct Case {
    const char* name;
    QString text;
    QStringList chips;
  };
  const Case cases[] = {
      {"either/or after a lead",
       "I trimmed the intro. Want me to tighten the middle or the end?",
       {"Tighten the middle", "The end"}},
      {"plain yes/no", "Should I keep going?", kYesNo},
      {"a declining second option", "Do you want to trim it or not?", kYesNo},
      {"an option of eight words", eightWords, kYesNo},
      {"no lead", "What do you think?", {}},
      {"no lead, short", "Ready?", {}},
      {"too short", "OK?", {}},
      {"bold closing marks", "Done. **Should I keep going?**", kYesNo},
      {"closing straight quote", "Should I keep going?\"", kYesNo},
      {"closing curly quote", "Should I keep going?\u201D", kYesNo},
      {"closing parenthesis", "(Should I keep going?)", {}},
      {"underscores read as spaces",
       "Should I use the_wide_shot or the close-up?",
       {"Use the wide shot", "The close-up"}},
      {"the question after the last sentence", "Cut the intro? Or the outro?", {}},
      {"leads in table order", "Should I trim it or fade it?", {"Trim it", "Fade it"}},
      {"leads are plain prefixes", "Shallow focus here or there?", {"Ow focus here", "There"}},
      {"the last or splits",
       "Want me to keep the music or the voice or both?",
       {"Keep the music or the voice", "Both"}},
      {"no question at the end", "All done.", {}},
      {"220 characters is too long", "Should I " + QString(210, 'a') + " or b?", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuickReplies::options(c.text), c.chips);
  }
}

}  // namespace
