#pragma once
// The column of lane headers at the left edge of the timeline body, one
// header per lane in the lanes' order and at their heights, panned
// vertically with them and clipped below the 26-point band beside the ruler.
//
//   video row:  target dot · lock · output · "v<n>"      (44 × trackScale)
//   audio row:  lock · mute · solo "s" · "a<n>"           (22 × trackScale)
//   a lane past the used tracks (offered by a drag): only "new"
//
// Every header click is exactly one undoable ProjectStore::mutate, even when
// it changes nothing (the target dot of the current target). A toggle
// flips the membership the row showed when it was last drawn.
//
// The grip at the rail's left edge resizes every lane: trackScale = scale
// at the drag start × 2^(dy / 130), dy the pointer's rise since the press,
// within 0.6…3 (not undoable); a double-click sets 1. While the pointer is
// over it the up-down cursor shows under the owner "timelineRailResize".
// A press anywhere on the rail takes the keyboard from text fields.
//
// Main thread only; a child of a TimelineBody, following its layout passes.

#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

class EditorUIState;
class ProjectStore;
class RailGrip;
class RailRow;
class TimelineBody;
struct ProjectState;

class TimelineRail : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal kGripWidth = 10;
  static constexpr qreal kBand = 26;      // clear band beside the ruler
  static constexpr qreal kLanesTop = 28;  // the band and 2 points of spacing
  static constexpr qreal kGripPointsPerDoubling = 130;
  static const QString kCursorOwner;  // "timelineRailResize"

  TimelineRail(ProjectStore& store, EditorUIState& ui, TimelineBody& body);

  // The header rows, top lane first.
  const QList<RailRow*>& rows() const { return rows_; }
  RailGrip& grip() const { return *grip_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  friend class RailRow;
  void follow();  // geometry and rows from the body's last layout pass
  void watch(QWidget* w);

  ProjectStore& store_;
  EditorUIState& ui_;
  TimelineBody& body_;
  RailGrip* grip_;
  QWidget* lanes_;  // the clipped lanes area
  QList<RailRow*> rows_;
};

class QLabel;
class RailDot;
class RailGlyph;
class RailIcon;

// One lane's header. Its object name is its label ("v1", "a2", "new").
class RailRow : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { video, audio };

  RailRow(Kind kind, TimelineRail& rail);
  Kind kind() const { return kind_; }
  int track() const { return track_; }
  QString label() const;
  // Shows the row for `track` as the current document has it.
  void redraw(int track, bool used);

  RailDot* target = nullptr;  // video rows only
  RailIcon* lock = nullptr;
  RailIcon* output = nullptr;  // video rows only
  RailIcon* mute = nullptr;    // audio rows only
  RailGlyph* solo = nullptr;   // audio rows only

 private:
  void toggle(QSet<qint64> ProjectState::*set, bool wasMember);

  Kind kind_;
  TimelineRail& rail_;
  int track_ = 0;
  QLabel* label_;
  // The memberships the row showed when last drawn; clicks flip these.
  bool locked_ = false, disabled_ = false, muted_ = false, soloed_ = false;
};

// The lane-resize grip: the rail's left 10 points, full height.
class RailGrip : public QWidget {
  Q_OBJECT

 public:
  explicit RailGrip(EditorUIState& ui, QWidget* parent);
  ~RailGrip() override;
  bool isHovered() const { return hovered_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void setHovered(bool on);

  EditorUIState& ui_;
  bool hovered_ = false;
  bool pressed_ = false;
  QPointF pressGlobal_;
  std::optional<qreal> railStartScale_;
};
