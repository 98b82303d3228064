// The consent gate on a clock the test moves by hand: one waiting request,
// the stored yes, the whispers, the time limit, and timers that outlive
// their request.

#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Takes/VoiceConsent.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using AudioGenFixtures::Running;

// Timers that fire when the test says. A timer fires only while its
// context lives, unless `ignoreContext` (a timer that outlived its request).
struct HandClock {
  struct Timer {
    double due = 0;
    QPointer<QObject> context;
    std::function<void()> fire;
    bool fired = false;
  };
  double now = 0;
  QList<Timer> timers;
  bool ignoreContext = false;

  VoiceConsent::Clock clock() {
    return [this](double seconds, QObject* context, std::function<void()> fire) {
      timers.append({now + seconds, context, std::move(fire)});
    };
  }
  void advance(double seconds) {
    now += seconds;
    for (qsizetype i = 0; i < timers.size(); ++i) {
      Timer& t = timers[i];
      if (t.fired || t.due > now || (!t.context && !ignoreContext)) continue;
      t.fired = true;
      t.fire();
    }
  }
};

struct VoiceConsentTest : ::testing::Test {
  QTemporaryDir dir;
  UserDefaults defaults{dir.filePath("defaults.conf")};
  NotificationHub hub;
  HandClock hand;
  VoiceConsent gate{hub, defaults, hand.clock()};
  QStringList whispers;

  void SetUp() override {
    hub.addObserver("qor.agentWhisper", [this](const QVariant& p) { whispers << p.toString(); });
  }
  // The request's task run to its answer (the answer may come later).
  static bool answered(Running<bool>& r) {
    return r.wait(TestSupport::hangGuardMs()) && r.out.value;
  }
};

TEST_F(VoiceConsentTest, ASecondRequestIsRefusedAndTheFirstStillAnswered) {
  QSignalSpy presenting(&gate, &VoiceConsent::isPresentingChanged);
  Running<bool> first(gate.request(QStringLiteral("interview")));
  EXPECT_TRUE(gate.isPresenting());
  EXPECT_EQ(gate.clipName(), "interview");
  EXPECT_EQ(presenting.count(), 1);

  Running<bool> second(gate.request(QStringLiteral("b-roll")));
  ASSERT_TRUE(answered(second));
  EXPECT_FALSE(*second.out.value);
  EXPECT_TRUE(gate.isPresenting());
  EXPECT_EQ(gate.clipName(), "interview");
  EXPECT_FALSE(first.out.done);
  EXPECT_TRUE(whispers.isEmpty()) << "a busy gate tells nobody";

  gate.resolve(true);
  ASSERT_TRUE(answered(first));
  EXPECT_TRUE(*first.out.value);
  EXPECT_EQ(presenting.count(), 2);
}

// "Not now" stores nothing (absent stays absent) and the next request shows
// the card again; "Clone my voice" stores the yes, hides the card and
// whispers once.
TEST_F(VoiceConsentTest, ANoIsNotStoredAndAYesIs) {
  Running<bool> declined(gate.request());
  gate.resolve(false);
  ASSERT_TRUE(answered(declined));
  EXPECT_FALSE(*declined.out.value);
  EXPECT_FALSE(gate.isPresenting());
  EXPECT_FALSE(defaults.contains(VoiceConsent::kConsentKey));
  EXPECT_EQ(whispers, QStringList{"kept voice cloning off"});

  whispers.clear();
  Running<bool> allowed(gate.request());
  EXPECT_TRUE(gate.isPresenting()) << "asked again after a no";
  gate.resolve(true);
  ASSERT_TRUE(answered(allowed));
  EXPECT_TRUE(*allowed.out.value);
  EXPECT_FALSE(gate.isPresenting());
  EXPECT_TRUE(defaults.boolValue(VoiceConsent::kConsentKey));
  EXPECT_TRUE(gate.isStored());
  EXPECT_EQ(
      whispers,
      QStringList{"voice cloning allowed on this computer \u2014 revoke any time in Settings"});

  // An answer with nothing waiting does nothing.
  whispers.clear();
  defaults.remove(VoiceConsent::kConsentKey);
  gate.resolve(true);
  EXPECT_FALSE(defaults.contains(VoiceConsent::kConsentKey));
  EXPECT_TRUE(whispers.isEmpty());
}

TEST_F(VoiceConsentTest, TheTimeLimitDeclinesOnceAndAnEarlyAnswerStopsIt) {
  Running<bool> unanswered(gate.request(90, QStringLiteral("interview")));
  hand.advance(89.9);
  EXPECT_TRUE(gate.isPresenting());
  EXPECT_FALSE(unanswered.out.done);
  hand.advance(0.1);
  ASSERT_TRUE(answered(unanswered));
  EXPECT_FALSE(*unanswered.out.value);
  EXPECT_FALSE(gate.isPresenting());
  EXPECT_FALSE(defaults.contains(VoiceConsent::kConsentKey));
  EXPECT_EQ(whispers, QStringList{"kept voice cloning off"});

  whispers.clear();
  Running<bool> early(gate.request(90));
  hand.advance(10);
  gate.resolve(true);
  ASSERT_TRUE(answered(early));
  EXPECT_TRUE(*early.out.value);
  hand.advance(200);
  EXPECT_EQ(whispers.size(), 1) << "no second whisper after the answer";
  EXPECT_TRUE(defaults.boolValue(VoiceConsent::kConsentKey));
}

// A timer that fires after its request was answered (its sleep ended just
// before the answer) never declines the request that came next.
TEST_F(VoiceConsentTest, AStaleTimerNeverDeclinesALaterRequest) {
  hand.ignoreContext = true;
  Running<bool> first(gate.request(90));
  gate.resolve(false);
  ASSERT_TRUE(answered(first));
  whispers.clear();

  Running<bool> later(gate.request(90));
  hand.advance(90);  // the first request's timer fires now; the later one's too
  ASSERT_TRUE(answered(later));
  EXPECT_EQ(whispers, QStringList{"kept voice cloning off"}) << "declined once, by its own timer";

  whispers.clear();
  Running<bool> without(gate.request());
  for (HandClock::Timer& t : hand.timers) t.fire();  // late again: neither is this request's
  EXPECT_TRUE(gate.isPresenting());
  EXPECT_FALSE(without.out.done);
  EXPECT_TRUE(whispers.isEmpty());
  gate.resolve(true);
  ASSERT_TRUE(answered(without));
  EXPECT_TRUE(*without.out.value);
}

// An answer given while the card comes up (an observer of the change
// answering at once) still reaches the caller.
TEST_F(VoiceConsentTest, AnAnswerDuringTheChangeReachesTheCaller) {
  QObject::connect(&gate, &VoiceConsent::isPresentingChanged, &gate, [this] {
    if (gate.isPresenting()) gate.resolve(true);
  });
  Running<bool> r(gate.request());
  ASSERT_TRUE(answered(r));
  EXPECT_TRUE(*r.out.value);
  EXPECT_FALSE(gate.isPresenting());
}

}  // namespace
