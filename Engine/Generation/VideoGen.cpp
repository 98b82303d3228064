#include "Engine/Generation/VideoGen.h"

#include "Platform/AppPaths.h"
#include "Platform/FileSystem.h"
#include "Platform/Log.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>

namespace VideoGen {

namespace {

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

QString sha256Hex(const QByteArray& bytes, int digits) {
  return QString::fromLatin1(
      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(digits));
}

}  // namespace

QString notConfiguredText() {
  return QStringLiteral("Video generation isn't set up yet. Sign in.");
}
QString timedOutText() {
  return QStringLiteral("The video render took too long \u2014 try again.");
}
QString downloadFailedText() { return QStringLiteral("Downloading the generated video failed."); }
QString notAVideoText() {
  return QStringLiteral("The generated video could not be read as a movie.");
}

QString aspectOf(CanvasRatio ratio) {
  switch (ratio) {
    case CanvasRatio::vertical:
      return QStringLiteral("9:16");
    case CanvasRatio::square:
      return QStringLiteral("1:1");
    case CanvasRatio::wide:
    case CanvasRatio::classic:
      break;
  }
  return QStringLiteral("16:9");
}

int transitionSeconds(int asked) { return asked == 10 ? 10 : 5; }

QStringList keyParts(const SceneRequest& r) {
  return {QStringLiteral("genv"),
          r.mode,
          r.prompt,
          QString::number(r.durationSec),
          boolText(r.audio),
          QString::number(r.variant),
          r.imageJPEG ? fingerprint(*r.imageJPEG) : QStringLiteral("none"),
          r.aspect};
}

QStringList keyParts(const TransitionRequest& r) {
  return {QStringLiteral("vid"),
          r.model,
          r.prompt,
          QString::number(transitionSeconds(r.durationSec)),
          QString::number(r.variant),
          fingerprint(r.startJPEG),
          fingerprint(r.endJPEG),
          r.aspect};
}

QString hash(const QStringList& parts) { return sha256Hex(parts.join(u'|').toUtf8(), 16); }

QString fingerprint(const QByteArray& jpeg) { return sha256Hex(jpeg, 12); }

QString frameDataURL(const QByteArray& jpeg) {
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

QString videosDirectory() {
  const QString folder = AppPaths::dataFolder(QStringLiteral("video"));
  // What downloads of killed processes left, before this process writes any.
  const QStringList removed = FileSystem::removeLeftoversOnce(
      folder, {QStringLiteral("*.part"), {}, FileSystem::processStart()});
  for (const QString& path : removed)
    Log::line(QStringLiteral("video"),
              QStringLiteral("removed the unfinished download %1").arg(path));
  return folder;
}

QString resultPath(const SceneRequest& r) {
  return QDir(videosDirectory())
      .filePath(QStringLiteral("gen-scene-") + hash(keyParts(r)) + QStringLiteral(".mp4"));
}

QString resultPath(const TransitionRequest& r) {
  return QDir(videosDirectory())
      .filePath(QStringLiteral("gen-vid-") + hash(keyParts(r)) + QStringLiteral(".mp4"));
}

QString pendingPath(const QString& resultPath) {
  QString path = resultPath;
  if (path.endsWith(QStringLiteral(".mp4"))) path.chop(4);
  return path + QStringLiteral(".request");
}

}  // namespace VideoGen
