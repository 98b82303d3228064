#pragma once
// The voice-enhancement groups: one per audio clip whose voice was cleaned.
// Enhancing cuts the clip's source range into an excerpt
// (AudioExcerpt::exportAudioRange), sends it to the isolation route
// (AudioGen::isolate) and swaps the clean voice into the clip at source
// start 0 as one undoable change; the clip keeps its length and place. The
// group then offers, from its card:
//
//   strength  ≥ 2      the studio re-render (studioPath), the clean voice
//                      while there is none
//             ≥ 0.999  the clean voice as it came
//             below    a blend "<clean name>-mix<p>.m4a" in the sounds
//                      folder, p = round(strength × 100): (1 − s) · the
//                      untouched recording + s · the clean voice
//   A/B       the untouched recording at its own start, or back
//   keep      the chosen file committed as one undo step; a blend not yet
//             on disk is rendered first and committed only once written
//   discard   the untouched recording back as one undo step; the group goes
//
// Strength and A/B are audition edits (ProjectStore::auditionUpdate, no
// undo step). Blends are cached by name and rendered on the voice-audio
// worker (AudioExcerpt::worker()). While a blend renders (isWorking) a new
// strength and the A/B switch are ignored. A render that finishes after the
// user moved on (another strength, A/B, keep or discard since it started)
// keeps its file but changes nothing on the clip. A second enhance of a
// clip while the first runs joins it: one excerpt, one request, one group.
//
// Groups live in memory only and belong to the document they were opened
// on: loading another document drops them all.
//
// Main thread only.

#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/Cancel.h"
#include "Platform/Media/AudioRangeWriter.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class EnhanceTakes : public TakeStore {
  Q_OBJECT
 public:
  static inline const QString kNoAudioItem = QStringLiteral("No audio item with that id");
  static inline const QString kStopped =
      QStringLiteral("The enhancement was stopped before it changed the clip.");
  static inline const QString kMixUnreadable = QStringLiteral("Couldn't read the audio to mix");
  static inline const QString kMixFailed = QStringLiteral("Couldn't render the mix");

  struct Group {
    QString id;  // a new UUID's text, lower case, no braces
    QUuid clipID;
    QString clipName;
    QString originalPath;  // the clip's file before enhancement
    double originalStart = 0;
    double originalDuration = 0;
    QString isolatedPath;  // the clean voice of that range, from 0
    std::optional<QString> studioPath;
    bool isRendering = false;  // a studio re-render runs
    double strength = 1.0;
    bool showingOriginal = false;
    bool isWorking = false;  // a blend renders
    bool isKept = false;
    std::optional<QString> error;  // of the last failed render
    bool operator==(const Group&) const = default;
  };

  // How one enhance reaches the document and the call that asked for it.
  struct Request {
    // The document to change; none: `store`.
    QPointer<ProjectStore> store;
    // Stops the excerpt and the isolation request.
    CancelFlag cancel;
    // The one undoable swap; returns whether it was applied (a tool's
    // Edit refuses once its call was stopped). Empty: ProjectStore::mutate.
    std::function<bool(ProjectStore&, const ProjectStore::Change&)> commit;
  };

  // What the store reaches outside; tests replace parts (services()).
  struct Services {
    std::function<QCoro::Task<QString>(QUrl source, double start, double duration,
                                       CancelFlag cancel)>
        excerpt;  // AudioExcerpt::exportAudioRange
    std::function<QCoro::Task<Result<QString>>(QString path, CancelFlag cancel)>
        isolate;  // AudioGen
    std::function<QCoro::Task<Result<QString>>(QString path, QString voiceId, CancelFlag cancel)>
        restudio;  // AudioGen
    // Writes a blend (blocking; on the voice-audio worker).
    std::function<AudioRangeWriter::Result(const AudioRangeWriter::Blend& blend,
                                           const QString& output, const CancelFlag& cancel)>
        blend;             // AudioRangeWriter::blend
    QString soundsFolder;  // empty: AudioGen::soundsDirectory()
    // Whether a cloned voice's consent was withdrawn
    // (VoiceRegistry::isWithdrawn); empty: none is.
    std::function<bool(const QString& voiceId)> withdrawn;
  };
  static Services defaultServices();
  Services& services() { return services_; }

  EnhanceTakes();

  // Every group, keyed by id; only the verbs below change it.
  QMap<QString, Group> groups;

  // The group of an audio clip (kept groups included); none when it has
  // none.
  virtual std::optional<QUuid> groupID(const QUuid& clipID) const;
  // Enhances the audio clip `clipID`: nothing when its group opened (or it
  // already had one: then "qor.enhanceAudition" is posted again with that
  // group's id and nothing else happens), else the sentence to show.
  // isEnhancing(clipID) holds from the call until the answer; a call for a
  // clip already enhancing waits for that job and shares its answer.
  QCoro::Task<std::optional<QString>> enhance(QUuid clipID);
  // The same with the caller's request, answering the group or the error.
  struct Outcome {
    std::optional<QString> groupID;  // set when the clip has its group
    std::optional<QString> failure;  // the sentence to show otherwise
    std::optional<QorError> error;   // what failed, when it failed
  };
  QCoro::Task<Outcome> enhanceGroup(QUuid clipID, Request request);
  bool isEnhancing(const QUuid& clipID) const { return jobs_.contains(clipID); }

  // The group's sound at `value` (see the table above); ignored for an
  // unknown group, while it blends, or at its present strength.
  void setStrength(const QString& id, double value);
  // The studio re-render through the cloned voice `voiceId`, made once per
  // group; with one already made, strength 2 at once. Ignored for an
  // unknown group or while one renders. A voice whose cloning consent was
  // withdrawn renders nothing and selects nothing: the group's error says
  // why (VoiceRegistry::withdrawnText).
  void renderStudio(const QString& id, const QString& voiceId);
  // Between the untouched recording and the present strength; ignored
  // while a blend renders.
  void toggleAB(const QString& id);
  // Commits the chosen sound (one undo step) and marks the group kept;
  // ignored while the untouched recording plays.
  void keep(const QString& id);
  void reopen(const QString& id);
  // Puts the untouched recording back (one undo step) and forgets the group.
  void discard(const QString& id);

  // The blend file of `strength` for the clean voice at `isolatedPath`.
  QString mixPath(const QString& isolatedPath, double strength) const;

 signals:
  // An enhance job started or ended.
  void jobsChanged();

 protected:
  // The job itself (tests of callers replace it): the excerpt, the
  // isolation and the swap, with the request of the enhance() call.
  virtual QCoro::Task<std::optional<QString>> runEnhance(QUuid clipID);
  bool clearGroups() override;

 private:
  struct Job;
  void put(const Group& group);
  void apply(const QUuid& clipID, const QString& path, double start);
  void applyChoice(const Group& group);
  // Bumped by every choice of the user; a render applies only when its
  // group's count is still the one it started under.
  int moved(const QString& id);
  QCoro::Task<> blendFor(QString id, double strength, int choice, bool keeping);
  QCoro::Task<> studioFor(QString id, QString voiceId, int choice);
  QCoro::Task<std::optional<QString>> renderBlend(Group group, double strength);
  void commitKeep(const QString& id, const QString& path);

  Services services_;
  QMap<QUuid, std::shared_ptr<Job>> jobs_;
  QMap<QString, int> choices_;
  // Groups kept while their blend rendered: the choice count at the keep.
  QMap<QString, int> keepWaiting_;
  // The request and job that runEnhance() takes as it starts.
  std::optional<Request> pending_;
  std::shared_ptr<Job> starting_;
};
