#pragma once
// Observable feedback of timeline drags: the offsets of several items dragged
// together (DragGhost), the rubber band (MarqueeState) and the floating
// readout beside the pointer (DragReadout).
//
// Main thread only. Every signal fires only when its value actually changes.

#include "Engine/Edit/EditorOps.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

// The items moved together by the drag in progress; every clip view whose id
// is in `draggingIDs` draws itself at the dragged offsets. Idle when the set
// is empty.
class DragGhost : public QObject {
  Q_OBJECT
  Q_PROPERTY(
      QSet<QUuid> draggingIDs READ draggingIDs WRITE setDraggingIDs NOTIFY draggingIDsChanged)
  Q_PROPERTY(double dxSeconds READ dxSeconds WRITE setDxSeconds NOTIFY dxSecondsChanged)
  Q_PROPERTY(
      int videoRowDelta READ videoRowDelta WRITE setVideoRowDelta NOTIFY videoRowDeltaChanged)
  Q_PROPERTY(
      int audioRowDelta READ audioRowDelta WRITE setAudioRowDelta NOTIFY audioRowDeltaChanged)
  Q_PROPERTY(EditorOps::DropMode mode READ mode WRITE setMode NOTIFY modeChanged)

 public:
  explicit DragGhost(QObject* parent = nullptr) : QObject(parent) {}

  const QSet<QUuid>& draggingIDs() const { return draggingIDs_; }
  void setDraggingIDs(const QSet<QUuid>& ids);
  double dxSeconds() const { return dxSeconds_; }  // time offset, seconds
  void setDxSeconds(double seconds);
  int videoRowDelta() const { return videoRowDelta_; }
  void setVideoRowDelta(int rows);
  int audioRowDelta() const { return audioRowDelta_; }
  void setAudioRowDelta(int rows);
  EditorOps::DropMode mode() const { return mode_; }  // how the drag will land
  void setMode(EditorOps::DropMode mode);

  // Back to idle: no ids, zero offsets, `overwrite`.
  void reset();

 signals:
  void draggingIDsChanged();
  void dxSecondsChanged(double seconds);
  void videoRowDeltaChanged(int rows);
  void audioRowDeltaChanged(int rows);
  void modeChanged(EditorOps::DropMode mode);

 private:
  QSet<QUuid> draggingIDs_;
  double dxSeconds_ = 0;
  int videoRowDelta_ = 0;
  int audioRowDelta_ = 0;
  EditorOps::DropMode mode_ = EditorOps::DropMode::overwrite;
};

// The rubber-band rectangle while the user drags across empty lanes, in
// lane coordinates; none when no band is drawn.
class MarqueeState : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::optional<QRectF> rect READ rect WRITE setRect NOTIFY rectChanged)

 public:
  explicit MarqueeState(QObject* parent = nullptr) : QObject(parent) {}

  const std::optional<QRectF>& rect() const { return rect_; }
  void setRect(const std::optional<QRectF>& rect);

 signals:
  void rectChanged();

 private:
  std::optional<QRectF> rect_;
};

// The floating readout shown beside the pointer while clips are dragged,
// edges trimmed or motion clips resized. Hidden while `info` is none.
class DragReadout : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::optional<DragReadout::Info> info READ info WRITE setInfo NOTIFY infoChanged)

 public:
  struct Info {
    QString primary;
    std::optional<QString> secondary;
    qreal x = 0;  // pointer position in the timeline viewport's coordinates
    qreal y = 0;
    bool operator==(const Info&) const = default;
  };

  explicit DragReadout(QObject* parent = nullptr) : QObject(parent) {}

  const std::optional<Info>& info() const { return info_; }
  void setInfo(const std::optional<Info>& info);

  // Shows the texts at the pointer; an identical update publishes nothing,
  // so pointer events that change nothing cost nothing.
  void show(const QString& primary, const std::optional<QString>& secondary, qreal x, qreal y);
  // Hides the readout (the end of a gesture).
  void hide() { setInfo(std::nullopt); }

  // Where the readout bubble's top-left corner goes inside a viewport of
  // `viewportSize`: 16 points right of and 34 above the pointer, never
  // closer than 8 points to the top or left edge, and never further right
  // or down than 96 and 40 points inside the far edges.
  static QPointF bubbleOffset(const Info& info, const QSizeF& viewportSize);

 signals:
  void infoChanged();

 private:
  std::optional<Info> info_;
};
