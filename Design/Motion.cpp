#include "Design/Motion.h"

#include "Platform/Desktop/DesktopAnimations.h"
#include "Platform/UserDefaults.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Two reasons for instant changes: a caller's switch (tests that look at end
// states) and the user's setting. Either makes every change instant.
bool gInstant = false;
bool gReduceMotion = false;
std::function<qint64()> gTimeSource;

qint64 monotonicNow() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

QEasingCurve cubic(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

const QEasingCurve& easeInCurve() {
  static const QEasingCurve c = cubic(0.42, 0, 1, 1);
  return c;
}
const QEasingCurve& easeOutCurve() {
  static const QEasingCurve c = cubic(0, 0, 0.58, 1);
  return c;
}
const QEasingCurve& easeInOutCurve() {
  static const QEasingCurve c = cubic(0.42, 0, 0.58, 1);
  return c;
}

// The position of a unit spring released from rest at 0, `t` seconds on.
double springPosition(double t, double response, double damping) {
  const double w0 = 2 * std::numbers::pi / response;
  if (damping < 1) {
    const double wd = w0 * std::sqrt(1 - damping * damping);
    const double decay = std::exp(-damping * w0 * t);
    return 1 - decay * (std::cos(wd * t) + damping * w0 / wd * std::sin(wd * t));
  }
  if (damping == 1) return 1 - (1 + w0 * t) * std::exp(-w0 * t);
  const double root = w0 * std::sqrt(damping * damping - 1);
  const double r1 = -damping * w0 + root;
  const double r2 = -damping * w0 - root;
  return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

constexpr double kSettled = 1e-3;

double springSettle(double response, double damping) {
  const double w0 = 2 * std::numbers::pi / response;
  if (damping < 1) {
    // The swing never leaves its envelope exp(-d w0 t) / sqrt(1 - d^2).
    return std::log(1 / (kSettled * std::sqrt(1 - damping * damping))) / (damping * w0);
  }
  // Without overshoot the approach is monotone: the first time within bounds.
  double t = 0;
  while (t < 60 * response && 1 - springPosition(t, response, damping) > kSettled) t += 0.001;
  return t;
}

}  // namespace

MotionCurve MotionCurve::linear() { return {Kind::linear, 0, 0, 0}; }
MotionCurve MotionCurve::easeIn() { return {Kind::easeIn, 0, 0, 0}; }
MotionCurve MotionCurve::easeOut() { return {Kind::easeOut, 0, 0, 0}; }
MotionCurve MotionCurve::easeInOut() { return {Kind::easeInOut, 0, 0, 0}; }

MotionCurve MotionCurve::spring(double response, double damping) {
  const double r = std::max(response, 0.001);
  const double d = std::max(damping, 0.01);
  return {Kind::spring, r, d, springSettle(r, d)};
}

double MotionCurve::settleSeconds() const { return settle_; }

double MotionCurve::at(double seconds, double duration) const {
  if (seconds <= 0) return 0;
  if (kind_ == Kind::spring) {
    return seconds >= settle_ ? 1 : springPosition(seconds, response_, damping_);
  }
  if (duration <= 0 || seconds >= duration) return 1;
  const double x = seconds / duration;
  switch (kind_) {
    case Kind::linear:
      return x;
    case Kind::easeIn:
      return easeInCurve().valueForProgress(x);
    case Kind::easeOut:
      return easeOutCurve().valueForProgress(x);
    case Kind::easeInOut:
    case Kind::spring:
      break;
  }
  return easeInOutCurve().valueForProgress(x);
}

MotionTiming MotionTiming::easeIn(double s) { return {MotionCurve::easeIn(), s, 0}; }
MotionTiming MotionTiming::easeOut(double s) { return {MotionCurve::easeOut(), s, 0}; }
MotionTiming MotionTiming::easeInOut(double s) { return {MotionCurve::easeInOut(), s, 0}; }
MotionTiming MotionTiming::linear(double s) { return {MotionCurve::linear(), s, 0}; }

MotionTiming MotionTiming::spring(double response, double damping) {
  const MotionCurve curve = MotionCurve::spring(response, damping);
  return {curve, curve.settleSeconds(), 0};
}

MotionTiming MotionTiming::after(double delaySeconds) const {
  MotionTiming t = *this;
  t.delay = std::max(0.0, delaySeconds);
  return t;
}

double MotionTiming::totalSeconds() const { return delay + seconds; }

double MotionTiming::progressAt(double elapsed) const { return curve.at(elapsed - delay, seconds); }

namespace Motion {

bool instant() { return gInstant || gReduceMotion; }
void setInstant(bool instant) { gInstant = instant; }

bool reduceMotion(const UserDefaults& defaults) {
  if (userChoseReduceMotion(defaults)) return reduceMotion(defaults, std::nullopt);
  return reduceMotion(defaults, DesktopAnimations::shared().enabled());
}

bool reduceMotion(const UserDefaults& defaults, std::optional<bool> desktopAnimations) {
  const QString key = QString::fromLatin1(kReduceMotionKey);
  if (defaults.contains(key)) return defaults.boolValue(key, false);
  return desktopAnimations == false;
}

bool userChoseReduceMotion(const UserDefaults& defaults) {
  return defaults.contains(QString::fromLatin1(kReduceMotionKey));
}

SettingNotifier& settingNotifier() {
  static SettingNotifier notifier;
  return notifier;
}

namespace {
void putInForce(bool reduce) {
  if (gReduceMotion == reduce) return;
  gReduceMotion = reduce;
  emit settingNotifier().changed();
}
}  // namespace

void setReduceMotion(UserDefaults& defaults, bool reduce) {
  defaults.setBool(QString::fromLatin1(kReduceMotionKey), reduce);
  putInForce(reduce);
}

void applyUserSetting(const UserDefaults& defaults) { putInForce(reduceMotion(defaults)); }

void followDesktop(const UserDefaults& defaults) {
  QObject::connect(&DesktopAnimations::shared(), &DesktopAnimations::changed, &settingNotifier(),
                   [&defaults] { applyUserSetting(defaults); });
}

qint64 now() { return gTimeSource ? gTimeSource() : monotonicNow(); }
void setTimeSource(std::function<qint64()> source) { gTimeSource = std::move(source); }

double mix(double a, double b, double t) { return a + (b - a) * t; }

QColor mix(const QColor& a, const QColor& b, double t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  const QColor x = a.toRgb();
  const QColor y = b.toRgb();
  return QColor::fromRgbF(float(mix(x.redF(), y.redF(), t)), float(mix(x.greenF(), y.greenF(), t)),
                          float(mix(x.blueF(), y.blueF(), t)),
                          float(mix(x.alphaF(), y.alphaF(), t)));
}

QGraphicsOpacityEffect* fadeWith(QWidget& piece, AnimatedValue& fade) {
  auto* effect = new QGraphicsOpacityEffect(&piece);
  effect->setOpacity(fade.value());
  effect->setEnabled(fade.value() < 1);
  piece.setGraphicsEffect(effect);
  QObject::connect(&fade, &AnimatedValue::changed, effect, [effect](double v) {
    effect->setOpacity(v);
    effect->setEnabled(v < 1);
  });
  return effect;
}

}  // namespace Motion

AnimatedValue::AnimatedValue(double initial, QObject* parent)
    : QObject(parent), value_(initial), target_(initial), animation_(new QVariantAnimation(this)) {
  // The animation only asks for frames: it runs on, a second a loop, until
  // the change's own time (Motion::now) has passed its end.
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->setDuration(1000);
  animation_->setLoopCount(-1);
  connect(animation_, &QVariantAnimation::valueChanged, this, &AnimatedValue::step);
}

AnimatedValue::~AnimatedValue() = default;

bool AnimatedValue::isRunning() const { return animation_->state() == QAbstractAnimation::Running; }

void AnimatedValue::to(double target, const MotionCurve& curve, double seconds, double delay) {
  to(target, MotionTiming{curve, seconds, 0}.after(delay));
}

void AnimatedValue::to(double target, const MotionTiming& timing) {
  swinging_ = false;
  if (target == target_ && (isRunning() || value_ == target_)) return;
  animation_->stop();
  target_ = target;
  const qint64 ms = qint64(std::ceil(timing.totalSeconds() * 1000));
  if (Motion::instant() || ms <= 0 || timing.seconds <= 0) {
    set(target);
    emit finished();
    return;
  }
  from_ = value_;
  timing_ = timing;
  totalMs_ = ms;
  startedAt_ = Motion::now();
  animation_->start();
}

void AnimatedValue::swing(double rest, double far, const MotionTiming& timing) {
  if (Motion::instant() || timing.seconds <= 0) {
    set(rest);
    return;
  }
  to(far, timing);
  swinging_ = true;
  swingRest_ = rest;
  swingFar_ = far;
}

void AnimatedValue::set(double value) {
  swinging_ = false;
  animation_->stop();
  target_ = value;
  if (value_ == value) return;
  value_ = value;
  emit changed(value_);
}

void AnimatedValue::step() {
  if (!isRunning()) return;
  const qint64 elapsed = Motion::now() - startedAt_;
  if (elapsed >= totalMs_) {
    finish();
    return;
  }
  const double v = Motion::mix(from_, target_, timing_.progressAt(elapsed / 1000.0));
  if (v == value_) return;
  value_ = v;
  emit changed(value_);
}

void AnimatedValue::finish() {
  animation_->stop();
  const bool moved = value_ != target_;
  value_ = target_;
  if (moved) emit changed(value_);
  if (swinging_) {
    if (Motion::instant()) {
      set(swingRest_);
    } else {
      // The other way, from here.
      from_ = value_;
      target_ = target_ == swingFar_ ? swingRest_ : swingFar_;
      // On the same schedule: this way starts when the last one ended.
      startedAt_ += totalMs_;
      timing_ = timing_.after(0);
      totalMs_ = qint64(std::ceil(timing_.seconds * 1000));
      animation_->start();
      return;
    }
  }
  emit finished();
}
