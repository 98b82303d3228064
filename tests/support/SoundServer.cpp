#include "SoundServer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sys/prctl.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

namespace {

const QString kSink = QStringLiteral("qor_test");
const QString kSource = QStringLiteral("qor_mic");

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

// The process's daemon; stopped (and waited for) when the application ends.
QProcess* theDaemon = nullptr;

void stopDaemon() {
  if (!theDaemon) return;
  theDaemon->terminate();
  if (!theDaemon->waitForFinished(5000)) {
    theDaemon->kill();
    theDaemon->waitForFinished(2000);
  }
  delete theDaemon;
  theDaemon = nullptr;
}

// Starts the daemon once per process, with no devices, and points the
// process at it. Empty on success, else why not.
QString ensureDaemon() {
  if (theDaemon && theDaemon->state() == QProcess::Running) return {};
  if (theDaemon) return QStringLiteral("the process's pulseaudio exited");
  const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
  if (program.isEmpty()) return QStringLiteral("the pulseaudio program is not installed");
  const QString dir = folder();
  const QString socket = dir + QStringLiteral("/native");
  QFile::remove(socket);
  QFile script(dir + QStringLiteral("/server.pa"));
  if (!script.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write the server script");
  script.write(
      "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket.toUtf8() + "\n");
  script.close();
  writeClientConfig(dir);

  theDaemon = new QProcess;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), dir);
  theDaemon->setProcessEnvironment(env);
  theDaemon->setProcessChannelMode(QProcess::MergedChannels);
  // The daemon never outlives the test process, even one that crashes.
  theDaemon->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  qAddPostRoutine(stopDaemon);
  theDaemon->start(program,
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                    QStringLiteral("-F"), script.fileName()});
  if (!theDaemon->waitForStarted(TestSupport::hangGuardMs()))
    return QStringLiteral("pulseaudio did not start");
  const bool answered = TestSupport::waitUntil([&] {
    if (theDaemon->state() == QProcess::NotRunning) return true;
    QLocalSocket probe;
    probe.connectToServer(socket);
    if (probe.waitForConnected(100)) return true;
    QThread::msleep(20);
    return false;
  });
  if (theDaemon->state() == QProcess::NotRunning)
    return QStringLiteral("pulseaudio exited: ") + QString::fromLocal8Bit(theDaemon->readAll());
  if (!answered) return QStringLiteral("pulseaudio did not open its socket");
  setenv("PULSE_SERVER", ("unix:" + socket).toUtf8().constData(), 1);
  return {};
}

// Runs pactl against the daemon; its output, or nothing when it failed.
std::optional<QString> pactl(const QStringList& args) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("pactl"));
  if (program.isEmpty()) return std::nullopt;
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(TestSupport::hangGuardMs()) || p.exitStatus() != QProcess::NormalExit ||
      p.exitCode() != 0)
    return std::nullopt;
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// Whether this process's sound library is a client of the daemon (it asks
// for devices now if it never did).
bool libraryIsConnected() {
  QMediaDevices::audioOutputs();
  const std::optional<QString> clients = pactl({QStringLiteral("list"), QStringLiteral("clients")});
  return clients && clients->contains(QStringLiteral("application.name = \"QtPulseAudio:%1\"")
                                          .arg(QCoreApplication::applicationPid()));
}

bool listed(const QList<QAudioDevice>& devices, const QStringList& ids) {
  for (const QString& id : ids) {
    bool found = false;
    for (const QAudioDevice& d : devices) found = found || d.id() == id.toUtf8();
    if (!found) return false;
  }
  return true;
}

bool noneListed(const QList<QAudioDevice>& devices, const QStringList& ids) {
  for (const QAudioDevice& d : devices)
    if (ids.contains(QString::fromUtf8(d.id()))) return false;
  return true;
}

}  // namespace

void SoundServer::useNone() {
  if (theDaemon && theDaemon->state() == QProcess::Running) return;  // it has no devices
  if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1 && ensureDaemon().isEmpty())
    return;
  const QString dir = folder();
  writeClientConfig(dir);
  setenv("PULSE_SERVER", ("unix:" + dir + "/no-such-server").toUtf8().constData(), 1);
}

QString SoundServer::start(Input input) {
  if (!modules_.isEmpty()) return QStringLiteral("this sound server was started already");
  if (const QString why = ensureDaemon(); !why.isEmpty()) return why;
  if (!libraryIsConnected())
    return QStringLiteral(
        "this process asked for audio devices before the sound server started (run the test on "
        "its own, as ctest does)");
  const auto load = [this](const QStringList& args) {
    const std::optional<QString> index = pactl(QStringList{QStringLiteral("load-module")} + args);
    if (index) modules_.prepend(*index);  // unloaded in reverse order
    return index.has_value();
  };
  if (!load({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + kSink,
             QStringLiteral("rate=48000"), QStringLiteral("channels=2")}) ||
      !pactl({QStringLiteral("set-default-sink"), kSink}))
    return QStringLiteral("the theDaemon did not take the null sink");
  outputs_ = {kSink};
  if (input == Input::sine) {
    if (!load({QStringLiteral("module-sine-source"), QStringLiteral("source_name=") + kSource,
               QStringLiteral("rate=48000"), QStringLiteral("frequency=440")}) ||
        !pactl({QStringLiteral("set-default-source"), kSource}))
      return QStringLiteral("the theDaemon did not take the sine source");
    inputs_ = {kSource};
  }
  if (!TestSupport::waitUntil([this] {
        return listed(QMediaDevices::audioOutputs(), outputs_) &&
               listed(QMediaDevices::audioInputs(), inputs_);
      }))
    return QStringLiteral("the sound library never listed the theDaemon's devices");
  return {};
}

SoundServer::~SoundServer() {
  if (modules_.isEmpty()) return;
  for (const QString& index : std::as_const(modules_))
    pactl({QStringLiteral("unload-module"), index});
  TestSupport::waitUntil([this] {
    return noneListed(QMediaDevices::audioOutputs(), outputs_) &&
           noneListed(QMediaDevices::audioInputs(), inputs_);
  });
}
