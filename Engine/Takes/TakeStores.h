#pragma once
// The five shared take stores (music, voice, video, caption and enhance
// takes). Each holds the weak reference to the project store that start-up
// sets. The music, voice and video stores also hold their audition groups,
// in memory only, keyed by group id; this build makes no takes yet, so the
// groups are those a caller put there, the verbs settle them in memory
// (keep, reopen, select, discard), and the verbs that would generate a
// further take (or play one take against another) change nothing and answer
// their store's kNotAvailable, so no caller reports them done. The video
// store's re-prompt declines, and the enhancement store keeps the jobs in
// flight and an isolation that declines.
// Main thread only.

#include "Engine/Model/VideoClip.h"
#include "Engine/Project/ProjectStore.h"

#include <QByteArray>
#include <QList>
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

 signals:
  void groupsChanged();
};

// What every audition group shares: its id, how many takes it holds, the
// current one (from 0) and its state.
struct TakeGroupState {
  QString id;
  int takes = 0;
  int index = 0;
  bool isGenerating = false;
  bool isKept = false;
  std::optional<QString> error;
  bool operator==(const TakeGroupState&) const = default;
};

class MusicTakes : public TakeStore {
  Q_OBJECT
 public:
  struct Group : TakeGroupState {
    QString basePrompt;
    bool operator==(const Group&) const = default;
  };
  static inline const QString kNotAvailable =
      QStringLiteral("New music takes aren't available in this build yet.");

  static MusicTakes& shared();

  QMap<QString, Group> groups;
  void put(const Group& group);

  void keep(const QString& id);
  void discard(const QString& id);
  void reopen(const QString& id);
  // Ignored outside the takes or at the current one.
  void select(const QString& id, int index);
  // One further take from the base prompt plus `phrase` (a new variant when
  // none): nothing when it started, else the sentence to show. Takes are
  // not generated in this build: kNotAvailable.
  [[nodiscard]] std::optional<QString> refine(const QString& id,
                                              const std::optional<QString>& phrase);
};

class VoiceTakes : public TakeStore {
  Q_OBJECT
 public:
  enum class Kind { narration, patch };
  struct Group : TakeGroupState {
    Kind kind = Kind::narration;
    QString script;
    QString voiceName;
    bool operator==(const Group&) const = default;
  };
  // A named move of the speech settings.
  struct Refinement {
    QString label;
    double speed = 0;
    std::optional<double> stability;
    std::optional<double> style;
    bool operator==(const Refinement&) const = default;
  };
  static inline const QString kNotAvailable =
      QStringLiteral("New voice takes aren't available in this build yet.");

  static VoiceTakes& shared();
  // "Warmer", "Slower", "Faster", "More energy", "Flatter read", in order.
  static const QList<Refinement>& refinements();

  QMap<QString, Group> groups;
  void put(const Group& group);

  void keep(const QString& id);
  void discard(const QString& id);
  void reopen(const QString& id);
  void select(const QString& id, int index);
  // Each answers nothing when it started, else the sentence to show. The
  // A/B switch plays the take before the current one against it; the others
  // speak the script again. Neither is in this build: kNotAvailable.
  [[nodiscard]] std::optional<QString> toggleAB(const QString& id);
  [[nodiscard]] std::optional<QString> generateAnother(const QString& id);
  [[nodiscard]] std::optional<QString> switchVoice(const QString& id, const QString& voiceId,
                                                   const QString& voiceName);
  [[nodiscard]] std::optional<QString> refine(const QString& id, const Refinement& refinement);
};

class VideoTakes : public TakeStore {
  Q_OBJECT
 public:
  struct Group : TakeGroupState {
    QString prompt;
    double cutSeconds = 0;
    int durationSec = 0;
    std::optional<QUuid> clipID;  // the generated clip the takes audition on
    bool operator==(const Group&) const = default;
  };
  static inline const QString kNotAvailable =
      QStringLiteral("Re-imagining isn't available in this build yet.");

  static VideoTakes& shared();

  QMap<QString, Group> groups;
  void put(const Group& group);
  // Replaces every group; announced through groupsChanged().
  void setGroups(QMap<QString, Group> all);

  void keep(const QString& id);
  void discard(const QString& id);
  void reopen(const QString& id);
  void select(const QString& id, int index);
  // Each would generate a further transition take: nothing when it started,
  // else the sentence to show; not in this build: kNotAvailable.
  [[nodiscard]] std::optional<QString> generateAnother(const QString& id);
  [[nodiscard]] std::optional<QString> refine(const QString& id, const QString& phrase);
  [[nodiscard]] std::optional<QString> reimagine(const QString& id, const QString& prompt);

  // Starts a new take of a generated clip from `newPrompt` between the two
  // cut frames (JPEG bytes); does nothing for a clip without a generation
  // record. Returns at once: nothing when the take started, else the
  // sentence to show. This build has no generation service behind the
  // store, so it answers kNotAvailable.
  virtual std::optional<QString> reprompt(const VideoClip& clip, const QString& newPrompt,
                                          const QByteArray& startJPEG, const QByteArray& endJPEG);
};

class CaptionTakes : public TakeStore {
  Q_OBJECT
 public:
  static CaptionTakes& shared();
  // Records captions just made as a caption-look group in the preset
  // `styleID` and returns the id of the group they joined. This build keeps
  // no caption-look groups yet: every call opens the new group `groupID`.
  QString adopt(const QString& groupID, const QList<QUuid>& motionIDs, const QString& styleID);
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
