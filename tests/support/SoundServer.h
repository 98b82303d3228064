#pragma once
// A private sound server for tests of audio devices: one PulseAudio daemon
// per test process, listening on a socket in the process's sandbox and
// pointed to by PULSE_SERVER, started by the first test that asks for it
// and stopped when the application ends.
//
// The sound library connects once per process, at its first device query,
// and keeps every device it saw on a server that went away; a process that
// asked before any server ran never finds one later. So the daemon is never
// restarted: a test adds the devices it needs to the running daemon and the
// destructor removes them again, and the library follows both.
//
//   SoundServer server;
//   const QString why = server.start(SoundServer::Input::sine);
//   if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
//
// One SoundServer at a time.

#include <QString>
#include <QStringList>

class SoundServer {
 public:
  SoundServer() = default;
  // Removes the devices start() added and waits until the sound library no
  // longer lists them.
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  enum class Input { none, sine };

  // Makes the process's daemon run and gives it a null sink (it consumes
  // samples at the device rate and plays nothing) as the default output
  // and, when asked, a 440 Hz sine source as the default input (a
  // microphone that always hears a steady tone); returns once the sound
  // library lists them. An empty string on success, else why not (no
  // pulseaudio, or this process asked for devices before the daemon ran).
  QString start(Input input = Input::none);

  // Leaves this process without audio devices. A process that runs this one
  // test only is pointed at a server that does not exist; one that runs
  // more gets the daemon with no devices, so that a later test can still
  // add some.
  static void useNone();

 private:
  QStringList modules_;  // the daemon's indices of the modules start() loaded
  QStringList outputs_, inputs_;
};
