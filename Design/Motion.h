#pragma once
// The views' animation kit: the curves the interface eases with (ease-in,
// ease-out, ease-in-out and a damped spring given by its response and damping
// fraction), a timing that pairs a curve with a duration and a delay, and an
// animated number a widget reads while it paints. Views keep their own state;
// the kit only eases what they draw. Every animation runs on Qt's animation
// timer (QVariantAnimation), so a test that installs its own QAnimationDriver
// decides what time it is. One switch turns every animation into an instant
// change: "reduce motion" (the user's switch in Settings, else the desktop's
// own "animations off"), and tests that look at end states. Main thread.

#include <QColor>
#include <QObject>

#include <functional>
#include <optional>

class AnimatedValue;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;
class UserDefaults;

// How a change eases from its start to its end.
class MotionCurve {
 public:
  enum class Kind { linear, easeIn, easeOut, easeInOut, spring };

  static MotionCurve linear();
  // The platform's standard cubic curves: (0.42, 0, 1, 1), (0, 0, 0.58, 1)
  // and (0.42, 0, 0.58, 1).
  static MotionCurve easeIn();
  static MotionCurve easeOut();
  static MotionCurve easeInOut();
  // A spring released from rest: `response` is the period in seconds of its
  // undamped swing, `damping` the damping fraction (1 critically damped,
  // below 1 it overshoots once by about exp(-pi * d / sqrt(1 - d^2))).
  static MotionCurve spring(double response, double damping);

  Kind kind() const { return kind_; }
  double response() const { return response_; }
  double damping() const { return damping_; }

  // The eased progress at `seconds` into a change of `duration` seconds:
  // 0 at the start, exactly 1 from the end on. A spring ignores `duration`
  // and follows its own motion in time, ending at settleSeconds().
  double at(double seconds, double duration) const;
  // How long a spring moves before it is within 0.1 % of its end and holds
  // there; for the cubic curves 0.
  double settleSeconds() const;

 private:
  MotionCurve(Kind kind, double response, double damping, double settle)
      : kind_(kind), response_(response), damping_(damping), settle_(settle) {}
  Kind kind_;
  double response_;
  double damping_;
  double settle_;
};

// A curve, its duration and the delay before it starts, all in seconds.
// MotionTiming::easeOut(0.35).after(0.10) is "0.35 s ease-out after 0.10 s".
struct MotionTiming {
  MotionCurve curve = MotionCurve::easeInOut();
  double seconds = 0;
  double delay = 0;

  static MotionTiming easeIn(double seconds);
  static MotionTiming easeOut(double seconds);
  static MotionTiming easeInOut(double seconds);
  static MotionTiming linear(double seconds);
  static MotionTiming spring(double response, double damping);

  MotionTiming after(double delaySeconds) const;
  // The time from the start of the delay to the end of the change.
  double totalSeconds() const;
  // The eased progress `elapsed` seconds after the delay began.
  double progressAt(double elapsed) const;
};

namespace Motion {

// Whether changes happen at once instead of animating: the switch is on or
// the user's setting asks for reduced motion. Off by default.
bool instant();
// The caller's switch (tests that look at end states); the user's setting
// keeps its own say, so start-up reading it leaves this switch alone.
void setInstant(bool instant);

// Reduce motion: the user's own choice, a Bool under "qor.reduceMotion"
// (written by the switch in Settings, or by hand), wins; without one it
// follows the desktop: on while the desktop has its animations switched off
// (DesktopAnimations), off where the desktop says nothing.
inline constexpr auto kReduceMotionKey = "qor.reduceMotion";
bool reduceMotion(const UserDefaults& defaults);
// The same with the desktop's say given (tests): `desktopAnimations` is
// DesktopAnimations::enabled().
bool reduceMotion(const UserDefaults& defaults, std::optional<bool> desktopAnimations);
// Whether the user has made the choice (the key is there).
bool userChoseReduceMotion(const UserDefaults& defaults);
// The user's choice: written, and in force at once.
void setReduceMotion(UserDefaults& defaults, bool reduce);
// Puts the setting in force (at start-up and when it changes).
void applyUserSetting(const UserDefaults& defaults);
// From now on, applies `defaults` again each time the desktop's setting
// changes. `defaults` must outlive the process's event loop (the standard
// store).
void followDesktop(const UserDefaults& defaults);

// Tells when reduce motion came into or out of force.
class SettingNotifier : public QObject {
  Q_OBJECT
 signals:
  void changed();
};
SettingNotifier& settingNotifier();

// The time animations read, in milliseconds: a monotonic clock, or the
// source a test installs (none: the monotonic clock again). Qt's animation
// timer only says when to draw the next frame; what a value shows comes
// from this time, so it never depends on when the timer started.
qint64 now();
void setTimeSource(std::function<qint64()> source);

// Straight mixes for what a view paints between two looks: a + (b - a) * t.
double mix(double a, double b, double t);
QColor mix(const QColor& a, const QColor& b, double t);

// Draws `piece` (a widget and its children) at the opacity `fade` shows: an
// opacity effect on the piece, switched off while fully opaque so that the
// piece paints directly then. The effect belongs to the piece.
QGraphicsOpacityEffect* fadeWith(QWidget& piece, AnimatedValue& fade);

}  // namespace Motion

// A number that eases towards its target. A widget keeps one per animated
// quantity (a hover, a fade, an offset), reads value() in paintEvent and
// connects changed() to an update() of the area the value draws. A new
// target while moving starts from the value shown at that moment.
class AnimatedValue : public QObject {
  Q_OBJECT
 public:
  explicit AnimatedValue(double initial = 0, QObject* parent = nullptr);
  ~AnimatedValue() override;

  double value() const { return value_; }
  double target() const { return target_; }
  bool isRunning() const;

  // Eases from the current value to `target` with `timing`; at once when
  // Motion::instant() is set or the timing has no length. The same target
  // again leaves a running change alone.
  void to(double target, const MotionTiming& timing);
  void to(double target, const MotionCurve& curve, double seconds, double delay = 0);
  // Jumps to `value` with no animation (the first state of a view).
  void set(double value);
  // Eases from the value shown towards `far`, back to `rest`, and on
  // between the two, each way with `timing` (a breathing symbol), until the
  // next to() or set(). finished() is not sent between the ways. When
  // Motion::instant() is set, or comes into force at the end of a way, it
  // holds still at `rest`.
  void swing(double rest, double far, const MotionTiming& timing);
  bool isSwinging() const { return swinging_; }

 signals:
  void changed(double value);
  void finished();

 private:
  void step();
  void finish();

  double value_;
  double target_;
  double from_ = 0;
  MotionTiming timing_;
  qint64 startedAt_ = 0;
  qint64 totalMs_ = 0;
  bool swinging_ = false;
  double swingRest_ = 0;
  double swingFar_ = 0;
  QVariantAnimation* animation_;  // the frames
};
