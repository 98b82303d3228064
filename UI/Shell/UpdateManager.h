#pragma once
// Software updates: the manager over an updater, and what the window shows
// of it (UpdatePill).
//
// The updater is a seam. On Linux new versions of qor-video come from the
// system's package manager, so the application's updater
// (PackageManagerUpdater) checks nothing and never announces an update, and
// a check from the menu says so instead of checking. The manager's rules
// still hold for any updater that announces:
//   - an activation of the application asks for a background check unless
//     one was asked for in the last 600 s or an update is already waiting;
//   - an announcement ("version V installs on quit", with a function that
//     installs it now) sets readyVersion, brings the pill back, and keeps
//     the function for "Restart to update";
//   - hideForNow() hides the pill and brings it back 1200 s after the last
//     hide, unless another announcement shows it first.
// Nothing is stored: after a relaunch the manager starts idle. Main thread
// only; an updater may announce from any thread.

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

class Updater {
 public:
  struct Announcement {
    QString version;                   // the display version of the waiting update
    std::function<void()> installNow;  // installs it at once
  };
  virtual ~Updater() = default;
  // Starts checking (automatic checks and downloads, hourly); `announce`
  // may be called from any thread.
  virtual void start(std::function<void(Announcement)> announce) = 0;
  // Asks for a check in the background.
  virtual void checkInBackground() = 0;
  // Whether this updater really checks (false for the package manager).
  virtual bool checks() const = 0;
};

// Updates come from the package manager: starts nothing, never announces.
class PackageManagerUpdater : public Updater {
 public:
  void start(std::function<void(Announcement)>) override {}
  void checkInBackground() override {}
  bool checks() const override { return false; }
};

class UpdateManager : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kCheckSpacingMs = 600 * 1000;
  static constexpr int kReminderMs = 1200 * 1000;

  // The application's manager over PackageManagerUpdater.
  static UpdateManager& shared();
  // Text shown for a user-initiated check without an updater that checks.
  static QString noUpdaterMessage();

  explicit UpdateManager(std::unique_ptr<Updater> updater, QObject* parent = nullptr);

  // Starts the updater once and follows the application's activations.
  void start();
  bool hasUpdater() const { return updater_->checks(); }
  // A user-initiated check: with an updater that does not check, a
  // non-modal note over `parent` that says where updates come from.
  void checkForUpdates(QWidget* parent);

  void checkInBackgroundIfDue();
  void hideForNow();
  // "Restart to update": the waiting update's installation; nothing without one.
  void installNow();
  // An update will install on quit (main thread; updaters go through start's callback).
  void announce(Updater::Announcement announcement);

  const std::optional<QString>& readyVersion() const { return readyVersion_; }
  bool dismissed() const { return dismissed_; }
  bool isPillShown() const { return readyVersion_.has_value() && !dismissed_; }
  const QDateTime& lastBackgroundCheck() const { return lastBackgroundCheck_; }

  // Tests: the clock and the reminder's wait.
  std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
  void setReminderMs(int ms) { reminder_.setInterval(ms); }

 signals:
  void changed();

 private:
  std::unique_ptr<Updater> updater_;
  bool started_ = false;
  std::optional<QString> readyVersion_;
  bool dismissed_ = false;
  std::function<void()> installNowHandler_;
  QDateTime lastBackgroundCheck_;
  QTimer reminder_;
};
