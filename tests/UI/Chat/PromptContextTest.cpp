// The texts a prompt travels with: the selection's description, the note
// for the model, the prompt with a link, and what counts as content, a
// pasted path and an attachable file.

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Model/ProjectState.h"
#include "Platform/UserDefaults.h"
#include "UI/Chat/PromptContext.h"
#include "UI/Chat/VideoLinks.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

VideoClip clip(const QString& name, qint64 track = 0) {
  VideoClip c;
  c.name = name;
  c.track = track;
  return c;
}

struct SelectionFixture : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/d.conf")};
  EditorUIState ui{defaults, ShortcutPreset::qor};
  ProjectState state;
};

TEST_F(SelectionFixture, ManyItemsListFiveNamesAndEveryId) {
  for (const char* n : {"A", "B", "C", "D", "E", "F"}) state.clips.append(clip(n));
  QSet<QUuid> six;
  for (const VideoClip& c : state.clips) six.insert(c.id);
  ui.select(six, state.clips[0].id);
  auto sel = PromptContext::selection(state, ui);
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->label, "6 items");
  EXPECT_EQ(sel->icon, "square.stack");
  EXPECT_TRUE(sel->detail.startsWith("6 items selected (A, B, C, D, E, …) with ids: "))
      << sel->detail.toStdString();
  for (const VideoClip& c : state.clips) EXPECT_TRUE(sel->detail.contains(uuidText(c.id)));

  // Five: no ellipsis. An id that matches nothing still counts and is listed.
  QSet<QUuid> five;
  for (int i = 0; i < 4; ++i) five.insert(state.clips[i].id);
  const QUuid stray = QUuid::createUuid();
  five.insert(stray);
  ui.select(five, state.clips[0].id);
  sel = PromptContext::selection(state, ui);
  ASSERT_TRUE(sel);
  EXPECT_TRUE(sel->detail.startsWith("5 items selected (A, B, C, D) with ids: "))
      << sel->detail.toStdString();
  EXPECT_TRUE(sel->detail.contains(uuidText(stray)));
}

TEST_F(SelectionFixture, OneItemIsDescribedByKind) {
  state.clips.append(clip("Interview", 1));
  AudioClip music;
  music.name = "Music";
  music.track = 1;
  state.audio.append(music);
  MotionClip title;
  title.name = "Title";
  state.motions.append(title);

  struct Case {
    const char* name;
    QUuid id;
    std::optional<MotionFocusTarget> focus;
    QString label, icon, detail;
  };
  const Case cases[] = {
      {"video clip", state.clips[0].id, std::nullopt, "Interview", "film",
       "the clip “Interview” (id " + uuidText(state.clips[0].id) + ") on V2"},
      {"audio clip on A2", music.id, std::nullopt, "Music", "waveform",
       "the audio item “Music” (id " + uuidText(music.id) + ") on A2"},
      {"motion clip", title.id, std::nullopt, "Title", "textformat",
       "the motion clip “Title” (id " + uuidText(title.id) + ") on V1"},
      {"motion focus without a named element",
       title.id,
       MotionFocusTarget{title.id, {7}, std::nullopt},
       "Title › element",
       "scope",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.select({c.id}, c.id);
    ui.setMotionFocus(c.focus);
    const auto sel = PromptContext::selection(state, ui);
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->label, c.label);
    EXPECT_EQ(sel->icon, c.icon);
    if (!c.detail.isEmpty()) {
      EXPECT_EQ(sel->detail, c.detail);
    }
  }

  ui.setMotionFocus(std::nullopt);
  ui.setPrimaryClipID(QUuid::createUuid());  // matches nothing
  EXPECT_FALSE(PromptContext::selection(state, ui));
}

