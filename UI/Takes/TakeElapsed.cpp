#include "UI/Takes/TakeElapsed.h"

#include "Design/QorColors.h"
#include "Engine/Playback/PlayheadClock.h"
#include "UI/Takes/TakeCardFrame.h"
#include "UI/Takes/TakeText.h"

#include <QPainter>

#include <cmath>

QString TakeElapsed::stamp(double seconds) {
  const qint64 s = qint64(std::round(seconds));  // std::round: halves away from zero
  const qint64 minutes = s / 60;
  const qint64 rest = s - 60 * minutes;
  return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes),
                           static_cast<long long>(rest));
}

TakeElapsed::TakeElapsed(PlayheadClock& clock, QWidget* parent) : QWidget(parent), clock_(&clock) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedWidth(34);
  QFont f = TakeText::styled(QorFont::Design::monospaced, 10, QFont::Medium);
  setFont(f);
  setFixedHeight(QFontMetrics(f).height());
  connect(&clock, &PlayheadClock::currentTimeChanged, this, [this] {
    if (text() != shown_) update();
  });
}

void TakeElapsed::setRange(double timelineStart, double duration) {
  timelineStart_ = timelineStart;
  duration_ = duration;
  if (text() != shown_) update();
}

QString TakeElapsed::text() const {
  const double now = clock_ ? clock_->currentTime() : 0;
  return stamp(std::min(std::max(0.0, now - timelineStart_), std::max(0.0, duration_)));
}

void TakeElapsed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TakeCardFrame::paintBehind(p, this);
  shown_ = text();
  p.setFont(font());
  p.setPen(QorColors::fg45);
  p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, shown_);
}
