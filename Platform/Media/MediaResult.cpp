#include "Platform/Media/MediaResult.h"

MediaError mediaError(MediaErrorKind kind, const QString& subject) {
  const QString q = QLatin1Char('"') + subject + QLatin1Char('"');
  QString text;
  switch (kind) {
    case MediaErrorKind::Failed:
      text = q + QStringLiteral(" could not be opened.");
      break;
    case MediaErrorKind::MissingFile:
      text = QStringLiteral("The file ") + q + QStringLiteral(" does not exist.");
      break;
    case MediaErrorKind::NotLocalFile:
      text = q + QStringLiteral(" is not a local file. Only files on this computer can be opened.");
      break;
    case MediaErrorKind::NotRegularFile:
      text = q + QStringLiteral(" is not a file (it is a folder or a device).");
      break;
    case MediaErrorKind::Unreadable:
      text =
          QStringLiteral("The file ") + q + QStringLiteral(" cannot be read (permission denied).");
      break;
    case MediaErrorKind::NotMedia:
      text = q + QStringLiteral(" is not a picture, sound or movie file that can be read.");
      break;
    case MediaErrorKind::NoFrame:
      text = q + QStringLiteral(" has no picture that could be decoded.");
      break;
    case MediaErrorKind::TimedOut:
      text = QStringLiteral("Reading ") + q + QStringLiteral(" took too long and was stopped.");
      break;
    case MediaErrorKind::Cancelled:
      text = QStringLiteral("Reading ") + q + QStringLiteral(" was cancelled.");
      break;
  }
  return MediaError{kind, text};
}
