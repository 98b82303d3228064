#pragma once
// The quality gate of agent-written motion documents. `check` reads a decoded
// document and lists what a motion designer would send back: layers that
// never move, never enter the frame or never leave, springs that stop
// mid-bounce, entrances that read as cuts, text too small or outside the
// safe margin, camera pushes too wide, and interfaces drawn with shapes
// instead of one web layer. Each finding's fix text is addressed to the
// model that wrote the document.
//
// The cheap estimates the rules rely on are in MotionLintEstimates.h. Pure;
// safe on any thread and concurrently with itself.

#include "Engine/Model/MotionSpec.h"
#include "Engine/WebMotion/WebSlots.h"

#include <QJsonObject>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class JsonReader;

struct MotionIssue {
  QString severity;          // "error" (the document is refused) or "warn"
  std::optional<int> layer;  // index into the document's top-level `layers`; nullopt: all of it
  QString rule;              // a short code, "static-layer"
  QString fix;               // the message to the model

  bool operator==(const MotionIssue&) const = default;

  // "severity", "layer" (only when present), "rule", "fix".
  QJsonObject toJson() const;
  // Requires "severity", "rule" and "fix".
  static MotionIssue fromJson(const JsonReader& reader);
};

namespace MotionLint {

// Whether a web layer's HTML document shows words that no text slot makes
// editable. Supplied by the web-layer document slots.
using UnmarkedTextTest = std::function<bool(const QString& html)>;

// Reports no web document as unmarked: the "web-not-editable" rule then
// finds nothing (for checks that are about other rules).
bool noUnmarkedText(const QString& html);

// The findings on `spec` rendered on a `canvas` of that many pixels at
// `fps` frames per second, in rule order (per visible top-level layer, then
// the whole document); empty when it passes. `description`, when given, is
// what the piece is said to show (it enables the "software-in-rects" rule).
QList<MotionIssue> check(const MotionSpec& spec, const QSizeF& canvas, double fps,
                         const std::optional<QString>& description = std::nullopt,
                         const UnmarkedTextTest& hasUnmarkedText = WebSlots::hasUnmarkedText);

}  // namespace MotionLint
