#include "Platform/UserDefaults.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/DiskWords.h"
#include "Platform/FileRead.h"
#include "Platform/FileSystem.h"
#include "Platform/NotificationHub.h"
#include "Platform/TerminationSignal.h"
#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutexLocker>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

namespace {

// Far larger than any settings file qor writes (a few kilobytes).
constexpr qint64 kMaxSettingsBytes = 16 * 1024 * 1024;
// The least a full disk's sentence asks to free: the file itself needs a few
// kilobytes, which no one can free by hand.
constexpr qint64 kLeastSpaceAsked = 1000 * 1000;
// How long a write waits for another process's write of the file.
constexpr int kLockWaitMs = 5000;

const QString kSentence = QStringLiteral("Your settings could not be saved: ");

qint64 nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString continuing(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return text;
}

// The file as it is now: missing, read whole, or present but not readable
// (with why, for the user).
struct FileNow {
  bool exists = false;
  QByteArray bytes;
  std::optional<QString> unreadable;
};

FileNow readSettingsFile(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
    if (errno == ENOENT) return {};
    return {true,
            {},
            kSentence + QStringLiteral("\"%1\" could not be read (%2), so qor leaves it as it is.")
                            .arg(name, continuing(qt_error_string(errno)))};
  }
  // A link planted at the name of the file holding the MCP token is neither
  // read nor written through.
  if (S_ISLNK(st.st_mode))
    return {true,
            {},
            kSentence + QStringLiteral("a link stands at the name of \"%1\", and qor does not "
                                       "read or write through one.")
                            .arg(name)};
  const FileRead::Result read = FileRead::readAll(path, kMaxSettingsBytes);
  if (read.ok()) return {true, read.bytes, std::nullopt};
  const QString why = read.errorNumber == EFBIG ? QStringLiteral("it is larger than 16 MB")
                      : !S_ISREG(st.st_mode)    ? QStringLiteral("it is not a file")
                      : read.errorNumber != 0   ? continuing(qt_error_string(read.errorNumber))
                                                : continuing(read.errorText);
  return {true,
          {},
          kSentence + QStringLiteral("\"%1\" could not be read (%2), so qor leaves it as it is.")
                          .arg(name, why)};
}

// What the user reads when the file could not be written: a full disk in the
// words the project's saves use, anything else as AtomicFile says it.
QString failureSentence(const AtomicFile::Result& result, const QString& path, qint64 needed) {
  if (result.cause == AtomicFile::FailureCause::DiskFull) {
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    return kSentence +
           continuing(DiskWords::fullDiskSentence(std::max(needed, kLeastSpaceAsked),
                                                  volume.isValid() ? volume.bytesAvailable() : 0));
  }
  QString reason = result.errorText.section(QStringLiteral(": "), 1);
  if (reason.endsWith(u'.')) reason.chop(1);
  return kSentence +
         QStringLiteral("\"%1\" could not be written (%2).")
             .arg(QFileInfo(path).fileName(), reason.isEmpty() ? result.errorText : reason);
}

// An existing file that an older run left readable by others is narrowed
// to the user's only (a link is not followed).
void narrowToOwner(const QString& path) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600)
    ::fchmod(fd, S_IRUSR | S_IWUSR);
  ::close(fd);
}

QString ownerOf(const QString& copy) { return copy + QStringLiteral(".owner"); }

// The private working copy QSettings reads and writes, holding `bytes`, and
// the held lock of its owner file. Empty when none can be made.
QString makeWorkingCopy(const QByteArray& bytes, std::unique_ptr<FileSystem::FileLock>& owner) {
  const QString folder = AppPaths::privateTemporaryFolder();
  if (folder.isEmpty()) return {};
  QTemporaryFile file(folder + QStringLiteral("/defaults-%1-XXXXXX.conf").arg(::getpid()));
  file.setAutoRemove(false);
  if (!file.open()) return {};
  const QString path = file.fileName();
  const int fd = ::open(QFile::encodeName(ownerOf(path)).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
  owner = fd >= 0 ? FileSystem::FileLock::tryExclusive(ownerOf(path)) : nullptr;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!owner || file.write(bytes) != bytes.size() || !file.flush()) {
    owner.reset();
    QFile::remove(ownerOf(path));
    file.remove();
    return {};
  }
  return path;
}

struct Merged {
  std::optional<QString> error;
  bool wrote = false;
  QHash<QString, QVariant> values;  // the file's keys after the write
};

