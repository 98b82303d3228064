// The enhance take card over a real enhancement store, project store and
// playback controller on the offscreen platform, its groups set by the
// test: what it shows for each state of a group, and what its controls
// call, driven with real clicks.

#include "Design/QorButton.h"
#include "Engine/Playback/PlaybackTestPeer.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Takes/EnhanceTakeCard.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeText.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QTest>

namespace {

const QUuid kCardClip = QUuid::fromString(QStringLiteral("{5d7a1c00-0000-4000-8000-00000000e0c1}"));
const QString kCardGroup = QStringLiteral("7f1d2c3b-0000-4000-8000-0000000000c1");

struct EnhanceCard : ::testing::Test {
  ProjectStore store;
  EnhanceTakes takes;
  PlaybackController playback;
  std::unique_ptr<EnhanceTakeCard> card;

  void SetUp() override {
    takes.setStore(&store);
    ProjectState doc;
    doc.clips.append(PlaybackDocs::video(0, 60));
    AudioClip a = PlaybackDocs::sound(12, 8);
    a.id = kCardClip;
    a.name = QStringLiteral("vo take 2");
    doc.audio = {a};
    store.load(doc);
    playback.attach(store);
    EnhanceTakes::Group g;
    g.id = kCardGroup;
    g.clipID = kCardClip;
    g.clipName = a.name;
    g.originalPath = QStringLiteral("/footage/vo.wav");
    g.originalStart = 2;
    g.originalDuration = 8;
    g.isolatedPath = QStringLiteral("/sounds/iso-1.mp3");
    g.strength = 0.65;
    put(g);
    card = std::make_unique<EnhanceTakeCard>(kCardGroup, takes, store, playback);
    card->resize(340, card->cardHeight(340));
    card->show();
  }
  void put(const EnhanceTakes::Group& g) {
    takes.groups.insert(g.id, g);
    takes.announceChanged(g.id);
  }
  EnhanceTakes::Group group() const { return takes.groups.value(kCardGroup); }
  QAbstractButton* option(const QString& label) const {
    for (QAbstractButton* b : card->optionButtons())
      if (b->text() == label) return b;
    return nullptr;
  }
  QStringList selected() const {
    QStringList out;
    if (const std::optional<int> i = EnhanceTakeCard::selectedOption(group()))
      out << EnhanceTakeCard::options()[*i].label;
    return out;
  }
};

TEST_F(EnhanceCard, AnIdleGroupShowsItsStrengthAndClip) {
  EXPECT_EQ(card->title()->text(), QStringLiteral("Voice enhanced"));
  EXPECT_EQ(card->metaLine()->text(), QStringLiteral("vo take 2 \u00b7 noise stripped"));
  EXPECT_EQ(selected(), QStringList{"Natural"});
  EXPECT_TRUE(card->keepButton()->isEnabled());
  EXPECT_TRUE(card->closeButton()->isVisible());

  EnhanceTakes::Group g = group();
  g.strength = 2.0;
  put(g);
  EXPECT_EQ(card->metaLine()->text(), QStringLiteral("vo take 2 \u00b7 studio re-render"));
  EXPECT_EQ(selected(), QStringList{"Studio"});

  g.error = QStringLiteral("The sound studio is busy");
  put(g);
  EXPECT_EQ(card->metaLine()->text(), *g.error);
}

TEST_F(EnhanceCard, ClickingCleanPutsTheCleanVoiceOnTheClip) {
  QTest::mouseClick(option("Clean"), Qt::LeftButton);
  EXPECT_EQ(group().strength, 1.0);
  EXPECT_EQ(store.state().audio.at(0).sourceURL.toLocalFile(), group().isolatedPath);
  EXPECT_EQ(selected(), QStringList{"Clean"});
}

TEST_F(EnhanceCard, StudioWithoutAClonedVoiceShowsTheHintAndCallsNothing) {
  const EnhanceTakes::Group before = group();
  QTest::mouseClick(option("Studio"), Qt::LeftButton);
  EXPECT_EQ(group(), before);  // no render started
  EXPECT_TRUE(card->showsNoVoiceHint());
  EXPECT_EQ(card->metaLine()->text(), QStringLiteral("vo take 2 \u00b7 noise stripped \u00b7 ") +
                                          EnhanceTakeCard::kNoVoiceHint);
}

TEST_F(EnhanceCard, WhileMixingEveryControlButTheCloseIsDisabled) {
  EnhanceTakes::Group g = group();
  g.isWorking = true;
  put(g);
  for (QAbstractButton* b : card->optionButtons())
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  EXPECT_FALSE(card->originalToggle()->isEnabled());
  EXPECT_FALSE(card->keepButton()->isEnabled());
  EXPECT_FALSE(card->playButton()->isEnabled());
  EXPECT_TRUE(card->metaLine()->text().endsWith(QStringLiteral("mixing\u2026")));
  ASSERT_TRUE(card->closeButton()->isEnabled());
  QTest::mouseClick(card->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(takes.groups.contains(kCardGroup));
  EXPECT_EQ(store.state().audio.at(0).sourceURL.toLocalFile(), QStringLiteral("/footage/vo.wav"));
  EXPECT_EQ(store.state().audio.at(0).sourceStart, 2);
  // Changes are instant in these tests: the card is gone at once.
  EXPECT_FALSE(card->isVisible());
  EXPECT_EQ(card->cardHeight(340), 0);
}

TEST_F(EnhanceCard, HearingTheOriginalDimsThePickerAndSelectsNothing) {
  QTest::mouseClick(card->originalToggle(), Qt::LeftButton);
  EXPECT_TRUE(group().showingOriginal);
  EXPECT_TRUE(selected().isEmpty());
  EXPECT_FALSE(card->keepButton()->isEnabled());
  EXPECT_TRUE(option("Light")->isEnabled());
  auto* dim = qobject_cast<QGraphicsOpacityEffect*>(card->picker()->graphicsEffect());
  ASSERT_TRUE(dim);
  EXPECT_DOUBLE_EQ(dim->opacity(), 0.45);
  EXPECT_TRUE(card->metaLine()->text().endsWith(QStringLiteral("hearing the original")));
  EXPECT_EQ(store.state().audio.at(0).sourceURL.toLocalFile(), QStringLiteral("/footage/vo.wav"));
}

TEST_F(EnhanceCard, AKeptGroupShowsTheKeptRow) {
  EnhanceTakes::Group g = group();
  g.strength = 1.0;
  put(g);
  QTest::mouseClick(card->keepButton(), Qt::LeftButton);
  EXPECT_TRUE(group().isKept);
  EXPECT_TRUE(card->keptRow()->isVisible());
  EXPECT_FALSE(card->picker()->isVisible());
  EXPECT_FALSE(card->closeButton()->isVisible());
  EXPECT_TRUE(card->metaLine()->text().endsWith(QStringLiteral(" \u00b7 kept")));
  QTest::mouseClick(card->adjustButton(), Qt::LeftButton);
  EXPECT_FALSE(group().isKept);
  EXPECT_TRUE(card->picker()->isVisible());
}

TEST_F(EnhanceCard, AnUnknownGroupShowsNothing) {
  EnhanceTakeCard empty(QStringLiteral("no-such-group"), takes, store, playback);
  EXPECT_FALSE(empty.hasGroup());
  EXPECT_EQ(empty.cardHeight(340), 0);
}

}  // namespace
