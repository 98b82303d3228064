#pragma once
// The project files the user worked on recently, newest first, at most 12,
// kept in the user defaults under "qor.recentProjects" as a JSON array of
// {"path": <POSIX path>, "at": <seconds since 1970>}. Entries whose files are
// gone are dropped when the list is read and by prune().
//
// The list belongs to the main thread; entriesAboutToChange() and
// entriesChanged() are emitted there, before and after each change. poster()
// may be awaited from anywhere and does its work on a pool thread.

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class UserDefaults;

class RecentProjects : public QObject {
  Q_OBJECT

 public:
  struct Entry {
    QString path;        // absolute, with "." and ".." resolved
    QDateTime openedAt;  // when the file was last remembered
    QString id() const { return path; }
    bool operator==(const Entry&) const = default;
  };

  static constexpr int kMaxEntries = 12;
  static const QString kDefaultsKey;  // "qor.recentProjects"

  // A list over `defaults`, read from it at once.
  explicit RecentProjects(UserDefaults& defaults, QObject* parent = nullptr);

  // The process-wide list over the standard user defaults, made on first use.
  static RecentProjects& shared();

  const QList<Entry>& entries() const { return entries_; }

  // Moves or adds `path` to the front, with the current time, and stores the list.
  void remember(const QString& path);
  // Removes `path`'s entry and stores the list.
  void forget(const QString& path);
  // Drops entries whose files no longer exist; stores the list only when it changed.
  void prune();
  // Writes the list to the user defaults.
  void persist();

  // `path` made absolute with "." and ".." resolved.
  static QString standardized(const QString& path);
  // The date stored entries without "at" get: earlier than every real date.
  static QDateTime distantPast();

  // Where a poster comes from: a media file and a time within it.
  struct PosterSource {
    QString mediaPath;
    double seconds = 0;
    bool operator==(const PosterSource&) const = default;
  };
  // The media and time a poster is taken from, read from the untyped project
  // file: the earliest clip's source at its "sourceStart" + 0.2 s, else the
  // first library file at 0.2 s; nothing when neither names an existing file.
  static std::optional<PosterSource> posterSource(const QJsonObject& projectFile);

  // One picture within 320 × 320 near `seconds` (±0.5 s) of the media file;
  // a null image when there is none.
  using FrameGrabber = std::function<QImage(const QString& mediaPath, double seconds)>;
  static QImage grabPosterFrame(const QString& mediaPath, double seconds);

  // The cached poster of a project, or a new one (then cached as JPEG in
  // "project-thumbs" in the data folder), made on a pool thread; await it
  // with co_await. A null image when the project has no usable media. Never
  // fails.
  static QFuture<QImage> poster(const QString& projectPath, FrameGrabber grab = grabPosterFrame);
  // The cache file of a project's poster.
  static QString posterCacheFile(const QString& projectPath);
  // Removes the unfinished poster writes that ended processes left.
  static void sweepLeftovers();

 signals:
  void entriesAboutToChange();
  void entriesChanged();

 private:
  void load();
  void setEntries(QList<Entry> entries);

  UserDefaults& defaults_;
  QList<Entry> entries_;
};
