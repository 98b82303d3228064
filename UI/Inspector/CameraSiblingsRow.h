#pragma once
// The row at the foot of the camera card (what = input) and of the look
// card (what = look): "Apply to N more clip(s) from this camera" copies the
// clip's camera-log input, or its LUT name and mix, to the other clips shot
// on the same camera whose setting differs, in one undo step.
//
// Two clips share a camera when the detector gives their files equal keys;
// clips of the same file always do. The list is refreshed when the host
// makes the row active (its page comes on screen) and, while active,
// whenever its key (the clip's source, its primary
// grade, the store's revision) changes; a refresh answers at once from the
// detector's cache and awaits a detection, one file at a time, only for
// files never seen. A refresh overtaken by a newer key is dropped, so the
// row always ends on the list of the latest key; going inactive cancels
// the refresh in flight. The row hides itself while it offers nothing.
// Main thread only.

#include "Engine/Model/VideoClip.h"
#include "UI/Inspector/InspectorEnvironment.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class PunchIn;

class CameraSiblingsRow : public QWidget {
  Q_OBJECT

 public:
  enum class What { input, look };

  CameraSiblingsRow(InspectorEnvironment env, const VideoClip& clip, What what,
                    QWidget* parent = nullptr);

  // The host's current copy of the clip; refreshes when the key changed.
  void setClip(const VideoClip& clip);
  What what() const { return what_; }
  // On: refresh now and follow the key. Off: cancel and stop following.
  void setActive(bool active);
  bool isActive() const { return active_; }

  // Whether `g` has the setting the row copies: an input, or a LUT with a
  // mix above 0.
  static bool hasSetting(const GradeSettings& g, What what);
  // Whether `other` differs from `own` in that setting.
  static bool differs(const GradeSettings& own, const GradeSettings& other, What what);
  // "Apply to 1 more clip from this camera", "Apply to 3 more clips …".
  static QString label(qsizetype count);
  // The siblings of `clip` among `clips` (document order): the other clips
  // whose file has the camera key `ownKey` and whose setting differs.
  // `keyOf` gives a file's key, nothing when it is not known.
  static QList<QUuid> siblings(const QList<VideoClip>& clips, const VideoClip& clip, What what,
                               const QString& ownKey,
                               const std::function<std::optional<QString>(const QUrl&)>& keyOf);
  // The refresh when every file involved is in the detector's cache; nothing
  // when a detection is needed first.
  static std::optional<QList<QUuid>> cachedSiblings(const QList<VideoClip>& clips,
                                                    const VideoClip& clip, What what,
                                                    const VideoCardServices& services);

  // Copies the setting to the listed siblings that are still there (one
  // undo step; none when all are gone), refreshes the preview and hides.
  void apply();

  QList<QUuid> siblingIDs() const { return siblingIDs_; }
  PunchIn* punchIn() const { return punch_; }
  // Whether a refresh is awaiting a detection.
  bool isRefreshing() const { return refreshing_; }

 signals:
  void refreshed();

 private:
  struct TaskKey {
    QUrl url;
    GradeSettings grade;
    qint64 revision = 0;
    bool operator==(const TaskKey&) const = default;
  };
  TaskKey currentKey() const;
  void refreshIfKeyChanged();
  void restart();
  void setSiblings(QList<QUuid> ids);
  static QCoro::Task<> refreshSlowly(QPointer<CameraSiblingsRow> self, quint64 generation);

  InspectorEnvironment env_;
  VideoClip clip_;
  What what_;
  QList<QUuid> siblingIDs_;
  std::optional<TaskKey> key_;
  quint64 generation_ = 0;
  bool refreshing_ = false;
  bool active_ = false;
  PunchIn* punch_;
};
