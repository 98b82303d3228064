#include "Engine/Sources/MediaScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace MediaScan {

const QSet<QString>& mediaExtensions() {
  static const QSet<QString> kExtensions = {
      // video
      "mp4", "mov", "m4v", "mts", "m2ts", "mkv", "avi", "mxf", "webm",
      // audio
      "mp3", "wav", "m4a", "aac", "aiff", "flac", "ogg",
      // image
      "png", "jpg", "jpeg", "heic", "tiff", "webp", "gif", "bmp"};
  return kExtensions;
}

QString extensionOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

namespace {

// Entries that name something even when a link leads nowhere (System), hidden
// ones left out.
constexpr QDir::Filters kEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;

// The order a file browser shows, whatever the locale: letters without case,
// digit runs by their value (clip2 before clip10).
bool browserOrder(const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      const qsizetype si = i, sj = j;
      while (i < a.size() && a[i].isDigit()) ++i;
      while (j < b.size() && b[j].isDigit()) ++j;
      QStringView da = QStringView(a).mid(si, i - si), db = QStringView(b).mid(sj, j - sj);
      while (da.size() > 1 && da.front() == QLatin1Char('0')) da = da.mid(1);
      while (db.size() > 1 && db.front() == QLatin1Char('0')) db = db.mid(1);
      if (da.size() != db.size()) return da.size() < db.size();
      if (const int c = da.compare(db); c != 0) return c < 0;
      continue;
    }
    const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // the same but for case or zeros: a stable, total order
}

struct Walk {
  const ReadRule& readable;
  QStringList files;
  qint64 skipped = 0;
  qint64 refused = 0;
  bool hitCap = false;
  QHash<QString, QString> resolvedFolders;  // a folder's path as walked -> its canonical path

  QString resolvedFolder(const QString& path) {
    auto found = resolvedFolders.constFind(path);
    if (found == resolvedFolders.constEnd())
      found = resolvedFolders.insert(path, QFileInfo(path).canonicalFilePath());
    return *found;
  }

  // False once the folder's walk must end.
  bool take(const QFileInfo& entry) {
    if (entry.isDir()) return true;  // follows links; sub-folders are not counted
    if (!mediaExtensions().contains(extensionOf(entry.fileName()))) {
      ++skipped;
      return true;
    }
    // Judged where a link leads: what is read is the target. An entry that
    // is no link is where its folder resolves to, so each folder is resolved
    // once rather than every component of every file's path.
    QString resolved;
    bool isFile = false;
    if (entry.isSymLink()) {
      resolved = entry.canonicalFilePath();
      isFile = !resolved.isEmpty() && QFileInfo(resolved).isFile();
    } else if (entry.isFile()) {
      const QString folder = resolvedFolder(entry.path());
      if (!folder.isEmpty())
        resolved = folder.endsWith(QLatin1Char('/')) ? folder + entry.fileName()
                                                     : folder + QLatin1Char('/') + entry.fileName();
      isFile = !resolved.isEmpty();
    }
    if (!isFile) {
      ++skipped;  // a link to nothing, a device, a pipe or a socket
      return true;
    }
    if (readable && !readable(resolved)) {
      ++refused;
      return true;
    }
    if (files.size() >= kCap) {
      hitCap = true;
      return false;
    }
    files.append(readable ? resolved : entry.filePath());
    return true;
  }
};

Walk walkFolder(const QString& folder, bool recursive, const ReadRule& readable) {
  Walk walk{readable, {}, 0, 0, false, {}};
  if (recursive) {
    QDirIterator it(folder, kEntries, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      if (!walk.take(it.fileInfo())) break;
    }
  } else {
    for (const QFileInfo& entry : QDir(folder).entryInfoList(kEntries, QDir::Unsorted))
      if (!walk.take(entry)) break;
  }
  std::stable_sort(walk.files.begin(), walk.files.end(), browserOrder);
  return walk;
}

class Result {
 public:
  void offer(const QUrl& url) {
    if (expansion_.urls.size() >= kCap) {
      expansion_.hitCap = true;
      return;
    }
    const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    if (taken_.contains(path)) return;
    taken_.insert(path);
    expansion_.urls.append(url);
  }
  Expansion& expansion() { return expansion_; }

 private:
  Expansion expansion_;
  QSet<QString> taken_;
};

}  // namespace

Expansion expand(const QList<QUrl>& urls, bool recursive, const ReadRule& readable) {
  Result result;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists()) continue;
    if (!info.isDir()) {
      result.offer(url);
      continue;
    }
    ++result.expansion().folders;
    const Walk walk = walkFolder(info.filePath(), recursive, readable);
    result.expansion().skipped += walk.skipped;
    result.expansion().refused += walk.refused;
    if (walk.hitCap) result.expansion().hitCap = true;
    for (const QString& file : walk.files) result.offer(QUrl::fromLocalFile(file));
  }
  return result.expansion();
}

