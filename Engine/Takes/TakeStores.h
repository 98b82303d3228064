#pragma once
// The five take stores (music, voice, video, caption and enhance takes),
// held together by TakeStores: one object the application owns and hands to
// whoever shows or changes takes, the way it hands out the project store.
// Each store holds the weak reference to the project store that start-up
// sets. The music, voice and video stores also hold their audition groups,
// in memory only, keyed by group id, and every group lives for the document
// it was opened on: loading another document (the store's loadCount moving)
// drops every group of all five stores, announced once through
// groupsChanged().
//
// The music, voice and video stores run on the audition-group engine
// (AuditionGroups.h), each the policy of its kind: the music and voice
// stores make their takes through the generation client, the video store
// through the video client. The enhancement store
// (EnhanceTakes.h) cleans a clip's voice through the isolation route.
// Main thread only.

#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/VideoGen.h"
#include "Engine/Model/VideoClip.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/AuditionGroups.h"
#include "Engine/Takes/TakeStore.h"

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
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// One take of a music group.
struct MusicTake {
  int variant = 0;  // 0 for the first take, then 1, 2, ... in order of request
  QString path;     // the generated file
  QString name;     // the file's name as the generation client reports it
  QString prompt;   // the full prompt the take was generated from
  std::optional<double> bpm;
  double duration = 0;  // seconds; 0 when the file's length could not be read
  bool operator==(const MusicTake&) const = default;
};
// A music group; `takes` (from TakeGroupState) is always items.size().
struct MusicTakeGroup : TakeGroupState {
  QString basePrompt;  // every further take is built from it
  double lengthSec = 0;
  bool instrumental = true;
  std::optional<QList<AudioGen::MusicSection>> sections;
  QList<MusicTake> items;  // in order of arrival; never shrinks
  std::optional<QUuid> clipID;
  bool operator==(const MusicTakeGroup&) const = default;
};
using MusicAuditions = AuditionGroups<MusicTakeGroup, MusicTake, &MusicTakeGroup::items>;

// The music take groups: every take of a group plays through the one audio
// clip the generate_music tool placed. Switching takes swaps the clip's file
// in place as an audition edit (ProjectStore::auditionUpdate: no undo step);
// keep, reopen and discard are one undoable change each. Takes are made
// through AudioGen::generateMusic.
class MusicTakes : public MusicAuditions {
  Q_OBJECT
 public:
  using Take = MusicTake;
  using Group = MusicTakeGroup;
  // What adopt() opens a group from: the first generation's request and
  // result and the clip it was placed on.
  struct Opening {
    QString groupID;
    QString prompt;
    double lengthSec = 0;
    bool instrumental = true;
    std::optional<QList<AudioGen::MusicSection>> sections;
    AudioGen::GeneratedAudio first;
    QUuid clipID;
    double duration = 0;  // of the first file, seconds
  };
  // A steer preset offered on the card.
  struct Refinement {
    QString label;
    QString phrase;
    bool operator==(const Refinement&) const = default;
  };
  // The source window of a clip, seconds.
  struct Window {
    double start = 0;
    double duration = 0;
    bool operator==(const Window&) const = default;
  };

  // "Warmer", "Darker", "More energy", "Strip it back", "No drums", "Flip
  // the genre", in order.
  static const QList<Refinement>& refinements();

  // Opens the group `opening.groupID` with the first take (variant 0,
  // current), replacing any group of that id. The document is not touched
  // (the caller placed the clip). Announced through groupChanged.
  void adopt(const Opening& opening);
  // Starts one further take from the base prompt, plus ", " and `phrase`
  // when given (steers never build on one another); ignored while the
  // group is generating. The take arrives later and becomes current, unless
  // the group was kept meanwhile: then it joins the group and the kept clip
  // plays on. A failure leaves its text in the group's error.
  void refine(const QString& id, const std::optional<QString>& phrase);
  // Keep (AuditionGroups::keep) also puts the current take into the
  // library, unless the library holds its file or its length is unknown.
  // Discard removes the group's clip.

