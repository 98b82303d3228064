#pragma once
// The sound of the first-run introduction: a one-shot opening sound and a
// looping ambient bed, each faded by a ticking volume ramp.
//
// Fades: fadeOut(d) lowers the one-shot sound in 20 equal steps d / 20
// apart, then stops and drops it. rampAmbient(target, d) moves the bed's
// volume linearly in max(1, floor(30 × d)) steps to exactly `target`
// (optionally stopping and dropping it at the end); a new ramp replaces a
// running one from the volume reached. A second playAmbient while the bed
// plays changes nothing.
//
// Sounds are looked up by name among the application's sound resources
// (":/onboarding/<name>.<ext>" by default). A missing file, a file that
// cannot be decoded or a machine without an audio device silence that
// sound and nothing else: no message, and later calls find an empty slot.
//
// Thread contract: main thread only.

#include "UI/Onboarding/CeremonyClock.h"

#include <QString>

#include <functional>
#include <memory>

class CeremonyAudio {
 public:
  // One playing sound (a media player and its output by default).
  class Sound {
   public:
    virtual ~Sound() = default;
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
  };
  // The sound named `name` with extension `ext`, or nothing when it cannot
  // be found or opened.
  using SoundSource =
      std::function<std::unique_ptr<Sound>(const QString& name, const QString& ext)>;

  explicit CeremonyAudio(SoundSource source = {}, CeremonyClock& clock = CeremonyClock::real());
  ~CeremonyAudio();
  static CeremonyAudio& shared();

  void play(const QString& name, const QString& ext, float volume);
  void fadeOut(double seconds);
  void playAmbient(const QString& name, float targetVolume, double fadeIn);
  void rampAmbient(float target, double seconds, bool stopAfter);
  // The callers' way to silence the bed: a playing bed ramps to 0 over
  // `seconds` and stops; a bed that exists but does not play is dropped.
  void silenceAmbient(double seconds);
  // Stops and drops both sounds and their fades at once (the application's
  // teardown).
  void stopAll();

  // The slots (empty when nothing plays or fades there).
  Sound* player() const { return player_.get(); }
  Sound* ambientPlayer() const { return ambient_.get(); }

  // The default source: the resource file played through Qt Multimedia.
  static std::unique_ptr<Sound> resourceSound(const QString& name, const QString& ext);

 private:
  SoundSource source_;
  CeremonyClock& clock_;
  // A fade's ticks hold the sound they fade, so replacing the slot while a
  // fade runs never moves the fade onto the new sound.
  std::shared_ptr<Sound> player_;
  std::unique_ptr<CeremonyClock::Ticker> fade_;
  std::shared_ptr<Sound> ambient_;
  std::unique_ptr<CeremonyClock::Ticker> ambientFade_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
