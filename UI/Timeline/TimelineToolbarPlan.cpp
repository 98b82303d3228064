#include "UI/Timeline/TimelineToolbarPlan.h"

TimelineToolbarPlan TimelineToolbarPlan::controls(qreal width, int selectedCount, bool hasPrimary,
                                                  ShortcutPreset preset) {
  TimelineToolbarPlan plan;
  plan.spacing = width < 500 ? 8 : 14;
  plan.snap = width >= 500;
  plan.magnet =
      width >= 500 && (preset == ShortcutPreset::finalCut || preset == ShortcutPreset::capcut);
  plan.contextualTools = hasPrimary;
  plan.selectionCount = selectedCount >= 2 && width >= 620;
  plan.shortcuts = width >= kShortcutsWidth;
  plan.zoom = width >= 380;
  return plan;
}
