#pragma once
// A short sound played through the default audio output: a file or a
// resource (":/..." paths), at a volume, once or looping. For interface
// sounds; the programme's own sound goes through AudioPlayer.
//
// open() answers nothing when the file is missing, when there is no audio
// output device, or when the media system refuses it at once; a file that
// fails to decode later simply stays silent.
//
// Thread contract: main thread only.

#include <QString>

#include <memory>

class SoundClip {
 public:
  static std::unique_ptr<SoundClip> open(const QString& path);
  ~SoundClip();

  float volume() const;
  void setVolume(float volume);  // 0...1
  void setLooping(bool looping);
  void play();
  void stop();
  bool isPlaying() const;

 private:
  SoundClip();
  struct Parts;
  std::unique_ptr<Parts> parts_;
};
