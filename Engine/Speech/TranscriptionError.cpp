#include "Engine/Speech/TranscriptionError.h"

namespace {

QString fixedText(TranscriptionError::Kind kind) {
  switch (kind) {
    case TranscriptionError::Kind::noAudioTrack:
      return QStringLiteral("This media has no audio to transcribe.");
    case TranscriptionError::Kind::audioTooLarge:
      return QStringLiteral("The audio is too long to transcribe in one pass (over ~100 minutes).");
    case TranscriptionError::Kind::extractionFailed:
      return QStringLiteral("Could not read the audio out of this file.");
    default:
      return {};
  }
}

}  // namespace

TranscriptionError::TranscriptionError(Kind kind, QString message)
    : kind_(kind),
      message_(message.isEmpty() ? fixedText(kind) : std::move(message)),
      utf8_(message_.toUtf8()) {}
