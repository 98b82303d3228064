// Separating a clip's sound onto a lane that is free for it.

#include "Engine/Edit/EditorOpsSeparateSound.h"

#include "Engine/Edit/EditFixtures.h"

namespace {

using namespace EditFixtures;

TEST(SeparateSound, LandsOnTheFirstOpenLaneAndUndoesInOneStep) {
  ProjectStore store;
  ProjectState s;
  const VideoClip clip = video(2, 4);
  s.clips = {clip};
  s.audio = {sound(0, 3, 0), sound(5.5, 2, 1), sound(0, 2, 2)};
  s.lockedAudioTracks = {3};
  store.load(s);
  const CheckEveryStep checked(store);
  // A1 and A2 overlap the clip's 2...6 s, A3 ends before it; A4 is locked.
  EXPECT_EQ(EditorOps::openAudioTrack(2, 4, 0, store.state()), 2);
  EXPECT_EQ(EditorOps::separateAudioToOpenTrack(clip.id, store),
            EditorOps::SeparateSound::separated);
  const AudioClip& separated = store.state().audio.last();
  EXPECT_EQ(separated.track, 2);
  EXPECT_EQ(separated.linkID, findClip(store.state(), clip.id)->linkID);
  EXPECT_EQ(store.undoStack().size(), 1);
  store.undo();
  EXPECT_TRUE(sameDocument(store.state(), s));
  store.redo();
  EXPECT_EQ(store.state().audio.size(), 4);
}

TEST(SeparateSound, RefusalsRecordNothing) {
  ProjectState s;
  const VideoClip fast = video(0, 2, 0, 1.5);
  VideoClip muted = video(2, 2);
  muted.isMuted = true;
  const VideoClip boxedIn = video(4, 2);
  s.clips = {fast, muted, boxedIn};
  for (int lane = 0; lane < 7; ++lane) s.audio.append(sound(4, 2, lane));
  s.lockedAudioTracks = {7};
  struct Case {
    const char* name;
    QUuid id;
    EditorOps::SeparateSound outcome;
  };
  const Case cases[] = {
      {"unknown", QUuid::createUuid(), EditorOps::SeparateSound::refused},
      {"muted", muted.id, EditorOps::SeparateSound::refused},
      {"not at speed 1", fast.id, EditorOps::SeparateSound::retimed},
      {"busy lanes and a locked last one", boxedIn.id, EditorOps::SeparateSound::noOpenTrack},
  };
  ProjectStore store;
  store.load(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const History before(store);
    EXPECT_EQ(EditorOps::separateAudioToOpenTrack(c.id, store), c.outcome);
    expectUntouched(store, before);
  }
}

}  // namespace
