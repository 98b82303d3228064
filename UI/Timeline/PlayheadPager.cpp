#include "UI/Timeline/PlayheadPager.h"

#include "Engine/EditorState/TimelineViewport.h"
#include "UI/Timeline/TimelinePlayhead.h"

#include <QDateTime>

#include <algorithm>

PlayheadPager::PlayheadPager(TimelinePlayhead& playhead, TimelineViewport& viewport,
                             std::function<qreal()> pps, QObject* parent)
    : QObject(parent), playhead_(playhead), viewport_(viewport), pps_(std::move(pps)) {
  connect(&playhead_, &TimelinePlayhead::currentTimeChanged, this, &PlayheadPager::timeChanged);
}

void PlayheadPager::timeChanged(double seconds) {
  if (!playhead_.isPlaying()) return;
  if (viewport_.lastUserScroll.msecsTo(QDateTime::currentDateTimeUtc()) <= kUserScrollQuietMs)
    return;
  turnPageTo(seconds);
}

void PlayheadPager::reveal(double seconds) { turnPageTo(seconds); }

void PlayheadPager::turnPageTo(double seconds) {
  const qreal width = viewport_.viewportSize.width();
  if (width <= kMinViewportWidth) return;
  const qreal x = seconds * pps_();
  const qreal h = viewport_.hScroll();
  if (x > h + width - kRightMargin || x < h) {
    viewport_.setHScroll(std::max<qreal>(0, x - kLeadIn));
    viewport_.clamp();
  }
}
