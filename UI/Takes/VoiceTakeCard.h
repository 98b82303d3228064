#pragma once
// The chat card of one voice take group: a narration line the agent placed,
// or a spoken-line fix laid over its silenced original. Play the clip in
// place on the main timeline (a fix from 1.5 s before it, so the speech
// that leads into it is heard), read what is spoken and in which voice,
// flip a fix between the original line and the fixed one, choose among the
// takes, keep the current one, reopen a kept group or remove the whole
// thing (a fix gives the original its former envelope back).
//
// It holds only its group id and reads the group, the document and the
// player again on every refresh: VoiceTakes::groupChanged for its id (and
// the store's groupsChanged), ProjectStore::revisionChanged, and the
// controller's coarseTimeChanged and isPlayingChanged. The 60 Hz playhead
// reaches only the scrubber and the elapsed time. Every action is a
// VoiceTakes call or a playback call; with no group under its id the card
// shows nothing. The steer pills under it are a VoiceSteerRow of their own.
//
// Main thread only; the stores and the controller outlive the card.

#include "Engine/Model/AudioClip.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Takes/TakeCard.h"

#include <QAbstractButton>
#include <QList>

#include <optional>

class PlaybackController;
class ProjectStore;
class PillFlow;
class QorButton;
class TakeElapsed;
class TakePicker;
class TakePlayButton;
class TakeScrubber;
class TakeSpinner;
class TakeText;

// The details line: its parts in their colours, 5 pt apart, one line, the
// last part cut at its tail when there is no room.
class VoiceDetailsLine : public QWidget {
  Q_OBJECT

 public:
  struct Part {
    QString text;
    QColor colour;
    bool operator==(const Part&) const = default;
  };
  explicit VoiceDetailsLine(QWidget* parent = nullptr);
  void setParts(const QList<Part>& parts);
  const QList<Part>& parts() const { return parts_; }
  // The parts joined by single spaces ("fixing 0:12–0:16 · Nora").
  QString text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<Part> parts_;
  QFont font_;
};

// One half of the original/fixed switch.
class VoiceABSegment : public QAbstractButton {
  Q_OBJECT

 public:
  VoiceABSegment(const QString& text, QWidget* parent = nullptr);
  void setActive(bool active);
  bool isActive() const { return active_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool active_ = false;
  QFont font_;
};

class VoiceTakeCard : public TakeCard {
  Q_OBJECT

 public:
  static constexpr double kLeadIn = 1.5;  // seconds of speech heard before a fix
  static constexpr double kLead = 0.05;   // seconds a clip counts as playing early

  VoiceTakeCard(QString groupID, VoiceTakes& takes, ProjectStore& store,
                PlaybackController& playback, QWidget* parent = nullptr);

  QString groupID() const { return groupID_; }
  bool hasGroup() const;
  // cardHeight(width): 0 without a group.

  // Where play starts for `group` on `clip`: a fix 1.5 s early (never before
  // 0), a narration at its clip; 0 without a clip.
  static double playStart(const VoiceTakes::Group* group, const std::optional<AudioClip>& clip);
  // Whether the group's clip is being played at `t`.
  static bool isPlayingThisVO(bool playing, const VoiceTakes::Group* group,
                              const std::optional<AudioClip>& clip, double t);
  // The details line's parts for a group.
  static QList<VoiceDetailsLine::Part> details(const VoiceTakes::Group& group);
  // "%d:%02d" of the seconds rounded half away from zero.
  static QString stamp(double seconds);

  // The play button's action.
  void togglePlay();

  // The parts, for tests and the chat's placement.
  TakePlayButton* playButton() const { return transport_.play; }
  TakeScrubber* scrubber() const { return transport_.scrubber; }
  QWidget* placeholder() const { return transport_.placeholder; }
  TakeSpinner* spinner() const { return transport_.spinner; }
  TakeElapsed* elapsed() const { return transport_.elapsed; }
  TakeText* script() const { return script_; }
  VoiceDetailsLine* detailsLine() const { return details_; }
  QWidget* abToggle() const { return ab_; }
  VoiceABSegment* originalSegment() const { return original_; }
  VoiceABSegment* fixedSegment() const { return fixed_; }
  TakePicker* picker() const { return picker_; }
  QorButton* keepButton() const { return keep_; }
  QorButton* removeButton() const { return remove_; }
  QWidget* keptRow() const { return kept_; }
  QorButton* changeTakeButton() const { return changeTake_; }

 private:
  std::optional<AudioClip> clip() const;
  double now() const;
  void refresh();
  void refreshPlaying();
  void tapSegment(bool original);

  QString groupID_;
  VoiceTakes& takes_;
  ProjectStore& store_;
  PlaybackController& playback_;
  bool drawnShowingOriginal_ = false;  // the switch as last drawn

  TakeTransport transport_;
  TakeText* script_ = nullptr;
  VoiceDetailsLine* details_ = nullptr;
  QWidget* controls_ = nullptr;
  PillFlow* flow_ = nullptr;
  QList<QWidget*> flowed_;  // the controls in the flow, in order
  QWidget* ab_ = nullptr;
  VoiceABSegment* original_ = nullptr;
  VoiceABSegment* fixed_ = nullptr;
  TakePicker* picker_ = nullptr;
  QorButton* keep_ = nullptr;
  QorButton* remove_ = nullptr;
  QWidget* kept_ = nullptr;
  QorButton* changeTake_ = nullptr;
};
