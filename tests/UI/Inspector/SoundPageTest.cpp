// The video inspector's sound page and the audio inspector: which cards
// show, routing, a fade drag, and the voice-enhancement row with a take
// store whose job the test holds and answers.

#include "UI/Inspector/SoundPage.h"

#include "VideoCardFakes.h"

#include "Design/QorColors.h"
#include "Platform/NotificationHub.h"
#include "support/TestSupport.h"
#include "UI/Inspector/AudioItemInspector.h"
#include "UI/Inspector/EnhanceVoiceRow.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/VideoClipInspector.h"

#include <QLabel>

namespace {

using namespace InspectorTest;
using Page = VideoClipInspector::Page;

struct FakeEnhance : EnhanceTakes {
  std::shared_ptr<Gate> gate;
  std::optional<QString> answer;
  std::optional<QUuid> group;
  int jobs = 0;
  std::optional<QUuid> groupID(const QUuid&) const override { return group; }

 protected:
  QCoro::Task<std::optional<QString>> runEnhance(QUuid) override {
    ++jobs;
    if (gate) {
      QFuture<void> opened = gate->future();
      co_await opened;
    }
    std::optional<QString> reply = answer;  // the promise moves what it is given
    co_return reply;
  }
};

struct SoundPageTest : ::testing::Test {
  Services s;
  CardFakes f;
  FakeEnhance enhance;
  Page page = Page::sound;
  std::unique_ptr<VideoClipInspector> inspector;

  void open(const ProjectState& doc) {
    s.store.load(doc);
    auto services = f.services();
    services->enhanceTakes = &enhance;
    inspector = std::make_unique<VideoClipInspector>(
        InspectorEnvironment(s.store, s.ui, s.engine, services), s.store.state().clips.at(0),
        VideoClipInspector::PageBinding{[this] { return page; }, [this](Page p) { page = p; }});
    inspector->resize(264, 900);
    inspector->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
  }
  void refresh() { inspector->showClip(s.store.state().clips.at(0)); }
  SoundPage& sound() { return *inspector->soundPage(); }
  ProjectState linked() {
    ProjectState doc;
    VideoClip v = video(0, 4);
    v.linkID = QUuid::createUuid();
    v.isMuted = true;
    doc.clips.append(v);
    AudioClip a = audio(0, 4, 1);
    a.linkID = v.linkID;
    doc.audio.append(a);
    return doc;
  }
};

TEST_F(SoundPageTest, CardsAndRouting) {
  ProjectState doc;
  doc.clips.append(video(0, 4));
  open(doc);
  EXPECT_EQ(sound().shownCards().size(), 3);
  EXPECT_FALSE(sound().separateRow()->isHidden());
  EXPECT_TRUE(sound().separateRow()->isEnabled());
  QTest::mouseClick(sound().separateRow(), Qt::LeftButton);
  ASSERT_EQ(s.store.state().audio.size(), 1);
  refresh();
  EXPECT_EQ(sound().shownCards().size(), 4);
  EXPECT_FALSE(sound().unlinkRow()->isHidden());
  QTest::mouseClick(sound().unlinkRow(), Qt::LeftButton);
  EXPECT_FALSE(s.store.state().clips.at(0).linkID.has_value());
  refresh();
  EXPECT_EQ(sound().shownCards().size(), 3);
  // Separation left the clip muted: separating again is dimmed, the
  // volume row is disabled, and "Mute" still works.
  EXPECT_FALSE(sound().separateRow()->isEnabled());
  EXPECT_TRUE(sound().cards().volume->isDisabled());
  EXPECT_TRUE(sound().cards().mute->isOn());
  QTest::mouseClick(sound().cards().mute, Qt::LeftButton);
  EXPECT_FALSE(s.store.state().clips.at(0).isMuted);
}

TEST_F(SoundPageTest, AFadeDraggedToTheEndReadsFourSecondsInOneStep) {
  open(linked());
  QorSliderRow& fade = *sound().cards().fadeIn;
  dragSlider(fade, fade.bandRect().left() + 5,
             {fade.bandRect().center().x(), fade.bandRect().right() + 40});
  EXPECT_EQ(s.store.state().audio.at(0).fadeIn, 4);  // the linked sound, not the clip
  EXPECT_EQ(s.store.state().clips.at(0).fadeIn, 0);
  EXPECT_EQ(fade.valueText(), QStringLiteral("4.0s"));
  EXPECT_EQ(s.store.undoStack().size(), 1);
  EXPECT_EQ(SoundCards::secondsText(std::nan("")), QStringLiteral("0.0s"));
}

TEST_F(SoundPageTest, EnhanceVoiceWorksOnceAndShowsItsFailure) {
  open(linked());
  EnhanceVoiceRow& row = *sound().enhanceRow();
  EXPECT_EQ(row.text()->text(), EnhanceVoiceRow::kHelp);
  enhance.gate = std::make_shared<Gate>();
  enhance.answer = QStringLiteral("Voice enhancement isn't available in this build yet.");
  QTest::mouseClick(row.button(), Qt::LeftButton);
  EXPECT_EQ(row.text()->text(), QStringLiteral("Isolating the voice\u2026"));
  EXPECT_FALSE(row.button()->isEnabled());
  QTest::mouseClick(row.button(), Qt::LeftButton);
  // A row built anew for the same clip is not a way round: still disabled.
  EnhanceVoiceRow again(enhance, s.store.state().audio.at(0).id);
  EXPECT_FALSE(again.button()->isEnabled());
  again.press();
  EXPECT_EQ(enhance.jobs, 1);
  enhance.gate->open();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !row.isWorking(); }, 5000));
  EXPECT_EQ(row.text()->text(), *enhance.answer);
  EXPECT_EQ(row.text()->palette().color(QPalette::WindowText), QorColors::error);
  EXPECT_TRUE(row.button()->isEnabled());
}

