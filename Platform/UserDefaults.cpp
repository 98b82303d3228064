#include "Platform/UserDefaults.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/DiskWords.h"
#include "Platform/FileRead.h"
#include "Platform/NotificationHub.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

// Far larger than any settings file qor writes (a few kilobytes).
constexpr qint64 kMaxSettingsBytes = 16 * 1024 * 1024;

// The file's bytes; empty when it is missing, unreadable or a link (a link
// planted at the name of the file holding the MCP token is not read, and the
// next write refuses it too).
QByteArray readSettingsFile(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const FileRead::Result read = FileRead::readAll(path, kMaxSettingsBytes);
  return read.ok() ? read.bytes : QByteArray();
}

// The private working copy QSettings reads and writes: a file of this
// process in the private temporary folder, holding `bytes`. Empty when none
// can be made.
QString makeWorkingCopy(const QByteArray& bytes) {
  const QString folder = AppPaths::privateTemporaryFolder();
  if (folder.isEmpty()) return {};
  // A killed process leaves its copy (which holds the MCP token) behind:
  // the next store removes the copies of processes that are gone.
  const QFileInfoList copies = QDir(folder).entryInfoList(
      {QStringLiteral("defaults-*-*.conf")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& copy : copies) {
    bool isNumber = false;
    const pid_t pid = pid_t(copy.fileName().section(u'-', 1, 1).toLongLong(&isNumber));
    if (isNumber && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
      QFile::remove(copy.absoluteFilePath());
  }
  QTemporaryFile file(folder + QStringLiteral("/defaults-%1-XXXXXX.conf").arg(::getpid()));
  file.setAutoRemove(false);
  if (!file.open()) return {};
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    file.remove();
    return {};
  }
  return file.fileName();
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

// What the user reads when the file could not be written: a full disk in the
// words the project's saves use, anything else as AtomicFile says it.
QString failureSentence(const AtomicFile::Result& result, const QString& path, qint64 needed) {
  if (result.cause != AtomicFile::FailureCause::DiskFull) return result.errorText;
  const QStorageInfo volume(QFileInfo(path).absolutePath());
  return DiskWords::fullDiskSentence(needed, volume.isValid() ? volume.bytesAvailable() : 0);
}

}  // namespace

const QString UserDefaults::kSaveFailed = QStringLiteral("qor.settingsSaveFailed");

UserDefaults& UserDefaults::standard() {
  static UserDefaults& instance = []() -> UserDefaults& {
    static UserDefaults store(AppPaths::configRoot() + QStringLiteral("/defaults.conf"));
    store.syncAtQuit_ = true;
    return store;
  }();
  return instance;
}

UserDefaults::UserDefaults(const QString& filePath) : filePath_(filePath) {
  narrowToOwner(filePath);
  written_ = readSettingsFile(filePath);
  workingCopy_ = makeWorkingCopy(written_);
  // Without a private working copy QSettings keeps the file itself, as it
  // always could; syncs still check and report its status.
  settings_ = std::make_unique<QSettings>(workingCopy_.isEmpty() ? filePath : workingCopy_,
                                          QSettings::IniFormat);
}

UserDefaults::~UserDefaults() {
  QMutexLocker lock(&mutex_);
  syncLocked();
  settings_.reset();
  if (!workingCopy_.isEmpty()) QFile::remove(workingCopy_);
  syncContext_.reset();
}

QVariant UserDefaults::raw(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return settings_->value(key);
}

void UserDefaults::put(const QString& key, const QVariant& value) {
  QMutexLocker lock(&mutex_);
  settings_->setValue(key, value);
  changed();
}

void UserDefaults::changed() {
  if (syncQueued_) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (!syncContext_) {
    syncContext_ = std::make_unique<QObject>();
    syncContext_->moveToThread(app->thread());
    // The standard store also writes as the application quits, before the
    // statics go.
    if (syncAtQuit_)
      QObject::connect(app, &QCoreApplication::aboutToQuit, syncContext_.get(), [this] { sync(); });
  }
  syncQueued_ = true;
  QMetaObject::invokeMethod(
      syncContext_.get(), [this] { sync(); }, Qt::QueuedConnection);
}

bool UserDefaults::contains(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return settings_->contains(key);
}

void UserDefaults::remove(const QString& key) {
  QMutexLocker lock(&mutex_);
  settings_->remove(key);
  changed();
}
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

bool UserDefaults::sync() {
  std::optional<QString> failure;
  {
    QMutexLocker lock(&mutex_);
    const bool hadError = lastWriteError_.has_value();
    if (syncLocked()) return true;
    if (!hadError) failure = lastWriteError_;
  }
  // Outside the lock: an observer may read the settings.
  if (failure) NotificationHub::shared().post(kSaveFailed, *failure);
  return false;
}

bool UserDefaults::syncLocked() {
  syncQueued_ = false;
  settings_->sync();
  std::optional<QString> error;
  if (workingCopy_.isEmpty()) {
    if (settings_->status() != QSettings::NoError)
      error = QStringLiteral("Couldn't save \"%1\".").arg(QFileInfo(filePath_).fileName());
  } else {
    const FileRead::Result copy = FileRead::readAll(workingCopy_, kMaxSettingsBytes);
    if (settings_->status() != QSettings::NoError || !copy.ok()) {
      error = QStringLiteral("Couldn't save \"%1\": its working copy could not be written.")
                  .arg(QFileInfo(filePath_).fileName());
    } else if (copy.bytes != written_ || !QFileInfo::exists(filePath_)) {
      const AtomicFile::Result result =
          AtomicFile::write(filePath_, copy.bytes, {.ownerOnly = true});
      if (result.ok())
        written_ = copy.bytes;
      else
        error = failureSentence(result, filePath_, copy.bytes.size() + 4096);
    }
  }
  lastWriteError_ = error;
  return !error;
}

QString UserDefaults::filePath() const {
  QMutexLocker lock(&mutex_);
  return filePath_;
}

std::optional<QString> UserDefaults::lastWriteError() const {
  QMutexLocker lock(&mutex_);
  return lastWriteError_;
}
