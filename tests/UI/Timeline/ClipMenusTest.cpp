// The context menus of real clip blocks: which entries show and are
// enabled, and which clips each entry acts on.

#include "ClipViewsFixture.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using namespace ClipViewsTest;

QStringList titles(const QMenu& menu) {
  QStringList out;
  for (const QAction* a : menu.actions())
    out << (a->isSeparator() ? QStringLiteral("--") : a->text());
  return out;
}

QAction* entry(const QMenu& menu, const QString& title) {
  for (QAction* a : menu.actions())
    if (a->text() == title) return a;
  return nullptr;
}

struct Menus : ClipViews {
  std::unique_ptr<QMenu> menuOf(const QUuid& id) {
    auto menu = body->contextMenuAt(centre(id));
    EXPECT_TRUE(menu);
    return menu;
  }
  void choose(const QUuid& id, const QString& title, const QString& sub = QString()) {
    auto menu = menuOf(id);
    QAction* a = entry(*menu, title);
    ASSERT_TRUE(a) << title.toStdString();
    if (!sub.isEmpty()) {
      ASSERT_TRUE(a->menu());
      a = entry(*a->menu(), sub);
      ASSERT_TRUE(a) << sub.toStdString();
    }
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    settle();
  }
};

TEST_F(Menus, EntriesActOnTheSelectionOnlyWhenItHoldsTheClickedClip) {
  struct Case {
    const char* name;
    QSet<QUuid> selection;
    QUuid clicked;
    QSet<QUuid> labelled;
  };
  const Case cases[] = {
      {"unselected clip: that clip alone", {u.id, t.id}, lv.id, {lv.id}},
      {"selected clip: the whole selection", {u.id, t.id, la.id}, u.id, {u.id, t.id, la.id}},
  };
  const ProjectState original = s.store.state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.store.load(original);
    settle();
    s.ui.select(c.selection, c.clicked);
    choose(c.clicked, "Label", "olive");
    QSet<QUuid> labelled;
    for (const VideoClip& v : s.store.state().clips)
      if (v.label == ClipLabel::olive) labelled.insert(v.id);
    for (const AudioClip& a : s.store.state().audio)
      if (a.label == ClipLabel::olive) labelled.insert(a.id);
    EXPECT_EQ(labelled, c.labelled);
    EXPECT_EQ(s.store.undoStack().size(), 1);
  }
  // Delete on an unselected clip deletes it alone and clears the selection.
  s.store.load(original);
  settle();
  s.ui.select({u.id}, u.id);
  choose(t.id, "Delete");
  EXPECT_FALSE(clip(t.id));
  EXPECT_TRUE(clip(u.id));
  EXPECT_TRUE(s.ui.selectedIDs().isEmpty());
}

TEST_F(Menus, CopyOfAnUnselectedLinkedClipTakesItsPartnerAndKeepsTheSelection) {
  s.ui.select({u.id}, u.id);
  choose(lv.id, "Copy");
  EXPECT_EQ(s.ui.selectedIDs(), QSet<QUuid>{u.id});
  const TimelineClipboard c = s.ui.clipboard();
  ASSERT_EQ(c.videos.size(), 1);
  ASSERT_EQ(c.audio.size(), 1);
  EXPECT_EQ(c.videos.first().id, lv.id);
  EXPECT_EQ(c.audio.first().id, la.id);
  EXPECT_TRUE(s.store.undoStack().isEmpty());  // copying is no edit
}

TEST_F(Menus, VideoMenuEntriesFollowTheClip) {
  auto menu = menuOf(u.id);
  EXPECT_EQ(titles(*menu),
            (QStringList{"Cut at playhead", "Dissolve into next", "Copy", "Cut",
                         "Paste at playhead", "Label", "Mute", "Separate audio", "--",
                         "Close gap before", "Ripple delete", "--", "Move to V2", "--", "Delete"}));
  EXPECT_FALSE(entry(*menu, "Paste at playhead")->isEnabled());  // empty clipboard
  EXPECT_EQ(titles(*entry(*menu, "Label")->menu()),
            (QStringList{"no label", "olive", "teal", "sand", "plum", "slate", "moss", "clay"}));
  // A linked clip offers unlinking in place of separating; one on V2 moves to V1.
  EXPECT_TRUE(entry(*menuOf(lv.id), "Unlink audio"));
  EXPECT_FALSE(entry(*menuOf(lv.id), "Separate audio"));
  EXPECT_TRUE(entry(*menuOf(t.id), "Move to V1"));
}

