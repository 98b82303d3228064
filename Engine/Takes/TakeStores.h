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

#include "Engine/Generation/VideoGen.h"
#include "Engine/Model/VideoClip.h"
#include "Engine/Project/ProjectStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>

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

// The video take groups: a generated clip on the timeline and every take
// made for it, between the same two boundary frames. A take that becomes
// current goes into the clip as an audition edit (no undo step); keep,
// discard and reopen are one undoable edit each. A take is rendered by the
// video client with the group's own model and the project's present
// canvas shape.
//
// Opened by the transition tool (which puts a complete group) or by
// reprompt() on a generated clip. A take arriving after keep joins the
// group but leaves the kept clip as it is. A take shorter than the clip
// shortens the clip to its file. Discarding a re-prompt group puts the
// original shot back; discarding any other removes its clip and closes the
// timeline up behind it.
//
// Every generation resumes on the main thread and looks the group and the
// store up again: a group discarded meanwhile drops the take.
class VideoTakes : public TakeStore {
  Q_OBJECT
 public:
  struct Take {
    int variant = 0;
    QUrl url;
    QString prompt;
    std::optional<double> seconds;  // the file's length, when known
    bool operator==(const Take&) const = default;
  };
  // The shot a re-prompt group started from, put back by discard.
  struct Original {
    QUrl url;
    QString prompt;
    double sourceStart = 0;
    double sourceDuration = 0;
    bool operator==(const Original&) const = default;
  };
  struct Group {
    QString id;
    QDateTime createdAt;
    QString prompt;  // for the next take
    double cutSeconds = 0;
    int durationSec = 0;  // asked for every take
    QByteArray startJPEG;
    QByteArray endJPEG;
    QList<Take> takes;  // in arrival order
    int index = 0;      // the take on the timeline
    std::optional<QUuid> clipID;
    bool isGenerating = false;
    bool isKept = false;
    std::optional<QString> error;               // of the last failed take
    QString model = QStringLiteral("default");  // the quality tier of every take
    std::optional<Original> original;           // set by reprompt()
    // The clip's length before a take first changed it: a take never makes
    // the clip longer than this.
    std::optional<double> clipSeconds;
    bool operator==(const Group&) const = default;
  };
  struct Refinement {
    QString label;
    QString phrase;
  };
  // A take of the video client: the request in, the file out.
  using Generate =
      std::function<QCoro::Task<VideoGen::GeneratedVideo>(VideoGen::TransitionRequest request)>;

  static inline const QString kGenerating =
      QStringLiteral("Group is still generating \u2014 wait, then act");
  static inline const QString kNoProject = QStringLiteral("No project is open.");

  static VideoTakes& shared();
  // "More dramatic", "Subtler", "Slower morph", in order.
  static const QList<Refinement>& refinements();

  VideoTakes();

  QMap<QString, Group> groups;
  void put(const Group& group);
  // Replaces every group; announced through groupsChanged().
  void setGroups(QMap<QString, Group> all);

  // The newest group not kept; none when every group is kept.
  std::optional<QString> newestLiveGroupID() const;

  void keep(const QString& id);
  void discard(const QString& id);
  void reopen(const QString& id);
  // Ignored outside the takes or at the current one.
  void select(const QString& id, int index);
  // One more take from the present prompt, from the prompt plus ", " and
  // `phrase`, or from `prompt`: nothing when it started, else why not (a
  // group still generating keeps its prompt).
  [[nodiscard]] std::optional<QString> generateAnother(const QString& id);
  [[nodiscard]] std::optional<QString> refine(const QString& id, const QString& phrase);
  [[nodiscard]] std::optional<QString> reimagine(const QString& id, const QString& prompt);

  // Opens a group on a generated clip (its present file the first take) and
  // starts a take from `newPrompt` between the two cut frames (JPEG
  // bytes); does nothing for a clip without a generation record. Returns at
  // once: nothing when the take started, else the sentence to show.
  virtual std::optional<QString> reprompt(const VideoClip& clip, const QString& newPrompt,
                                          const QByteArray& startJPEG, const QByteArray& endJPEG);

  // The client and the clock behind the takes (tests give their own; an
  // empty generator is the video client).
  void setGenerator(Generate generate);
  std::function<QDateTime()> now;

 private:
  std::optional<QString> regenerate(const QString& id, const std::function<void(Group&)>& edit);
  static QCoro::Task<> makeTake(QPointer<VideoTakes> self, QString id,
                                VideoGen::TransitionRequest request);
  void applyCurrentTake(const QString& id);
  void changed(const QString& id);
  Generate generate_;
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
