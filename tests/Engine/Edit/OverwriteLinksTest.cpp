// Overwrite clearing and link groups: each covered clip goes with the link
// group it has at its turn, after the links emptied by earlier removals were
// dropped.

#include "EditFixtures.h"

namespace {

using namespace EditFixtures;

struct Fixture {
  ProjectState state;
  VideoClip first;    // track 1, 0...2, linked to `partner`
  AudioClip partner;  // audio track 0
  VideoClip covered;  // track 1, 2...4, shares a link with `far` and no sound
  VideoClip far;      // track 3, 10...12
};

// `danglingFirst` puts the clip with the soundless link before the linked
// pair in document order.
Fixture fixture(bool danglingFirst) {
  Fixture f;
  f.first = video(0, 2, 1);
  f.partner = sound(0, 2, 0);
  linkPair(f.first, f.partner);
  f.covered = video(2, 2, 1);
  f.far = video(10, 2, 3);
  f.covered.linkID = f.far.linkID = QUuid::createUuid();
  f.state.videoTrackCount = 4;
  f.state.clips = danglingFirst ? QList<VideoClip>{f.covered, f.first, f.far}
                                : QList<VideoClip>{f.first, f.covered, f.far};
  f.state.audio = {f.partner};
  return f;
}

TEST(OverwriteLinks, EachRemovalSeesTheLinksLeftByTheOnesBefore) {
  struct Case {
    const char* name;
    bool danglingFirst;
    bool excludePartner;
    bool farKept;      // `far` survives the clearing
    bool partnerKept;  // the sound of `first` survives
  };
  const std::vector<Case> cases{
      // The pair goes first; its removal drops the soundless link, so the
      // covered clip then goes alone.
      {"linked pair first", false, false, true, false},
      // Met before any removal, the soundless link still groups the far clip.
      {"soundless link first", true, false, false, false},
      // An excluded sound stays, without a link.
      {"partner excluded", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f = fixture(c.danglingFirst);
    QSet<QUuid> excluding;
    if (c.excludePartner) excluding.insert(f.partner.id);
    EditorOps::clearVideoRange({{0, 4}}, 1, excluding, f.state);

    EXPECT_EQ(findClip(f.state, f.first.id), nullptr);
    EXPECT_EQ(findClip(f.state, f.covered.id), nullptr);
    const VideoClip* far = findClip(f.state, f.far.id);
    ASSERT_EQ(far != nullptr, c.farKept);
    if (far) {
      EXPECT_FALSE(far->linkID.has_value());
    }
    const AudioClip* partner = findAudio(f.state, f.partner.id);
    ASSERT_EQ(partner != nullptr, c.partnerKept);
    if (partner) {
      EXPECT_FALSE(partner->linkID.has_value());
    }
  }
}

}  // namespace
