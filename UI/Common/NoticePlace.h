#pragma once
// The window's notice place, as a view that shows a notice of its own finds
// it: the nearest ancestor widget that is also a NoticePlace takes the
// notice (the root view does), so the view need not know the window's
// assembly. Main thread only.

class ImportNotice;

class NoticePlace {
 public:
  // Takes `notice` into the notice place: it becomes a child of the place's
  // widget, is placed with the place's own notice and follows the layout
  // until it is deleted.
  virtual void adoptNotice(ImportNotice* notice) = 0;

 protected:
  ~NoticePlace() = default;
};
