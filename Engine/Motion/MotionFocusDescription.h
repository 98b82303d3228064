#pragma once
// The sentence that tells the agent exactly which part of a motion clip the
// user pointed at, and which JSON-pointer paths ("/layers/…/children/…") a
// patch should touch. Plain English for the model; pure.

#include "Engine/Model/MotionClip.h"
#include "Engine/Motion/MotionFocusTarget.h"
#include "Engine/WebMotion/WebSlots.h"

#include <QList>
#include <QString>

#include <functional>

namespace MotionFocusDescription {

// One editable text of a web layer's document: its mark's label and the
// words it shows.
using WebTextSlot = WebSlots::TextSlot;

// Lists the text slots of a web document, in document order.
using WebTextSlots = std::function<QList<WebTextSlot>(const QString& html)>;

// The JSON pointer of a layer path: "/layers/2/children/0" for [2, 0].
QString pointer(const QList<int>& path);

// One sentence naming the focused layer, scene or web element of `clip`, or
// saying that it no longer exists.
QString describe(const MotionFocusTarget& target, const MotionClip& clip,
                 const WebTextSlots& textSlots = WebSlots::textSlots);

}  // namespace MotionFocusDescription