TEST(PromptContext, MessageJoinsSelectionLineAndAttachment) {
  const PromptContext::Selection sel{"Interview", "film", "the clip “Interview”"};
  const QUrl file = QUrl::fromLocalFile("/footage/ref.mov");

  const auto none = PromptContext::message(std::nullopt, std::nullopt);
  EXPECT_FALSE(none.text);
  EXPECT_FALSE(none.label);

  const auto selected = PromptContext::message(sel, std::nullopt);
  EXPECT_EQ(selected.text,
            "The user has the clip “Interview” selected. When their message could "
            "refer to it, act on that one.");
  EXPECT_EQ(selected.label, "Interview");

  const auto attached = PromptContext::message(std::nullopt, file);
  ASSERT_TRUE(attached.text);
  EXPECT_FALSE(attached.label);
  EXPECT_TRUE(attached.text->startsWith(
      "The user attached a media file with this message: /footage/ref.mov\nDecide what it is "
      "FROM THEIR WORDS — never assume:\n- If they want it edited"));
  EXPECT_TRUE(attached.text->contains("or say \"like this\", it is a REFERENCE"));
  EXPECT_TRUE(attached.text->endsWith("say in one line what you decided."));
  EXPECT_EQ(attached.text->count('\n'), 4);

  const auto both = PromptContext::message(sel, file);
  EXPECT_EQ(*both.text, *selected.text + "\n" + *attached.text);
}

TEST(PromptContext, PromptTextAndContentRules) {
  const QUrl link("https://youtu.be/abc123");
  struct Case {
    const char* name;
    QString draft;
    std::optional<QUrl> link;
    QString prompt;
    bool sendable;
    bool hasContent;
  };
  const Case cases[] = {
      {"words", "cut it", std::nullopt, "cut it", true, true},
      {"only spaces", "   \t ", std::nullopt, "   \t ", false, false},
      {"only line breaks pass and go unchanged", "\n\n", std::nullopt, "\n\n", true, false},
      {"spaces with a link", "   ", link, "https://youtu.be/abc123", true, true},
      {"words with a link", "  like this \n", link, "like this\nhttps://youtu.be/abc123", true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString prompt = PromptContext::promptText(c.draft, c.link);
    EXPECT_EQ(prompt, c.prompt);
    EXPECT_EQ(PromptContext::isSendable(prompt), c.sendable);
    EXPECT_EQ(PromptContext::draftHasContent(c.draft, c.link), c.hasContent);
  }
}

TEST(VideoLinks, FindsPlatformPostsAndTidies) {
  const QString text =
      "look https://www.youtube.com/watch?v=abcdefghijk and  https://vimeo.com/123, "
      "not https://example.com/watch?v=1 or https://youtube.com/about";
  const auto found = VideoLinks::links(text);
  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found[0].url, QUrl("https://www.youtube.com/watch?v=abcdefghijk"));
  EXPECT_EQ(found[1].url, QUrl("https://vimeo.com/123"));  // the comma is not part of it
  EXPECT_TRUE(VideoLinks::links("no links here").isEmpty());
  EXPECT_EQ(VideoLinks::tidied("  a  \t b \nc  "), "a b\nc");
  EXPECT_EQ(VideoLinks::stripped("see https://youtu.be/x1x1x1x1x1x now"), "see now");
}

TEST(VideoLinks, PillLabelNamesTheVideo) {
  const struct {
    const char* name;
    const char* url;
    const char* label;
  } cases[] = {
      {"a watch page keeps its id", "https://www.youtube.com/watch?v=abcdefghijk",
       "www.youtube.com/watch?v=abcdefghijk"},
      {"start time and playlist are left out",
       "https://www.youtube.com/watch?list=PL1&v=abcdefghijk&t=42s",
       "www.youtube.com/watch?v=abcdefghijk"},
      {"a short link names it in the path", "https://youtu.be/x1x1x1x1x1x?t=3",
       "youtu.be/x1x1x1x1x1x"},
      {"a post without a query", "https://vimeo.com/123", "vimeo.com/123"},
      {"an empty id adds nothing", "https://www.youtube.com/watch?v=&t=1", "www.youtube.com/watch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VideoLinks::label(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.label));
  }
}

}  // namespace
