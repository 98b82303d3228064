#pragma once
// The colour page's read: what the finished picture measures at the
// playhead (or at the middle of the clip when the playhead is outside it):
// median, blacks, whites, warmth, saturation and, when skin is found, its
// distance from the skin line, then the read's sentence.
//
// A pass renders the composited frame of a document snapshot at most 320
// px on its longer side, 350 ms after the last of a burst of changes (the
// clip's primary grade, its effects, a move of the paused playhead; moves
// while playing start nothing), and measures it. Each pass is tagged with
// the clip it was asked for and replaces the one in flight; a pass whose
// clip is no longer shown, or that was replaced or cancelled, writes
// nothing. A failed render is dropped silently. Main thread only; the
// render runs on the frame capture's pool.

#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Model/VideoClip.h"
#include "UI/Inspector/InspectorEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class WrapLabel;

class ColorReadCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDelayMs = 350;
  static constexpr double kMaxSize = 320;

  ColorReadCard(InspectorEnvironment env, const VideoClip& clip, QWidget* parent = nullptr);

  // The host's current copy of the clip: a change of its primary grade or
  // effects starts a pass; another clip starts afresh ("Reading…").
  void setClip(const VideoClip& clip);
  // On: start a pass and follow the playhead. Off: cancel the pass.
  void setActive(bool active);

  // The playhead when it is inside the clip, else the clip's middle.
  static double probeTime(const VideoClip& clip, double playhead);
  double probeTime() const;
  // Cancels the pass in flight and starts a new one.
  void schedule();

  // A whole number (truncated toward zero; −0 written 0), "+" in front
  // when `signedValue` and the value is 0 or more, then `suffix`. A value
  // that is not finite reads "–".
  static QString wholeText(double value, bool signedValue = false,
                           const QString& suffix = QString());
  // The meters of a read: (value text, label), five or six.
  static QList<std::pair<QString, QString>> meters(const ColorRead& read);

  const std::optional<ColorRead>& read() const { return read_; }
  // What is shown: the meters and the sentence, or "Reading…".
  QList<std::pair<QString, QString>> shownMeters() const;
  QString shownText() const;
  // Passes started and finished (tests).
  int passesStarted() const { return started_; }

 signals:
  void readChanged();

 private:
  void showRead();
  void playheadMoved();
  static QCoro::Task<> runPass(QPointer<ColorReadCard> self, quint64 generation, QUuid clipID,
                               ProjectState snapshot, double at);

  InspectorEnvironment env_;
  VideoClip clip_;
  std::optional<ColorRead> read_;
  quint64 generation_ = 0;
  bool active_ = false;
  int started_ = 0;
  QWidget* meterRow_;
  QHBoxLayout* meterLayout_;
  WrapLabel* text_;
};
