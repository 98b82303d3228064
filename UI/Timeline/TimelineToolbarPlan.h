#pragma once
// Which optional controls the timeline toolbar shows at a width, and how far
// apart they stand. The fixed controls (play, time pill, tool group, the
// flexible space) always show.
//
//   control              shown when
//   snap                 width >= 500
//   magnet               width >= 500 and the preset is finalCut or capcut
//   contextual tools     a primary clip is set
//   selection count      2 or more selected and width >= 620
//   shortcuts help       width >= 440 (with a clip's tools the row then
//                        still has room for it: the editor at its narrowest,
//                        1100 wide, with the chat and the inspector open)
//   zoom buttons         width >= 380
//   spacing              8 below 500, else 14

#include "Engine/Shortcuts/ShortcutPreset.h"

#include <QtGlobal>

struct TimelineToolbarPlan {
  static constexpr qreal kShortcutsWidth = 440;

  int spacing = 14;
  bool snap = false;
  bool magnet = false;
  bool contextualTools = false;
  bool selectionCount = false;
  bool shortcuts = false;
  bool zoom = false;

  bool operator==(const TimelineToolbarPlan&) const = default;

  static TimelineToolbarPlan controls(qreal width, int selectedCount, bool hasPrimary,
                                      ShortcutPreset preset);
};
