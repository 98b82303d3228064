#pragma once
// The labelled elements of a baked web document (marked data-qor-text or
// data-qor): their style at the midpoint frame and their box in every
// frame. Written beside the movie as "<key>.elements.json"; read by the
// canvas hit test, the inspector and the agent.
//
// Boxes are looked up by label: each row also records the labels of its
// boxes ("labels", one list per row), so an element that appears or
// disappears during the document does not shift the boxes of the others.
// A sidecar without "labels" (or a row without them) is read by position
// in the element list.
//
// Thread contract: values only, except the process-wide cache (at most
// kCacheCapacity records, the least recently used dropped first), whose
// every access holds its own mutex (never while a file is read).

#include "Engine/WebMotion/WebMotionBaker.h"

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace WebMotionBaker {

struct Elements {
  struct Element {
    QString label;
    bool isText = false;
    QString color;
    QString background;
    double fontSize = 0;
    bool operator==(const Element&) const = default;
  };

  QList<Element> elements;
  QList<QList<QList<double>>> boxes;  // per frame, per element: x, y, w, h, a
  QList<QStringList> labels;          // per frame, the label of each box

  // Adds one written frame's measurement (the page's dictionaries). The
  // element list becomes the midpoint frame's, or the first non-empty one.
  void add(const QList<QVariantMap>& frame, bool isMidpoint);
  // A frame whose measurement failed: an empty row.
  void addEmptyRow();
  // The background colour text: "background" when it is a visible colour,
  // else the first colour in "backgroundImage", else "background".
  static QString background(const QVariantMap& element);
  // The box of `label` at `time` (clamped to the frames); none when the
  // label is unknown, absent from that frame or practically invisible
  // (a < 0.08).
  std::optional<QRectF> rect(const QString& label, double time, double fps) const;

  static QString sidecar(const Job& job);
  QJsonObject toJson() const;
  static std::optional<Elements> fromJson(const QJsonObject& object);

  // Records the cache holds at most (a dropped one is read again from its
  // sidecar when next asked for).
  static constexpr qsizetype kCacheCapacity = 64;

  // From the cache, else from the sidecar (then cached); none when the
  // sidecar is missing or unreadable (looked for again next time).
  static std::optional<Elements> load(const Job& job);
  // Stores a freshly baked record under the job's key.
  static void store(const QString& key, const Elements& record);

  bool operator==(const Elements&) const = default;
};

}  // namespace WebMotionBaker
