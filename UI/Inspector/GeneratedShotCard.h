#pragma once
// The main page's card of a generated clip: the prompt it was made from,
// editable, and "Re-imagine" (or "Take another" while an audition of the
// clip is live), which captures the frames at the two cuts around the shot
// and hands the new prompt to the take store. The card shows the store's
// state: "rendering…" while it captures or a take renders, the audition
// note while a take waits to be settled in the chat, and the last failure.
// It changes no document itself.
//
// The draft is the clip's prompt whenever the card comes on screen and
// whenever it shows another clip (which also clears the failure). Capture
// results are tagged with the clip they were asked for; a capture finishing
// after the card moved to another clip hands nothing on. Main thread only.

#include "Engine/Model/VideoClip.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Common/KitButton.h"
#include "UI/Inspector/InspectorEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class CardTitle;
class QLabel;
class QPlainTextEdit;
class QVariantAnimation;
class WrapLabel;

// The capsule button: the action's name, or a spinner and "rendering…".
class RepromptButton : public KitButton {
  Q_OBJECT

 public:
  explicit RepromptButton(QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool busy_ = false;
  double spin_ = 0;
  QVariantAnimation* spinner_;
};

class GeneratedShotCard : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kMoved = QStringLiteral(
      "The clips around this shot have moved \u2014 re-imagining needs both neighbors butted "
      "against it.");
  static inline const QString kAuditionNote =
      QStringLiteral("Auditioning \u2014 settle it with the card in chat.");
  static constexpr double kButtTolerance = 0.05;
  static constexpr double kFrame = 1.0 / 30;

  GeneratedShotCard(InspectorEnvironment env, const VideoClip& clip, QWidget* parent = nullptr);

  // The host's current copy of the clip; another clip resets the draft and
  // clears the problem.
  void setClip(const VideoClip& clip);
  const VideoClip& clip() const { return clip_; }

  struct Neighbours {
    std::optional<VideoClip> before;
    std::optional<VideoClip> after;
  };
  // The first clips (document order) on the shot's track, other than the
  // shot, ending within 0.05 s of its start / starting within 0.05 s of its
  // end.
  static Neighbours neighbours(const ProjectState& state, const VideoClip& shot);

  // The first live (not kept) take group of this clip.
  std::optional<VideoTakes::Group> liveGroup() const;
  bool isAuditioning() const { return liveGroup().has_value(); }
  bool isRendering() const;
  bool isWorking() const { return working_; }

  void reprompt();

  QString draft() const;
  void setDraft(const QString& text);
  std::optional<QString> problem() const { return problem_; }

  CardTitle* title() const { return title_; }
  QPlainTextEdit* field() const { return field_; }
  RepromptButton* button() const { return button_; }
  QLabel* note() const;
  QLabel* problemLabel() const;

 signals:
  // The capture task ended (handed on, failed or dropped).
  void captureEnded();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void resetDraft();
  void showState();
  void fitField();
  static QCoro::Task<> capture(QPointer<GeneratedShotCard> self, VideoClip before, VideoClip after,
                               VideoClip shot, QString prompt, ProjectState project);

  InspectorEnvironment env_;
  VideoClip clip_;
  bool working_ = false;
  std::optional<QString> problem_;
  CardTitle* title_;
  QPlainTextEdit* field_;
  RepromptButton* button_;
  WrapLabel* note_;
  WrapLabel* problemLabel_;
};
