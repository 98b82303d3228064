#include "SoundFixtures.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace SoundFixtures {

QString file(const QString& name) {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/sound-fixtures");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

QString lavfi(const QString& name, const QString& source) {
  const QString path = file(name);
  if (!TestSupport::runFfmpeg({"-f", "lavfi", "-i", source, "-ac", "1", "-ar", "44100", path}))
    return {};
  return path;
}

QString clicks(const QString& name, double bpm, double seconds, double amplitude, bool accentBars) {
  const QString beat = QString::number(60.0 / bpm, 'g', 17);
  const QString bar = QString::number(240.0 / bpm, 'g', 17);
  const QString accent =
      accentBars ? QStringLiteral("*(0.5+0.5*lt(mod(t\\,%1)\\,0.015))").arg(bar) : QString();
  return lavfi(name, QStringLiteral("aevalsrc=exprs='%1*sin(2*PI*1000*t)*lt(mod(t\\,%2)\\,0.015)%3'"
                                    ":s=44100:d=%4")
                         .arg(amplitude)
                         .arg(beat)
                         .arg(accent)
                         .arg(seconds));
}

QString speech(const QString& name, const QString& text) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
  if (program.isEmpty()) return {};
  const QString path = file(name);
  QProcess p;
  p.start(program, {QStringLiteral("-w"), path, text});
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return {};
  return path;
}

QString joined(const QString& name, const QString& first, const QString& second) {
  const QString path = file(name);
  if (!TestSupport::runFfmpeg({"-i", first, "-i", second, "-filter_complex",
                               "[0:a][1:a]concat=n=2:v=0:a=1", "-ac", "1", "-ar", "44100", path}))
    return {};
  return path;
}

}  // namespace SoundFixtures
