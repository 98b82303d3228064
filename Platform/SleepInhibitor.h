#pragma once
// Keeps the machine from idle sleep while an object of this class lives:
// the login manager's "idle:sleep" inhibitor lock, held by a
// `systemd-inhibit` child process that waits until it is ended. Where the
// program or the login manager is missing the object holds nothing; it never
// fails and never reports.
//
// Thread contract: create and destroy on the same thread (the main thread).

#include <QString>

#include <memory>

class QProcess;

class SleepInhibitor {
 public:
  // `why` is shown by the desktop's list of inhibitors ("qor agent run").
  explicit SleepInhibitor(const QString& why);
  ~SleepInhibitor();
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

 private:
  std::unique_ptr<QProcess> holder_;
};
