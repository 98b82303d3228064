#include "SoundServer.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>

namespace {

QString folder() {
  const QString d = TestSupport::sandboxRoot() + QStringLiteral("/sound");
  QDir().mkpath(d);
  return d;
}

void writeClientConfig(const QString& dir) {
  QFile f(dir + QStringLiteral("/client.conf"));
  if (f.open(QIODevice::WriteOnly)) f.write("autospawn = no\n");
  setenv("PULSE_CLIENTCONFIG", (dir + QStringLiteral("/client.conf")).toUtf8().constData(), 1);
}

}  // namespace

void SoundServer::useNone() {
  const QString dir = folder();
  writeClientConfig(dir);
  setenv("PULSE_SERVER", ("unix:" + dir + "/no-such-server").toUtf8().constData(), 1);
}

QString SoundServer::start(Input input) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
  if (program.isEmpty()) return QStringLiteral("the pulseaudio program is not installed");
  const QString dir = folder();
  const QString socket = dir + QStringLiteral("/native");
  QFile::remove(socket);
  QFile script(dir + QStringLiteral("/server.pa"));
  if (!script.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write the server script");
  script.write(
      ("load-module module-null-sink sink_name=qor_test rate=48000 channels=2\n"
       "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
       socket.toUtf8() + "\nset-default-sink qor_test\n"));
  if (input == Input::sine)
    script.write(
        "load-module module-sine-source source_name=qor_mic rate=48000 frequency=440\n"
        "set-default-source qor_mic\n");
  script.close();
  writeClientConfig(dir);

  daemon_ = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), dir);
  daemon_->setProcessEnvironment(env);
  daemon_->setProcessChannelMode(QProcess::MergedChannels);
  daemon_->start(program,
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                  QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                  QStringLiteral("-F"), script.fileName()});
  if (!daemon_->waitForStarted(5000)) return QStringLiteral("pulseaudio did not start");
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 10000) {
    if (daemon_->state() == QProcess::NotRunning)
      return QStringLiteral("pulseaudio exited: ") + QString::fromLocal8Bit(daemon_->readAll());
    QLocalSocket probe;
    probe.connectToServer(socket);
    if (probe.waitForConnected(100)) {
      setenv("PULSE_SERVER", ("unix:" + socket).toUtf8().constData(), 1);
      return {};
    }
    QThread::msleep(50);
  }
  return QStringLiteral("pulseaudio did not open its socket within 10 s");
}

SoundServer::~SoundServer() {
  if (!daemon_) return;
  daemon_->terminate();
  if (!daemon_->waitForFinished(5000)) {
    daemon_->kill();
    daemon_->waitForFinished(2000);
  }
  unsetenv("PULSE_SERVER");
}
