#pragma once
// Internal to VideoGen: one job in flight for a result file, joined by
// every identical call made meanwhile, so two callers never submit the same
// render twice. Main thread only.

#include <QObject>

#include <exception>

namespace VideoGen {

class Flight : public QObject {
  Q_OBJECT

 public:
  bool done = false;
  bool cached = false;
  bool ownerCancelled = false;  // the caller that started it gave up
  std::exception_ptr error;

  void finish() {
    done = true;
    emit finished();
  }

 signals:
  void finished();
};

}  // namespace VideoGen
