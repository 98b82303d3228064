#pragma once
// The content rows of a motion clip: the words and colours a user edits
// without opening the document. Unfocused, every text layer gives a text
// row and every web layer one row per text slot, then one per colour
// variable, in document order (shapes only when focused). A focus on this
// clip narrows the list to the focused layer: a group gives its text and
// web descendants, a shape its own row, a web element its text slot (when
// one carries its label) and its element row, a path or video layer
// nothing. A focus on another clip or on a path that is gone gives the
// unfocused list.
//
// Row ids stay the same across rebuilds while path, slot index, slot name
// or element label do. A name or label is joined to the path with ":" so
// that "c1:2x" and "c12:x" never collide. Pure.

#include "Engine/Model/MotionSpec.h"
#include "Engine/Motion/MotionFocusTarget.h"
#include "Engine/WebMotion/WebSlots.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The look of one labelled web element as the inspector shows it: the
// bake's measurement with the element's overrides on top.
struct WebElementStyle {
  std::optional<QString> color;       // "#RRGGBB"
  std::optional<QString> background;  // "#RRGGBB"; none when transparent
  std::optional<double> fontSize;     // CSS px
  bool isText = false;
  bool operator==(const WebElementStyle&) const = default;
};

struct ContentRow {
  enum class Kind { text, shape, webText, webColor, webElement };

  Kind kind = Kind::text;
  QList<int> path;
  MotionLayer layer;           // text, shape: the layer as the list was built
  int index = 0;               // webText: position in the layer's text slots
  WebSlots::TextSlot slot;     // webText
  WebSlots::ColorSlot colour;  // webColor
  QString label;               // webElement
  WebElementStyle style;       // webElement

  QString id() const;
  bool operator==(const ContentRow&) const = default;
};

namespace MotionContentRows {

// The style of the web element `label` of the web layer at `path`.
using StyleOf = std::function<WebElementStyle(const MotionLayer& layer, const QList<int>& path,
                                              const QString& label)>;

// "0.2" for [0, 2]; empty for an empty path.
QString joined(const QList<int>& path);

// The rows of one layer in the unfocused list (text and web layers only).
QList<ContentRow> rowsOf(const QList<int>& path, const MotionLayer& layer);

// The rows for `spec` of the clip `motionID` under `focus`.
QList<ContentRow> rows(const MotionSpec& spec, const QUuid& motionID,
                       const std::optional<MotionFocusTarget>& focus, const StyleOf& styleOf);

}  // namespace MotionContentRows