TEST_F(SoundPageTest, AnExistingGroupIsReopenedNotEnhancedAgain) {
  const QUuid group = QUuid::createUuid();
  enhance.group = group;
  open(linked());
  QVariant posted;
  const auto token = NotificationHub::shared().addObserver(QStringLiteral("qor.enhanceAudition"),
                                                           [&](const QVariant& v) { posted = v; });
  EnhanceVoiceRow& row = *sound().enhanceRow();
  QTest::mouseClick(row.findChild<ActionRow*>(QStringLiteral("adjustButton")), Qt::LeftButton);
  EXPECT_EQ(posted.toString(), group.toString(QUuid::WithoutBraces));
  EXPECT_EQ(enhance.jobs, 0);
  NotificationHub::shared().removeObserver(token);
}

TEST(AudioInspector, HeaderAndCards) {
  Services s;
  ProjectState doc;
  AudioClip a = audio(0, 4, 1);
  a.isMuted = true;
  doc.audio.append(a);
  s.store.load(doc);
  EnhanceTakes enhance;
  InspectorEnvironment env = s.env();
  env.cards->enhanceTakes = &enhance;
  AudioItemInspector inspector(env, s.store.state().audio.at(0));
  EXPECT_EQ(inspector.header()->kind(), QStringLiteral("audio · a2"));
  EXPECT_TRUE(inspector.cards().volume->isDisabled());
  EXPECT_TRUE(inspector.cards().mute->isOn());
  QTest::mouseClick(inspector.cards().mute, Qt::LeftButton);
  EXPECT_FALSE(s.store.state().audio.at(0).isMuted);
  ASSERT_NE(inspector.enhanceRow(), nullptr);
  EXPECT_EQ(inspector.enhanceRow()->button()->isEnabled(), true);

  // Without an enhancement store there is no enhance card, and a refresh
  // still follows the item.
  AudioItemInspector bare(s.env(), s.store.state().audio.at(0));
  EXPECT_EQ(bare.enhanceRow(), nullptr);
  AudioClip renamed = s.store.state().audio.at(0);
  renamed.name = QStringLiteral("renamed");
  bare.refresh(InspectorRouting::Route{.audio = renamed});
  EXPECT_EQ(bare.item().name, QStringLiteral("renamed"));
}

}  // namespace
