#pragma once
// The five shared take stores (music, voice, video, caption and enhance
// takes). This build keeps no takes yet: each store holds only the weak
// reference to the project store that start-up sets, and the video store
// its (empty) table of take groups and a re-prompt that declines.
// Main thread only.

#include "Engine/Model/VideoClip.h"
#include "Engine/Project/ProjectStore.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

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
  static EnhanceTakes& shared();
};