TEST_F(Menus, DissolveNeedsANeighbourWithinTwoHundredths) {
  struct Case {
    const char* name;
    double gap;
    bool enabled;
  };
  const Case cases[] = {{"0.01 s after", 0.01, true}, {"0.03 s after", 0.03, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState d;
    d.frameRate = 30;
    VideoClip first = video(1, 1);
    VideoClip next = video(2 + c.gap, 1);
    d.clips = {first, next};
    load(d);
    EXPECT_EQ(entry(*menuOf(first.id), "Dissolve into next")->isEnabled(), c.enabled);
    if (c.enabled) {
      choose(first.id, "Dissolve into next");
      ASSERT_EQ(s.store.state().transitions.size(), 1);
      EXPECT_DOUBLE_EQ(s.store.state().transitions.first().duration, 0.5);
    }
  }
}

TEST_F(Menus, SeparateLinkAndMuteEntries) {
  // Muted and unlinked: separating is shown but disabled.
  ProjectState d = s.store.state();
  d.clips[d.clips.indexOfId(u.id)].isMuted = true;
  AudioClip loose1 = audio(3, 1, 1);
  AudioClip loose2 = audio(5, 1, 1);
  d.audio << loose1 << loose2;
  load(d);
  auto muted = menuOf(u.id);
  ASSERT_TRUE(entry(*muted, "Separate audio"));
  EXPECT_FALSE(entry(*muted, "Separate audio")->isEnabled());
  EXPECT_TRUE(entry(*muted, "Unmute"));

  struct Case {
    const char* name;
    QSet<QUuid> selection;
    bool offered;
  };
  const Case cases[] = {{"one unlinked sound selected", {loose1.id}, true},
                        {"two unlinked sounds selected", {loose1.id, loose2.id}, false},
                        {"a linked sound does not count", {la.id}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.ui.select(c.selection, std::nullopt);
    EXPECT_EQ(entry(*menuOf(u.id), "Link to selected audio") != nullptr, c.offered);
  }
  s.ui.select({loose1.id}, loose1.id);
  choose(u.id, "Link to selected audio");
  EXPECT_TRUE(clip(u.id)->linkID);
  EXPECT_EQ(clip(u.id)->linkID, sound(loose1.id)->linkID);
  // The sound's menu now offers the way back.
  EXPECT_TRUE(entry(*menuOf(loose1.id), "Unlink from video"));
}

TEST_F(Menus, PasteSelectsExactlyWhatItPasted) {
  s.ui.select({u.id}, u.id);
  choose(u.id, "Copy");
  s.playhead.seek(6);
  s.ui.select({t.id}, t.id);
  choose(t.id, "Paste at playhead");
  const QSet<QUuid> selected = s.ui.selectedIDs();
  ASSERT_EQ(selected.size(), 1);
  const VideoClip* pasted = clip(*selected.cbegin());
  ASSERT_TRUE(pasted);
  EXPECT_NE(pasted->id, u.id);
  EXPECT_DOUBLE_EQ(pasted->timelineStart, 6);
}

TEST_F(Menus, MoveBetweenTheLowestTracksKeepsTheStart) {
  struct Case {
    const char* name;
    qint64 from;
    QString title;
    qint64 to;
  };
  const Case cases[] = {{"V1 to V2", 0, "Move to V2", 1}, {"track 3 to V1", 3, "Move to V1", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState d;
    VideoClip v = video(2, 1, c.from);
    d.clips = {v};
    load(d);
    choose(v.id, c.title);
    EXPECT_EQ(clip(v.id)->track, c.to);
    EXPECT_DOUBLE_EQ(clip(v.id)->timelineStart, 2);
  }
}

TEST_F(Menus, OfflineClipsOfferFindingTheirFileFirst) {
  const QUrl gone = u.sourceURL;  // shared by every fixture picture
  body->setOfflineProbe([gone](const QUrl& url) { return url == gone; });
  auto offline = menuOf(u.id);
  ASSERT_GE(offline->actions().size(), 2);
  EXPECT_EQ(offline->actions()[0]->text(), QStringLiteral("Find this file…"));
  EXPECT_TRUE(offline->actions()[0]->isEnabled());
  EXPECT_TRUE(offline->actions()[1]->isSeparator());

  // It opens the finder; cancelled, nothing changes.
  QString title;
  // Polled until the dialog is up (a single late look would leave it open).
  std::function<void()> cancelWhenUp = [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) {
      QTimer::singleShot(20, cancelWhenUp);
      return;
    }
    title = dialog->windowTitle();
    QTest::keyClick(dialog, Qt::Key_Escape);
  };
  QTimer::singleShot(20, cancelWhenUp);
  const qint64 revision = s.store.revision();
  offline->actions()[0]->trigger();
  EXPECT_EQ(title, QStringLiteral("Find the missing files"));
  EXPECT_EQ(s.store.revision(), revision);
  EXPECT_NE(titles(*menuOf(la.id)).first(), QStringLiteral("Find this file…"));  // sound online
  body->setOfflineProbe([](const QUrl&) { return false; });
  EXPECT_FALSE(entry(*menuOf(u.id), "Find this file…"));
}

}  // namespace
