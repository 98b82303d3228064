#pragma once
// The shared tracker of offline media: which files of the open project have
// nothing at their path now, grouped into places people recognise (a volume
// by name, or this computer), whether they came back, and the short note
// that says so.
//
// What it watches: the URLs the document refers to (every video and audio
// clip's source and every library item's file). refresh() runs once at
// configure(), kSettle after the store's revision stops changing, after
// playback starts and after the application comes back to the front,
// kAfterMount after each mount notice (MountWatch), and inside every relink. Files that
// come back are forgotten by the asset cache, are named by cameBack (so
// views drop the loads that failed while they were missing), raise
// reconnectEpoch by one,
// make the player reopen its media (once per refresh) and are announced in
// a note ("NAME is back.", "N files are back."). A note stays kNoteShown and
// a newer one replaces it at once. Files of a document that is no longer
// open drop out without a note.
//
// Volumes are the folders of Platform/Volumes (/media/<user>/NAME,
// /run/media/<user>/NAME, /mnt/NAME): a place's id and volume name are NAME
// trimmed of spaces and tabs; every other offline file is in the place
// "local".
//
// Thread contract: main thread. The file tests and the relink search run on
// workers under a deadline (PathProbe, kStatDeadline; the search,
// kWalkDeadline) and are awaited, so a hung share never holds the window;
// files whose test did not answer keep the state they had. The document
// changes only through one ProjectStore::mutate on the main thread. The
// newest refresh wins: an older one that resumes after a newer began
// publishes nothing.

#include "Engine/Library/MediaMatcher.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class MountWatch;

class MediaAvailability : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSettle{250};
  static constexpr std::chrono::milliseconds kAfterMount{400};
  static constexpr std::chrono::milliseconds kNoteShown{4000};
  static constexpr std::chrono::milliseconds kStatDeadline{3000};
  static constexpr std::chrono::milliseconds kWalkDeadline{20000};

  // One group of offline files.
  struct Place {
    QString id;                         // the volume name, or "local"
    std::optional<QString> volumeName;  // none for this computer's disks
    QList<QUrl> urls;                   // by file name, never empty
    // The distinct parent folders of `urls`, by path.
    QStringList folders() const;
    bool operator==(const Place&) const = default;
  };

  // A relink's outcome: files relinked, of files offline before.
  struct Located {
    int found = 0;
    int of = 0;
    bool operator==(const Located&) const = default;
  };

  explicit MediaAvailability(QObject* parent = nullptr);
  ~MediaAvailability() override;
  // The app's one tracker.
  static MediaAvailability& shared();

  // Keeps weak references to both, watches the mount table and refreshes
  // once. Call once; without a player, reconnects skip the reload.
  void configure(ProjectStore& store, PlaybackController& playback);
  void configure(ProjectStore& store, PlaybackController* playback);

  ProjectStore* store() const { return store_; }
  PlaybackController* playback() const { return playback_; }
  MountWatch* mountWatch() const { return mounts_; }

  const QSet<QUrl>& offlineURLs() const { return offline_; }
  int reconnectEpoch() const { return reconnectEpoch_; }
  const std::optional<QString>& lastNote() const { return lastNote_; }
  // Built from offlineURLs at each call: most files first.
  QList<Place> places() const;
  // Video plus audio clips of `state` whose source is offline.
  qsizetype offlineTimelineCount(const ProjectState& state) const;

  // volumeIsMounted as of the last refresh (which follows every mount
  // notice): answers from memory, so views may ask while painting.
  bool isMounted(const QUrl& url) const;

  static std::optional<QString> volumeName(const QUrl& url);
  // True for files of this computer's disks; otherwise whether the volume's
  // folder (its name untrimmed) is mounted.
  static bool volumeIsMounted(const QUrl& url);
  // Every URL the document refers to.
  static QSet<QUrl> referencedURLs(const ProjectState& state);

  // Re-tests every referenced file and publishes what changed.
  QCoro::Task<void> refresh();
  // A refresh kSettle from now (folded with any other within that time):
  // playback starting, the application coming back to the front.
  void lookAgain();
  // Looks for the offline files at the user's choice (a file or a folder)
  // and relinks those found in one undo step; posts the outcome as a note.
  QCoro::Task<Located> locate(QUrl chosen);
  // Shows `text` as lastNote for kNoteShown.
  void say(const QString& text);

  // Tests: shorter deadlines.
  void setStatDeadline(std::chrono::milliseconds deadline) { statDeadline_ = deadline; }
  void setWalkDeadline(std::chrono::milliseconds deadline) { walkDeadline_ = deadline; }

 signals:
  void offlineURLsChanged();
  // Files available again (back at their path, or the files a relink
  // pointed clips at), just before reconnectEpochChanged.
  void cameBack(const QList<QUrl>& urls);
  void reconnectEpochChanged(int epoch);
  void lastNoteChanged();
  // After every refresh that published, changed or not.
  void refreshed();

 private:
  void relink(const QHash<QUrl, QUrl>& table);
  void reconnected(const QList<QUrl>& urls);

  QPointer<ProjectStore> store_;
  QPointer<PlaybackController> playback_;
  MountWatch* mounts_ = nullptr;
  QSet<QUrl> offline_;
  std::optional<QSet<QString>> mountPoints_;  // none before the first refresh or when unreadable
  int reconnectEpoch_ = 0;
  std::optional<QString> lastNote_;
  QTimer settle_;  // the revision's debounce
  QTimer afterMount_;
  QTimer noteTimer_;
  quint64 refreshGeneration_ = 0;
  std::chrono::milliseconds statDeadline_ = kStatDeadline;
  std::chrono::milliseconds walkDeadline_ = kWalkDeadline;
};
