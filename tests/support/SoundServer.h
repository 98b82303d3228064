#pragma once
// A private sound server for tests of audio output: a PulseAudio daemon
// with one null sink (it consumes samples at the device rate and plays
// nothing) and, when asked, a 440 Hz sine source as the default input (a
// microphone that always hears a steady tone), listening on a socket in this test process's runtime
// folder and pointed to by PULSE_SERVER. Stopped (and waited for) by the destructor. Start it
// before anything in the process asks for audio devices: the sound library connects once per
// process.

#include <QProcess>
#include <QString>

#include <memory>

class SoundServer {
 public:
  SoundServer() = default;
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  enum class Input { none, sine };

  // Starts the daemon and waits (at most 10 s) until it answers. Returns
  // an empty string on success, else why it could not be started.
  QString start(Input input = Input::none);

  // Points this process at a server that does not exist (and turns off
  // the client's own start of a daemon): the machine has no audio device.
  static void useNone();

 private:
  std::unique_ptr<QProcess> daemon_;
};