// Puts `changes` into the file as it is now, under its lock: the keys of
// other processes stay as they wrote them.
template <class Changes>
Merged mergeIntoFile(const QString& path, const QString& scratchTemplate, const Changes& changes) {
  Merged out;
  QLockFile lock(path + QStringLiteral(".lock"));
  // A lock that could not even be made (a full disk, a read-only folder)
  // guards nothing: the write goes on and says its own failure.
  if (!lock.tryLock(kLockWaitMs) && lock.error() == QLockFile::LockFailedError) {
    out.error =
        kSentence +
        QStringLiteral("another program held \"%1\" too long.").arg(QFileInfo(path).fileName());
    return out;
  }
  const FileNow now = readSettingsFile(path);
  if (now.unreadable) {
    out.error = now.unreadable;
    return out;
  }
  QTemporaryFile scratch(scratchTemplate);
  if (!scratch.open() || scratch.write(now.bytes) != now.bytes.size() || !scratch.flush()) {
    out.error = kSentence + QStringLiteral("its working copy could not be written.");
    return out;
  }
  scratch.close();
  QByteArray merged;
  {
    QSettings ini(scratch.fileName(), QSettings::IniFormat);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
      if (it->value)
        ini.setValue(it.key(), *it->value);
      else
        ini.remove(it.key());
    }
    ini.sync();
    const FileRead::Result read = FileRead::readAll(scratch.fileName(), kMaxSettingsBytes);
    if (ini.status() != QSettings::NoError || !read.ok()) {
      out.error = kSentence + QStringLiteral("its working copy could not be written.");
      return out;
    }
    merged = read.bytes;
    for (const QString& key : ini.allKeys()) out.values.insert(key, ini.value(key));
  }
  if (!now.exists || merged != now.bytes) {
    const AtomicFile::Result result = AtomicFile::write(path, merged, {.ownerOnly = true});
    if (!result.ok()) {
      out.error = failureSentence(result, path, merged.size() + 4096);
      return out;
    }
    out.wrote = true;
  }
  return out;
}

// Keeps QSettings from writing its file after each change (two flushes and
// a rename each): the store writes when it means to.
class NoAutoWrite : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::UpdateRequest;
  }
};

pid_t pidOfName(const QString& name) {
  bool isNumber = false;
  const pid_t pid = pid_t(name.section(u'-', 1, 1).toLongLong(&isNumber));
  return isNumber ? pid : 0;
}

}  // namespace

const QString UserDefaults::kSaveFailed = QStringLiteral("qor.settingsSaveFailed");
const QString UserDefaults::kSaved = QStringLiteral("qor.settingsSaved");

QStringList UserDefaults::sweepLeftovers(const QString& folderIn) {
  const QString folder = folderIn.isEmpty() ? AppPaths::privateTemporaryFolder() : folderIn;
  if (folder.isEmpty()) return {};
  // The working copy a name belongs to ("defaults-<pid>-XXXXXX.conf").
  const auto copyOf = [](const QString& name) {
    const qsizetype end = name.indexOf(QStringLiteral(".conf"));
    return end < 0 ? name : name.left(end + 5);
  };
  // Whether the process that made the copy is gone: its owner file is not
  // held; a copy of an older build, with no owner file, by its process id.
  const auto gone = [&](const QString& name) {
    const QString owner = folder + u'/' + ownerOf(copyOf(name));
    if (QFileInfo::exists(owner)) return FileSystem::FileLock::tryExclusive(owner) != nullptr;
    const pid_t pid = pidOfName(name);
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
  };
  const QDateTime before = FileSystem::processStart();
  QStringList removed;
  // The copies (which hold the MCP token), their merge scratch files and
  // QSettings' lock files, then the owner files no one holds.
  for (const QString& pattern :
       {QStringLiteral("defaults-*-*.conf"), QStringLiteral("defaults-*-*.conf-*.merge"),
        QStringLiteral("defaults-*-*.lock")})
    removed += FileSystem::removeLeftovers(folder, {pattern, gone, before});
  removed +=
      FileSystem::removeLeftovers(folder, {QStringLiteral("defaults-*-*.conf.owner"), {}, before});
  return removed;
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults& instance = []() -> UserDefaults& {
    static UserDefaults store(AppPaths::configRoot() + QStringLiteral("/defaults.conf"));
    store.hooksOnQuit_ = true;
    return store;
  }();
  return instance;
}