  // The window a clip plays of a take `takeSeconds` long: the old window
  // where the take is long enough, else moved and shortened to fit. A take
  // of unreadable length (0 s or less) keeps the window as it was.
  static Window fitWindow(Window old, double takeSeconds);
  // The length of the sound file at `path` in seconds, probed on a worker;
  // 0 when it cannot be read. Never throws.
  static QCoro::Task<double> duration(QString path);

 protected:
  void applyCurrentTake(const QString& id) override;
  void markClip(ProjectState& state, const QUuid& clip, bool provisional) const override;
  bool readyToKeep(const QString& id) override;
  Change keptAlso(const Group& group) const override;
  Change unplace(const Group& group) const override;
  QString missingText(const QString& id) const override;
  void selected(int index) override;
  void arrived(int variant) override;
  void kept(const Group& group) override;
  void discarded(const Group& group) override;

 private:
  static QCoro::Task<Made> generate(QString id, QString prompt, int variant, Group snapshot);
  // The library's asset of a kept take; none when its length is unknown.
  static std::optional<MediaAsset> keptAsset(const Take& take, double lengthSec);
};

enum class VoiceTakeKind { narration, patch };
// One take of a voice group.
struct VoiceTake {
  int variant = 0;  // 0 for the first take, then one more than the highest
  QString path;     // the generated file
  QString script;
  QString voiceId;
  QString voiceName;
  double duration = 0;  // seconds; 0 when the file's length could not be read
  bool operator==(const VoiceTake&) const = default;
};
// A voice group; `takes` (from TakeGroupState) is items.size() for every
// group the store opened.
struct VoiceTakeGroup : TakeGroupState {
  QDateTime createdAt;
  VoiceTakeKind kind = VoiceTakeKind::narration;
  QString script;          // spoken by the next take
  QString voiceId;         // the next take's voice
  QString voiceName;       // its display name
  QList<VoiceTake> items;  // in order of arrival
  std::optional<QUuid> clipID;
  // The next take's speech settings (none: the service's default).
  std::optional<double> speed;
  std::optional<double> stability;
  std::optional<double> style;
  std::optional<QString> previousText;  // context for the read
  std::optional<QString> nextText;
  // Patch groups: the clip the fix covers, the silenced span (timeline
  // seconds) and the original's envelope before the fix.
  std::optional<QUuid> originalItemID;
  double patchStart = 0;
  double patchEnd = 0;
  std::optional<QList<GainPoint>> savedGain;
  bool hadGain = false;
  bool showingOriginal = false;  // the A/B switch is on the original
  bool operator==(const VoiceTakeGroup&) const = default;
};
using VoiceAuditions = AuditionGroups<VoiceTakeGroup, VoiceTake, &VoiceTakeGroup::items>;

// The voice take groups: a generated voice clip on the timeline and every
// take read for it. A narration group holds a voice-over line the agent
// placed as a clip of its own; a patch group holds a spoken-line fix laid
// above the original recording, which a gain envelope silences under it
// (the group keeps the original's former envelope, so discard puts it
// back and the A/B switch plays one against the other).
//
// Choosing a take or a side of the A/B switch is an audition edit
// (ProjectStore::auditionUpdate: no undo step); keep, reopen and discard
// are one undoable change each. Every further take is a fresh read through
// AudioGen::speak (its variant is part of the request).
class VoiceTakes : public VoiceAuditions {
  Q_OBJECT
 public:
  using Kind = VoiceTakeKind;
  using Take = VoiceTake;
  using Group = VoiceTakeGroup;
  // What adopt() opens a group from: the first read and the clip it was
  // placed on.
  struct Opening {
    QString groupID;
    Kind kind = Kind::narration;
    QString script;
    QString voiceId;
    QString voiceName;
    AudioGen::GeneratedAudio first;
    // The variant the first file was read as: a read made again at a
    // fitted pace is not variant 0, and a further take must not ask for
    // the same request (it would be served that very file).
    int firstVariant = 0;
    QUuid clipID;
    double duration = 0;  // of the first file, seconds
    std::optional<double> speed;
    std::optional<QString> previousText;
    std::optional<QString> nextText;
    std::optional<QUuid> originalItemID;
    double patchStart = 0;
    double patchEnd = 0;
    std::optional<QList<GainPoint>> savedGain;
    bool hadGain = false;
  };
  // A named move of the speech settings: `speed` is added to the group's
  // speed (1.0 when it has none), then held to 0.7...1.2; stability and
  // style replace the group's where set.
  struct Refinement {
    QString label;
    double speed = 0;
    std::optional<double> stability;
    std::optional<double> style;
    bool operator==(const Refinement&) const = default;
  };
  static inline const QString kNoGroup = QStringLiteral("No voice take group with that id");
  static inline const QString kNarrationAB =
      QStringLiteral("Only a spoken-line fix has an original to play against");

