#pragma once
// The colour page's camera card: which camera shot the clip (the title's
// badge), the detector's evidence, the camera-log input of the clip's
// primary grade (a dropdown: "As shot (Rec.709)" and the seven curves), an
// offer to convert when the detector recognises a log curve and the grade
// has no input yet, and the input variant of the siblings row at its foot.
//
// Detection runs while the card is active (its page on screen), keyed by
// the clip and its source file: an answer is stored only when it is for the
// clip and file still shown, and a change of file clears the previous
// answer at once, so another file's camera is never offered for this clip.
// Edits find the clip again by id in the store's current document; a clip
// that is gone records no undo step. Main thread only.

#include "Engine/Color/CameraDetect.h"
#include "Engine/Model/VideoClip.h"
#include "UI/Inspector/InspectorEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class CameraSiblingsRow;
class CardTitle;
class PunchIn;
class QLabel;
class QorDropdown;
class WrapLabel;

class CameraCard : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kAsShot = QStringLiteral("As shot (Rec.709)");

  CameraCard(InspectorEnvironment env, const VideoClip& clip, QWidget* parent = nullptr);

  // The host's current copy of the clip.
  void setClip(const VideoClip& clip);
  // On: detect now (when not done for this clip and file) and follow the
  // clip. Off: cancel the detection in flight.
  void setActive(bool active);

  // The seven curve names in menu order.
  static QStringList logNames();
  // "Reads as S-Log3 — convert".
  static QString offerText(CameraLog log);
  // Sets the input of the clip's primary grade (nothing clears it): one
  // undo step, then the preview is refreshed.
  void setInput(std::optional<CameraLog> log);

  const std::optional<CameraInfo>& info() const { return info_; }
  CardTitle* title() const { return title_; }
  QorDropdown* dropdown() const { return dropdown_; }
  PunchIn* offer() const { return offer_; }
  QLabel* evidence() const;
  CameraSiblingsRow* siblings() const { return siblings_; }

 signals:
  void detected();

 private:
  void detect();
  void showState();
  GradeSettings currentGrade() const;
  static QCoro::Task<> detectTask(QPointer<CameraCard> self, quint64 generation, QUuid clipID,
                                  QUrl url);

  InspectorEnvironment env_;
  VideoClip clip_;
  std::optional<CameraInfo> info_;
  // The clip and file info_ (or the detection in flight) belongs to.
  std::optional<std::pair<QUuid, QUrl>> infoFor_;
  quint64 generation_ = 0;
  bool active_ = false;
  CardTitle* title_;
  QorDropdown* dropdown_;
  PunchIn* offer_;
  WrapLabel* evidence_;
  CameraSiblingsRow* siblings_;
};