namespace {
// The first three refusals after a space, then how many more.
QString refusalDetail(const QStringList& refusals) {
  QString text;
  for (qsizetype i = 0; i < refusals.size() && i < 3; ++i) text += u' ' + refusals[i];
  if (refusals.size() > 3) text += QStringLiteral(" And %1 more.").arg(refusals.size() - 3);
  return text;
}

// The first three damage clauses joined by semicolons, then how many more;
// without a final stop.
QString damageDetail(const QStringList& damaged) {
  QString text;
  for (qsizetype i = 0; i < damaged.size() && i < 3; ++i) {
    if (i > 0) text += QStringLiteral("; ");
    text += damaged[i];
  }
  if (damaged.size() > 3)
    text += QStringLiteral("; and %1 more %2 with pictures that don't decode")
                .arg(damaged.size() - 3)
                .arg(damaged.size() - 3 == 1 ? QStringLiteral("file starts")
                                             : QStringLiteral("files start"));
  return text;
}

QString capitalised(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}
}  // namespace

std::optional<QString> Report::message() const {
  if (diskFailure) return *diskFailure;
  if (stopped) return std::nullopt;  // whoever stopped it knows
  if (imported != 0) {
    std::optional<QString> text = importedMessage();
    QStringList notes;
    if (const auto said = hdrSentence()) notes << *said;
    notes << soundTracks;
    if (notes.isEmpty()) return text;
    const QString said = notes.join(u' ');
    return text ? *text + u' ' + said : said;
  }
  return notImportedMessage();
}

std::optional<QString> Report::hdrSentence() const {
  if (hdr.isEmpty()) return std::nullopt;
  return hdr.size() == 1
             ? hdr.front() + QStringLiteral(" is HDR footage: qor shows and exports it in SDR.")
             : QString::number(hdr.size()) +
                   QStringLiteral(" files are HDR footage: qor shows and exports them in SDR.");
}

QString soundTracksSentence(const QString& fileName, int tracks) {
  return fileName + QStringLiteral(" has %1 sound tracks; qor uses the first.").arg(tracks);
}

std::optional<QString> Report::importedMessage() const {
  const auto n = [](qint64 v) { return QString::number(v); };
  const auto files = [&](qint64 v) {
    return v == 1 ? QStringLiteral("1 file") : n(v) + QStringLiteral(" files");
  };
  {
    std::optional<QString> text;
    if (hitCap)
      text = QStringLiteral("Imported the first ") + n(imported) +
             QStringLiteral(" files — that folder holds more than qor takes in one go.");
    else if (unreadable >= 1)
      text = QStringLiteral("Imported ") + n(imported) + QStringLiteral("; ") + files(unreadable) +
             QStringLiteral(" couldn't be read.") + refusalDetail(refusals);
    if (damaged.isEmpty()) return text;
    if (text) return *text + u' ' + capitalised(damageDetail(damaged)) + u'.';
    return QStringLiteral("Imported ") + files(imported) + QStringLiteral(", but ") +
           damageDetail(damaged) + u'.';
  }
}

QString Report::notImportedMessage() const {
  const auto n = [](qint64 v) { return QString::number(v); };
  if (unreadable >= 1) {
    const QString maybe = unreadable == 1 ? QStringLiteral(" It may be damaged")
                                          : QStringLiteral(" They may be damaged");
    if (folders >= 1)
      return QStringLiteral("qor couldn't read ") +
             (unreadable == 1
                  ? QStringLiteral("the one file")
                  : QStringLiteral("any of the ") + n(unreadable) + QStringLiteral(" files")) +
             QStringLiteral(" it found in ") +
             (folders == 1 ? QStringLiteral("that folder")
                           : QStringLiteral("those ") + n(folders) + QStringLiteral(" folders")) +
             u'.' + maybe + QStringLiteral(", or in a format qor can't open on Linux.") +
             refusalDetail(refusals);
    return QStringLiteral("qor couldn't read ") +
           (unreadable == 1 ? QStringLiteral("that file")
                            : QStringLiteral("those ") + n(unreadable) + QStringLiteral(" files")) +
           u'.' + maybe + QStringLiteral(", or in a format qor can't open on Linux.") +
           refusalDetail(refusals);
  }
  if (folders >= 1) {
    if (skipped >= 1)
      return QStringLiteral("No video, audio, or images in there — qor looked through ") +
             (folders == 1 ? QStringLiteral("that folder")
                           : n(folders) + QStringLiteral(" folders")) +
             QStringLiteral(" and found ") +
             (skipped == 1 ? QStringLiteral("1 other file")
                           : n(skipped) + QStringLiteral(" other files")) +
             QStringLiteral(".");
    return QStringLiteral("That folder is empty.");
  }
  return QStringLiteral("Nothing there qor could import.");
}

std::optional<QUrl> pastedLocation(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty() || t.size() > 4095) return std::nullopt;
  if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
    t = t.mid(1, t.size() - 2);
  t.replace(QStringLiteral("\\ "), QStringLiteral(" "));
  QString path;
  if (t.startsWith(QStringLiteral("file://"))) {
    const QUrl url(t);
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    path = url.toLocalFile();
  } else if (t.startsWith(QLatin1Char('/'))) {
    path = t;
  } else if (t.startsWith(QStringLiteral("~/"))) {
    path = QDir::homePath() + t.mid(1);
  } else {
    return std::nullopt;
  }
  if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) return std::nullopt;
  if (!QFileInfo::exists(path)) return std::nullopt;
  return QUrl::fromLocalFile(path);
}

}  // namespace MediaScan
