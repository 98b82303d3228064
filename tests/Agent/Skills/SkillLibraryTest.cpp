// Skill files: bundled resources, user overrides, name lookup, genre packs
// and the blocks appended to the system prompt.

#include "Agent/Skills/SkillLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/Agent/Tools/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Two scratch folders standing in for the bundled and the user folder.
struct Fixture {
  QTemporaryDir bundled;
  QTemporaryDir user;

  SkillLibrary::Folders folders() const { return {bundled.path(), user.path()}; }
  void bundle(const QString& name, const QByteArray& text = "text") {
    writeFile(bundled.filePath(name), text);
  }
  void add(const QString& name, const QByteArray& text = "text") {
    writeFile(user.filePath(name), text);
  }
};

QStringList names(const QList<SkillLibrary::Skill>& skills) {
  QStringList out;
  for (const auto& s : skills) out.append(s.name);
  return out;
}

}  // namespace

TEST(SkillLibrary, BundledSkillsShipWithTheApplication) {
  const QStringList bundled = names(SkillLibrary::all());
  for (const char* required : {"00-priorities", "01-story", "02-selection", "03-cuts", "04-rhythm",
                               "07-genre-launch-video", "08-ambition", "09-captions-type",
                               "11-talking-head", "12-style-commitment", "14-reference-recreation"})
    EXPECT_TRUE(bundled.contains(required)) << required;
  for (const auto& skill : SkillLibrary::all()) {
    EXPECT_EQ(skill.source, "bundled") << qPrintable(skill.name);
    EXPECT_GT(skill.sizeBytes, 0) << qPrintable(skill.name);
  }
}

TEST(SkillLibrary, UserFileOverridesTheBundledOne) {
  const QString path = SkillLibrary::userDirectory() + "/01-story.md";
  writeFile(path, "# My story rules\nAlways open on the dog.\n");

  int stories = 0;
  for (const auto& skill : SkillLibrary::all()) {
    if (skill.name == "01-story") {
      ++stories;
      EXPECT_EQ(skill.source, "user");
      EXPECT_EQ(skill.sizeBytes, 41);
    }
  }
  EXPECT_EQ(stories, 1);
  const auto text = SkillLibrary::read("01-story.md");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "# My story rules\nAlways open on the dog.\n");
  EXPECT_EQ(SkillLibrary::read("story"), text);
  EXPECT_EQ(SkillLibrary::read("01-story"), text);
  EXPECT_TRUE(SkillLibrary::planBlock("edit my vlog").contains("Always open on the dog."));

  QFile::remove(path);
  EXPECT_NE(SkillLibrary::read("story"), text);
}

TEST(SkillLibrary, OnlyMarkdownFilesAreSkillsAndLookupIsCaseSensitive) {
  Fixture f;
  f.bundle("01-story.md", "  \nstory text\n\n");
  f.add("05-SOUND.MD", "sound text");
  f.add("notes.txt", "not a skill");
  f.add("bad.md", QByteArray("\xff\xfe\xfa", 3));

  EXPECT_EQ(names(SkillLibrary::all(f.folders())), (QStringList{"01-story", "05-SOUND", "bad"}));
  EXPECT_EQ(SkillLibrary::read("05-SOUND", f.folders()), QString("sound text"));
  EXPECT_EQ(SkillLibrary::read("SOUND.md", f.folders()), QString("sound text"));
  EXPECT_EQ(SkillLibrary::read("Story", f.folders()), std::nullopt);
  EXPECT_EQ(SkillLibrary::read("notes", f.folders()), std::nullopt);
  EXPECT_EQ(SkillLibrary::read("bad", f.folders()), std::nullopt);  // not UTF-8
  EXPECT_EQ(SkillLibrary::read("missing", f.folders()), std::nullopt);

  // A missing folder contributes nothing.
  const SkillLibrary::Folders none{std::nullopt, f.user.filePath("absent")};
  EXPECT_TRUE(SkillLibrary::all(none).isEmpty());
  EXPECT_EQ(SkillLibrary::leanBlock(none), QString());
}

TEST(SkillLibrary, GenrePackFollowsTheBriefsWords) {
  struct Case {
    const char* brief;
    const char* pack;  // null: none
  };
  const Case cases[] = {
      {"Recreate this launch video", "14-reference-recreation"},
      {"Turn the interview into a podcast clip", "11-talking-head"},
      {"Make a promo for the app", "07-genre-launch-video"},
      {"Make a reel from this", "09-captions-type"},
      {"Can you make it shorter", "09-captions-type"},
      {"Make it feel like an ad", nullptr},
      {"an ad for shoes", "07-genre-launch-video"},
      {"Tidy up the colour", nullptr},
  };
  for (const Case& c : cases) {
    const auto pack = SkillLibrary::genrePack(QString::fromUtf8(c.brief));
    if (c.pack)
      EXPECT_EQ(pack, QString::fromUtf8(c.pack)) << c.brief;
    else
      EXPECT_EQ(pack, std::nullopt) << c.brief;
  }

  // A pack whose skill is absent gives way to the next one that matches.
  Fixture f;
  f.bundle("07-genre-launch-video.md");
  EXPECT_EQ(SkillLibrary::genrePack("Recreate this launch video", f.folders()),
            QString("07-genre-launch-video"));
}

TEST(SkillLibrary, PlanBlockInlinesThePlanSetAndListsTheRest) {
  Fixture f;
  f.bundle("03-cuts.md", "\nCut on gaps.\n");
  f.bundle("01-story.md", "Open on the hook.");
  f.bundle("05-sound.md", "Speech first.");
  f.bundle("09-captions-type.md", "Big captions.");

  EXPECT_EQ(SkillLibrary::planSetNames("tidy this", f.folders()),
            (QStringList{"01-story", "03-cuts"}));
  EXPECT_EQ(SkillLibrary::planSetNames("a reel", f.folders()),
            (QStringList{"01-story", "03-cuts", "09-captions-type"}));

  EXPECT_EQ(
      SkillLibrary::planBlock("a reel", f.folders()),
      "\nEDITORIAL DOCTRINE (loaded for the plan phase — these are the house standards; the plan "
      "must obey them and cite the priority hierarchy when trading rules off):\n"
      "### skill: 01-story\nOpen on the hook.\n\n"
      "### skill: 03-cuts\nCut on gaps.\n\n"
      "### skill: 09-captions-type\nBig captions.\n\n"
      "Other skills on disk, read on demand with read_skill: 05-sound, 09-captions-type.");
  EXPECT_EQ(
      SkillLibrary::leanBlock(f.folders()),
      "\nEditorial skills on disk (read one with read_skill when a decision in its area comes up): "
      "01-story, 03-cuts, 05-sound, 09-captions-type.");

  // Without any plan-set skill the plan block is the lean block.
  Fixture g;
  g.bundle("05-sound.md");
  EXPECT_EQ(SkillLibrary::planBlock("edit my vlog", g.folders()),
            SkillLibrary::leanBlock(g.folders()));
}
