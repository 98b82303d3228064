#pragma once
// The five shared take stores (music, voice, video, caption and enhance
// takes). This build keeps no takes yet: each store holds only the weak
// reference to the project store that start-up sets; the video store keeps
// its (empty) table of take groups and a re-prompt that declines, and the
// enhancement store the jobs in flight and an isolation that declines.
// Main thread only.

#include "Engine/Model/VideoClip.h"
#include "Engine/Project/ProjectStore.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

#include <qcoro/qcorotask.h>

class TakeStore : public QObject {
  Q_OBJECT

 public:
  QPointer<ProjectStore> store;  // set at start-up; not owned
};

class MusicTakes : public TakeStore {
  Q_OBJECT
 public:
  static MusicTakes& shared();
};

class VoiceTakes : public TakeStore {
  Q_OBJECT
 public:
  static VoiceTakes& shared();
};

class VideoTakes : public TakeStore {
  Q_OBJECT
 public:
  // One group of generated takes auditioned on a clip.
  struct Group {
    std::optional<QUuid> clipID;
    bool isKept = false;
    bool isGenerating = false;
    bool operator==(const Group&) const = default;
  };

  static inline const QString kNotAvailable =
      QStringLiteral("Re-imagining isn't available in this build yet.");

  static VideoTakes& shared();

  // The groups by id, in id order; announced through groupsChanged().
  const QMap<QUuid, Group>& groups() const { return groups_; }
  void setGroups(QMap<QUuid, Group> groups);

  // Starts a new take of a generated clip from `newPrompt` between the two
  // cut frames (JPEG bytes); does nothing for a clip without a generation
  // record. Returns at once: nothing when the take started, else the
  // sentence to show. This build has no generation service behind the
  // store, so it answers kNotAvailable.
  virtual std::optional<QString> reprompt(const VideoClip& clip, const QString& newPrompt,
                                          const QByteArray& startJPEG, const QByteArray& endJPEG);

 signals:
  void groupsChanged();

 private:
  QMap<QUuid, Group> groups_;
};

class CaptionTakes : public TakeStore {
  Q_OBJECT
 public:
  static CaptionTakes& shared();
};

class EnhanceTakes : public TakeStore {
  Q_OBJECT
 public:
  static inline const QString kNotAvailable =
      QStringLiteral("Voice enhancement isn't available in this build yet.");
  static inline const QString kNoAudioItem = QStringLiteral("No audio item with that id");

  static EnhanceTakes& shared();

  // The enhancement group of an audio clip; none in this build.
  virtual std::optional<QUuid> groupID(const QUuid& clipID) const;
  // Isolates the voice of the audio clip `clipID`: nothing when the group
  // opened, else the sentence to show. isEnhancing(clipID) holds from the
  // call until the answer.
  QCoro::Task<std::optional<QString>> enhance(QUuid clipID);
  bool isEnhancing(const QUuid& clipID) const { return jobs_.contains(clipID); }

 signals:
  // A job started or ended.
  void jobsChanged();

 protected:
  // The job itself. This build has no isolation service behind the store:
  // an id that is no audio clip fails with kNoAudioItem, any other with
  // kNotAvailable.
  virtual QCoro::Task<std::optional<QString>> runEnhance(QUuid clipID);

 private:
  QSet<QUuid> jobs_;
};