UserDefaults::UserDefaults(const QString& filePath)
    : filePath_(filePath),
      writer_(std::make_unique<WorkerPool>(QStringLiteral("settings writes"), 1,
                                           QThread::NormalPriority, WorkerPool::Queued::run)) {
  static const bool swept = [] {
    sweepLeftovers();
    return true;
  }();
  (void)swept;
  narrowToOwner(filePath);
  const FileNow now = readSettingsFile(filePath);
  unreadable_ = now.unreadable;
  lastWriteError_ = unreadable_;
  workingCopy_ = makeWorkingCopy(now.bytes, owner_);
  // Without a private working copy QSettings keeps a scratch copy beside
  // the file; the file itself is still only written by merging.
  if (workingCopy_.isEmpty()) {
    QTemporaryFile beside(filePath + QStringLiteral("-XXXXXX.working"));
    beside.setAutoRemove(false);
    if (beside.open()) {
      beside.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      beside.write(now.bytes);
      beside.close();
      workingCopy_ = beside.fileName();
    }
  }
  settings_ = std::make_unique<QSettings>(workingCopy_, QSettings::IniFormat);
  noAutoWrite_ = std::make_unique<NoAutoWrite>();
  settings_->installEventFilter(noAutoWrite_.get());
}

UserDefaults::~UserDefaults() {
  {
    QMutexLocker lock(&mutex_);
    closing_ = true;  // nothing more is queued on the main thread
  }
  context_.reset();  // the timers first, then a write in flight ends
  writer_.reset();
  write(false);
  {
    QMutexLocker lock(&mutex_);
    settings_.reset();
    noAutoWrite_.reset();
  }
  QFile::remove(workingCopy_);
  QFile::remove(workingCopy_ + QStringLiteral(".lock"));
  if (owner_) QFile::remove(ownerOf(workingCopy_));
  owner_.reset();
}

QVariant UserDefaults::raw(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return settings_->value(key);
}

void UserDefaults::put(const QString& key, const std::optional<QVariant>& value) {
  QMutexLocker lock(&mutex_);
  if (value)
    settings_->setValue(key, *value);
  else
    settings_->remove(key);
  changes_.insert(key, {value, ++stamp_});
  changed();
}

void UserDefaults::changed() {
  const qint64 now = nowMs();
  lastChangeMs_ = now;
  if (firstChangeMs_ < 0) firstChangeMs_ = now;
  if (armQueued_) return;
  armQueued_ = onMainThread([this] { coalesce_->start(kCoalesceMs); });
}

bool UserDefaults::onMainThread(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || closing_) return false;
  if (!context_) {
    context_ = std::make_unique<QObject>();
    context_->moveToThread(app->thread());
  }
  QMetaObject::invokeMethod(
      context_.get(),
      [this, work = std::move(work)] {
        armOnMainThread();
        work();
      },
      Qt::QueuedConnection);
  return true;
}

void UserDefaults::armOnMainThread() {
  if (coalesce_) return;
  coalesce_ = new QTimer(context_.get());
  coalesce_->setSingleShot(true);
  QObject::connect(coalesce_, &QTimer::timeout, context_.get(), [this] { writeSoon(); });
  retry_ = new QTimer(context_.get());
  retry_->setSingleShot(true);
  retry_->setInterval(kRetryMs);
  QObject::connect(retry_, &QTimer::timeout, context_.get(),
                   [this] { writer_->start([this] { write(false); }); });
  if (hooksOnQuit_) {
    // The standard store also writes as the application quits, before the
    // statics go, and at SIGTERM, which ends the process without them.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, context_.get(), [this] { sync(); });
    QObject::connect(
        &TerminationSignal::instance(), &TerminationSignal::received, context_.get(),
        [this] { sync(); }, Qt::DirectConnection);
  }
}

void UserDefaults::writeSoon() {
  {
    QMutexLocker lock(&mutex_);
    if (lastChangeMs_ < 0) {  // written meanwhile
      armQueued_ = false;
      return;
    }
    const qint64 now = nowMs();
    const qint64 quiet = now - lastChangeMs_, waited = now - firstChangeMs_;
    if (quiet < kCoalesceMs && waited < kLongestWaitMs) {
      coalesce_->start(int(std::min(kCoalesceMs - quiet, kLongestWaitMs - waited)));
      return;
    }
    armQueued_ = false;
  }
  writer_->start([this] { write(true); });
}

bool UserDefaults::sync() { return write(true); }

