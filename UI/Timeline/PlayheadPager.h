#pragma once
// Turns the page of the lanes while the programme plays: whenever the
// playhead time x = t × pps comes within 12 points of the right edge of the
// visible lanes, or lies left of them, the view scrolls so the playhead
// stands 40 points from the left edge (hScroll = max(0, x − 40), then the
// viewport's clamp). It pages rather than follows, so the lanes scroll at
// most once per page.
//
// Does nothing while paused, within 0.6 s of the user's last manual scroll,
// or in a viewport 80 points wide or less. Main thread only; acts only on
// the playhead's time changes, and on reveal().

#include <QObject>

#include <functional>

class TimelinePlayhead;
class TimelineViewport;

class PlayheadPager : public QObject {
  Q_OBJECT

 public:
  static constexpr qreal kRightMargin = 12;
  static constexpr qreal kLeadIn = 40;
  static constexpr qint64 kUserScrollQuietMs = 600;
  static constexpr qreal kMinViewportWidth = 80;

  // `pps` gives the current points per second. Neither object is owned.
  PlayheadPager(TimelinePlayhead& playhead, TimelineViewport& viewport, std::function<qreal()> pps,
                QObject* parent = nullptr);

  // The rule for one new time.
  void timeChanged(double seconds);
  // A jump the user asked for (a typed time): the same page turn, playing
  // or not and whatever the last manual scroll, when `seconds` lies outside
  // the visible lanes. Nothing in a viewport 80 points wide or less.
  void reveal(double seconds);

 private:
  void turnPageTo(double seconds);

  TimelinePlayhead& playhead_;
  TimelineViewport& viewport_;
  std::function<qreal()> pps_;
};
