#pragma once
// Internal to the transcription service: one running job, shared by every
// caller that asks for the same file while it runs. Main thread.

#include "Engine/Speech/Transcript.h"

#include <QObject>

#include <exception>
#include <optional>

class TranscriptionJob : public QObject {
  Q_OBJECT

 public:
  bool done = false;
  std::optional<Transcript> result;
  std::exception_ptr error;

 signals:
  void finished();
};
