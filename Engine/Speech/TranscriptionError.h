#pragma once
// Why a transcription failed, with the text the user reads. Thrown by the
// transcription service and the speech-to-text requests (QCoro tasks pass
// it to whoever awaits them). A missing sign-in is the route's own error,
// its text unchanged, as Kind::noService, and so is a backend that has no
// transcription route: both fail the same way until the setup changes.

#include <QByteArray>
#include <QString>

#include <exception>

class TranscriptionError : public std::exception {
 public:
  enum class Kind {
    api,               // the service refused or failed; the message says how
    noAudioTrack,      // "This media has no audio to transcribe." (and which file)
    audioTooLarge,     // the audio does not fit one request
    extractionFailed,  // the file's name and why its audio could not be pulled out
    decoding,          // a 200 reply that is not the route's record
    network,           // no reply at all (connection, time-out)
    fileRead,          // the audio file could not be read
    noService,         // signed out, or the backend has no transcription route (404)
  };

  TranscriptionError(Kind kind, QString message = {});

  static TranscriptionError api(const QString& message) { return {Kind::api, message}; }

  Kind kind() const { return kind_; }
  // The user-facing description.
  QString description() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  Kind kind_;
  QString message_;
  QByteArray utf8_;
};