  // Whether a voice's cloning consent was withdrawn; none:
  // VoiceRegistry::shared().isWithdrawn (tests replace it).
  std::function<bool(const QString& voiceId)> isWithdrawn;
  // "Warmer", "Slower", "Faster", "More energy", "Flatter read", in order.
  static const QList<Refinement>& refinements();

  // Stores `group` as it is and announces it.
  void put(const Group& group);

  // Opens the group `opening.groupID` with the first take (variant 0,
  // current), replacing any group of that id. The document is not touched
  // (the caller placed the clip).
  void adopt(const Opening& opening);
  // Keep (AuditionGroups::keep) switches a patch heard on its original
  // back to the fix first. Discard removes the clip and, for a patch, gives
  // the original its former envelope back.
  // Each answers nothing when it acted, else the sentence to show. The A/B
  // switch (patch groups only) mutes the fix and restores the original's
  // envelope, or the other way round. The other three start one further
  // take: the same read, another voice, or the settings moved; a take in a
  // voice whose cloning consent was withdrawn is refused, its sentence
  // (VoiceRegistry::withdrawnText) also left in the group's error.
  [[nodiscard]] std::optional<QString> toggleAB(const QString& id);
  [[nodiscard]] std::optional<QString> generateAnother(const QString& id);
  [[nodiscard]] std::optional<QString> switchVoice(const QString& id, const QString& voiceId,
                                                   const QString& voiceName);
  [[nodiscard]] std::optional<QString> refine(const QString& id, const Refinement& refinement);

  // The envelope that silences `clip` over [start, end] (timeline seconds):
  // its own level (volume held to 0...1.5) outside, 0 inside, with 0.03 s
  // ramps either side where the clip has room. Replaces the whole envelope.
  static QList<GainPoint> silencingGain(double start, double end, const AudioClip& clip);

 protected:
  void applyCurrentTake(const QString& id) override;
  void markClip(ProjectState& state, const QUuid& clip, bool provisional) const override;
  bool readyToKeep(const QString& id) override;
  Change unplace(const Group& group) const override;
  QString missingText(const QString& id) const override;
  void arrived(int variant) override;
  void kept(const Group& group) override;
  void discarded(const Group& group) override;

 private:
  std::optional<QString> regenerate(const QString& id, const std::function<void(Group&)>& edit);
  static QCoro::Task<Made> generate(int variant, Group snapshot);
};

