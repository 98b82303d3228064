#include "UI/Onboarding/CeremonyAudio.h"

#include "Platform/Audio/SoundClip.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerOnboardingResources() { Q_INIT_RESOURCE(onboarding); }

namespace {

constexpr int kFadeSteps = 20;
constexpr double kRampStepsPerSecond = 30;

class ClipSound final : public CeremonyAudio::Sound {
 public:
  explicit ClipSound(std::unique_ptr<SoundClip> clip) : clip_(std::move(clip)) {}
  float volume() const override { return clip_->volume(); }
  void setVolume(float volume) override { clip_->setVolume(volume); }
  void setLooping(bool looping) override { clip_->setLooping(looping); }
  void play() override { clip_->play(); }
  void stop() override { clip_->stop(); }
  bool isPlaying() const override { return clip_->isPlaying(); }

 private:
  std::unique_ptr<SoundClip> clip_;
};

}  // namespace

std::unique_ptr<CeremonyAudio::Sound> CeremonyAudio::resourceSound(const QString& name,
                                                                   const QString& ext) {
  registerOnboardingResources();
  std::unique_ptr<SoundClip> clip =
      SoundClip::open(QStringLiteral(":/onboarding/%1.%2").arg(name, ext));
  if (!clip) return nullptr;
  return std::make_unique<ClipSound>(std::move(clip));
}

CeremonyAudio::CeremonyAudio(SoundSource source, CeremonyClock& clock)
    : source_(source ? std::move(source) : SoundSource(&CeremonyAudio::resourceSound)),
      clock_(clock) {}

CeremonyAudio::~CeremonyAudio() { *alive_ = false; }

CeremonyAudio& CeremonyAudio::shared() {
  static CeremonyAudio audio;
  static const bool stopsAtTeardown = [] {
    // The players belong to the application's media system: they go
    // before it does, not at static teardown.
    qAddPostRoutine([] { CeremonyAudio::shared().stopAll(); });
    return true;
  }();
  Q_UNUSED(stopsAtTeardown);
  return audio;
}

void CeremonyAudio::stopAll() {
  fade_.reset();
  ambientFade_.reset();
  if (player_) player_->stop();
  if (ambient_) ambient_->stop();
  player_.reset();
  ambient_.reset();
}

void CeremonyAudio::play(const QString& name, const QString& ext, float volume) {
  if (fade_) fade_->stop();
  fade_.reset();
  std::unique_ptr<Sound> sound = source_(name, ext);
  if (!sound) return;  // a missing sound leaves the slot as it was
  player_ = std::move(sound);
  player_->setVolume(volume);
  player_->play();
}

void CeremonyAudio::fadeOut(double seconds) {
  if (!player_) return;
  const float step = player_->volume() / kFadeSteps;
  if (fade_) fade_->stop();
  std::shared_ptr<Sound> faded = player_;
  auto ticks = std::make_shared<int>(0);
  std::weak_ptr<bool> alive = alive_;
  fade_ = clock_.every(seconds / kFadeSteps, [this, faded, step, ticks, alive] {
    if (*ticks >= kFadeSteps) return;
    ++*ticks;
    faded->setVolume(std::max(0.0f, faded->volume() - step));
    if (*ticks < kFadeSteps) return;
    faded->stop();
    if (alive.expired()) return;
    fade_->stop();
    if (player_ == faded) player_.reset();
  });
}

void CeremonyAudio::playAmbient(const QString& name, float targetVolume, double fadeIn) {
  if (ambient_ && ambient_->isPlaying()) return;
  std::unique_ptr<Sound> sound = source_(name, QStringLiteral("mp3"));
  if (!sound) return;
  sound->setLooping(true);
  sound->setVolume(0);
  sound->play();
  ambient_ = std::move(sound);
  rampAmbient(targetVolume, fadeIn, false);
}

void CeremonyAudio::rampAmbient(float target, double seconds, bool stopAfter) {
  if (!ambient_) return;
  if (ambientFade_) ambientFade_->stop();
  const double length = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  const int steps = std::max(1, static_cast<int>(std::floor(kRampStepsPerSecond * length)));
  const float start = ambient_->volume();
  const float delta = target - start;
  std::shared_ptr<Sound> bed = ambient_;
  auto ticks = std::make_shared<int>(0);
  std::weak_ptr<bool> alive = alive_;
  ambientFade_ =
      clock_.every(length / steps, [this, bed, start, delta, steps, ticks, stopAfter, alive] {
        if (*ticks >= steps) return;
        ++*ticks;
        // The last step lands exactly on the target.
        const float volume = *ticks == steps ? start + delta : start + delta * *ticks / steps;
        bed->setVolume(std::max(0.0f, volume));
        if (*ticks < steps) return;
        if (stopAfter) bed->stop();
        if (alive.expired()) return;
        ambientFade_->stop();
        if (stopAfter && ambient_ == bed) ambient_.reset();
      });
}

void CeremonyAudio::silenceAmbient(double seconds) {
  if (!ambient_) return;
  if (ambient_->isPlaying()) {
    rampAmbient(0, seconds, true);
  } else {
    if (ambientFade_) ambientFade_->stop();
    ambient_.reset();
  }
}
