#pragma once
// Internal to AudioGen: one request for a sound file in flight, shared by
// every caller asking for the same file meanwhile. Main thread only.

#include "Engine/Generation/AudioGen.h"

#include <QObject>

#include <exception>

namespace AudioGen {

class Flight : public QObject {
  Q_OBJECT

 public:
  bool done = false;
  std::optional<GeneratedAudio> result;
  bool ownerCancelled = false;  // the caller that asked first gave up
  std::exception_ptr error;

  void finish() {
    done = true;
    emit finished();
  }

 signals:
  void finished();
};

}  // namespace AudioGen
