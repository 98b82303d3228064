// A run of edits checked by the timeline checker after every step, then
// undone and redone as a whole.

#include "EditFixtures.h"

#include "Engine/Edit/EditorOpsMore.h"

#include <functional>

using namespace EditFixtures;

TEST(EditRoundTrip, EditsLeaveNoOverlapsAndUndoRedoRestoreEveryStep) {
  ProjectState s;
  VideoClip a = video(0, 4, 0);
  AudioClip aSound = sound(0, 4, 0);
  linkPair(a, aSound);
  const VideoClip b = video(4, 3, 0);
  const VideoClip c = video(7, 2, 0);
  const VideoClip top = video(2, 3, 1);
  s.clips = {a, b, c, top};
  s.audio = {aSound};
  ProjectStore store;
  store.load(s);

  QList<QUuid> pasted;
  const std::pair<const char*, std::function<bool()>> steps[] = {
      {"nudge the upper clip", [&] { return EditorOps::nudge({top.id}, 5.0 / 30, store); }},
      {"slow the middle clip", [&] { return EditorOps::setSpeed(b.id, 0.5, store); }},
      {"paste over the middle",
       [&] {
         pasted = EditorOps::pasteAll({top}, {}, {}, 5, EditorOps::DropMode::overwrite, store);
         return !pasted.isEmpty();
       }},
      {"duplicate the first picture later",
       [&] {
         return !EditorOps::duplicateDrop({a.id}, 20, 0, 0, EditorOps::DropMode::insert, store)
                     .isEmpty();
       }},
      {"separate the last clip's sound", [&] { return EditorOps::separateAudio(c.id, store); }},
      {"ripple delete the pasted clip",
       [&] { return EditorOps::rippleDeleteMeasured({pasted.value(0)}, store).has_value(); }},
      {"delete the first picture", [&] { return EditorOps::deleteItems({a.id}, store); }},
      {"close the gap it left", [&] { return EditorOps::closeGap(1, 0, store); }},
  };
  QList<ProjectState> documents{store.state()};
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(step());
    EXPECT_EQ(structuralFaults(store.state()), QStringList());
    documents.append(store.state());
  }
  for (qsizetype i = documents.size() - 2; i >= 0; --i) {
    store.undo();
    EXPECT_TRUE(sameDocument(store.state(), documents[i])) << "undo to step " << i;
  }
  for (qsizetype i = 1; i < documents.size(); ++i) {
    store.redo();
    EXPECT_TRUE(sameDocument(store.state(), documents[i])) << "redo to step " << i;
  }
}