// One take of a video group.
struct VideoTake {
  int variant = 0;
  QUrl url;
  QString prompt;
  std::optional<double> seconds;  // the file's length, when known
  bool operator==(const VideoTake&) const = default;
};
// The shot a re-prompt group started from, put back by discard.
struct VideoTakeOriginal {
  QUrl url;
  QString prompt;
  double sourceStart = 0;
  double sourceDuration = 0;
  bool operator==(const VideoTakeOriginal&) const = default;
};
struct VideoTakeGroup {
  QString id;
  QDateTime createdAt;
  QString prompt;  // for the next take
  double cutSeconds = 0;
  int durationSec = 0;  // asked for every take
  QByteArray startJPEG;
  QByteArray endJPEG;
  QList<VideoTake> takes;  // in arrival order
  int index = 0;           // the take on the timeline
  std::optional<QUuid> clipID;
  bool isGenerating = false;
  bool isKept = false;
  std::optional<QString> error;               // of the last failed take
  QString model = QStringLiteral("default");  // the quality tier of every take
  std::optional<VideoTakeOriginal> original;  // set by reprompt()
  // The clip's length before a take first changed it: a take never makes
  // the clip longer than this.
  std::optional<double> clipSeconds;
  bool operator==(const VideoTakeGroup&) const = default;
};
using VideoAuditions = AuditionGroups<VideoTakeGroup, VideoTake, &VideoTakeGroup::takes>;

// The video take groups: a generated clip on the timeline and every take
// made for it, between the same two boundary frames. A take that becomes
// current goes into the clip as an audition edit (no undo step); keep,
// discard and reopen are one undoable edit each. A take is rendered by the
// video client with the group's own model and the project's present
// canvas shape.
//
// Opened by the transition tool (which puts a complete group) or by
// reprompt() on a generated clip. A take shorter than the clip shortens
// the clip to its file. Discarding a re-prompt group puts the original shot
// back; discarding any other removes its clip and closes the timeline up
// behind it.
class VideoTakes : public VideoAuditions {
  Q_OBJECT
 public:
  using Take = VideoTake;
  using Original = VideoTakeOriginal;
  using Group = VideoTakeGroup;
  struct Refinement {
    QString label;
    QString phrase;
  };
  // A take of the video client: the request in, the file out.
  using Generate = std::function<QCoro::Task<Result<VideoGen::GeneratedVideo>>(
      VideoGen::TransitionRequest request)>;

  static inline const QString kNoProject = QStringLiteral("No project is open.");

  // "More dramatic", "Subtler", "Slower morph", in order.
  static const QList<Refinement>& refinements();

  VideoTakes();

  void put(const Group& group);
  // Replaces every group; announced through groupsChanged().
  void setGroups(QMap<QString, Group> all);

  // The newest group not kept; none when every group is kept.
  std::optional<QString> newestLiveGroupID() const;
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

 protected:
  void applyCurrentTake(const QString& id) override;
  void markClip(ProjectState& state, const QUuid& clip, bool provisional) const override;
  Change unplace(const Group& group) const override;
  QString missingText(const QString& id) const override;
  void kept(const Group& group) override;
  void discarded(const Group& group) override;

 private:
  std::optional<QString> regenerate(const QString& id, const std::function<void(Group&)>& edit);
  static QCoro::Task<Made> makeTake(Generate generate, VideoGen::TransitionRequest request);
  Generate generate_;
};

// The caption-look groups live in a file of their own.
#include "Engine/Takes/CaptionTakes.h"  // IWYU pragma: export

// The enhancement store (EnhanceTakes.h).
#include "Engine/Takes/EnhanceTakes.h"

class CaptionTakes;
class EnhanceTakes;

// The five stores of one application, made together and dying together
// (after every view that shows them: the owner keeps them longer). Tests
// make their own.
class TakeStores : public QObject {
  Q_OBJECT
 public:
  TakeStores();
  ~TakeStores() override;

  MusicTakes& music() { return *music_; }
  VoiceTakes& voice() { return *voice_; }
  VideoTakes& video() { return *video_; }
  CaptionTakes& caption() { return *caption_; }
  EnhanceTakes& enhance() { return *enhance_; }

 private:
  std::unique_ptr<MusicTakes> music_;
  std::unique_ptr<VoiceTakes> voice_;
  std::unique_ptr<VideoTakes> video_;
  std::unique_ptr<CaptionTakes> caption_;
  std::unique_ptr<EnhanceTakes> enhance_;
};