bool UserDefaults::write(bool post) {
  QMutexLocker writing(&writeMutex_);
  QHash<QString, Change> pending;
  quint64 upTo = 0;
  bool hadError = false;
  std::optional<QString> unreadable;
  QString scratchTemplate;
  {
    QMutexLocker lock(&mutex_);
    pending = changes_;
    upTo = stamp_;
    hadError = lastWriteError_.has_value();
    unreadable = unreadable_;
    firstChangeMs_ = lastChangeMs_ = -1;
    scratchTemplate = workingCopy_ + QStringLiteral("-XXXXXX.merge");
  }
  Merged merged;
  if (unreadable)
    merged.error = unreadable;
  else if (!pending.isEmpty())
    merged = mergeIntoFile(filePath_, scratchTemplate, pending);

  std::optional<QString> said;
  bool recovered = false;
  {
    QMutexLocker lock(&mutex_);
    if (!merged.error) {
      for (auto it = changes_.begin(); it != changes_.end();)
        it = it->stamp <= upTo ? changes_.erase(it) : std::next(it);
      // The keys other processes wrote are read as they are in the file now.
      if (!pending.isEmpty()) {
        for (const QString& key : settings_->allKeys())
          if (!changes_.contains(key) && !merged.values.contains(key)) settings_->remove(key);
        for (auto it = merged.values.cbegin(); it != merged.values.cend(); ++it)
          if (!changes_.contains(it.key()) && settings_->value(it.key()) != it.value())
            settings_->setValue(it.key(), it.value());
      }
      if (merged.wrote) ++writes_;
      recovered = hadError;
    } else if (unreadable) {
      if (post && !unreadableSaid_) said = merged.error;
      unreadableSaid_ = unreadableSaid_ || post;
    } else if (post) {
      said = merged.error;
    }
    lastWriteError_ = merged.error;
    // While writes fail the store tries again, so the notice goes once the
    // disk has room.
    if (merged.error && !unreadable)
      onMainThread([this] { retry_->start(); });
    else if (recovered)
      onMainThread([this] { retry_->stop(); });
  }
  // Outside the lock: an observer may read the settings.
  if (said) NotificationHub::shared().post(kSaveFailed, *said);
  if (recovered && QCoreApplication::instance()) NotificationHub::shared().post(kSaved);
  return !merged.error;
}

bool UserDefaults::contains(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return settings_->contains(key);
}

void UserDefaults::remove(const QString& key) { put(key, std::nullopt); }

bool UserDefaults::boolValue(const QString& key, bool fallback) const {
  const QVariant v = raw(key);
  if (!v.isValid()) return fallback;
  const QString s = v.toString().trimmed().toLower();
  if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
  if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
  return fallback;
}

qint64 UserDefaults::integer(const QString& key, qint64 fallback) const {
  bool ok = false;
  const qint64 n = raw(key).toLongLong(&ok);
  return ok ? n : fallback;
}

double UserDefaults::doubleValue(const QString& key, double fallback) const {
  bool ok = false;
  const double d = raw(key).toDouble(&ok);
  return ok ? d : fallback;
}

QString UserDefaults::string(const QString& key, const QString& fallback) const {
  const QVariant v = raw(key);
  return v.isValid() ? v.toString() : fallback;
}

std::optional<QString> UserDefaults::optionalString(const QString& key) const {
  const QVariant v = raw(key);
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

QStringList UserDefaults::stringList(const QString& key) const {
  const QVariant v = raw(key);
  return v.isValid() ? v.toStringList() : QStringList{};
}

QByteArray UserDefaults::data(const QString& key) const { return raw(key).toByteArray(); }

void UserDefaults::setBool(const QString& key, bool value) { put(key, value); }
void UserDefaults::setInteger(const QString& key, qint64 value) { put(key, value); }
void UserDefaults::setDouble(const QString& key, double value) { put(key, value); }
void UserDefaults::setString(const QString& key, const QString& value) { put(key, value); }
void UserDefaults::setStringList(const QString& key, const QStringList& value) { put(key, value); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { put(key, value); }

QString UserDefaults::filePath() const {
  QMutexLocker lock(&mutex_);
  return filePath_;
}

std::optional<QString> UserDefaults::lastWriteError() const {
  QMutexLocker lock(&mutex_);
  return lastWriteError_;
}

int UserDefaults::writeCount() const {
  QMutexLocker lock(&mutex_);
  return writes_;
}

bool UserDefaults::isFileUnreadable() const {
  QMutexLocker lock(&mutex_);
  return unreadable_.has_value();
}
