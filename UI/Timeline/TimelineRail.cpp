#include "UI/Timeline/TimelineRail.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Common/TimelineSymbols.h"
#include "UI/Timeline/RailControls.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelineFocus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

const QString TimelineRail::kCursorOwner = QStringLiteral("timelineRailResize");

// ---- Rail ------------------------------------------------------------------------

TimelineRail::TimelineRail(ProjectStore& store, EditorUIState& ui, TimelineBody& body)
    : QWidget(&body), store_(store), ui_(ui), body_(body) {
  setObjectName(QStringLiteral("timelineRail"));
  grip_ = new RailGrip(ui_, this);
  lanes_ = new QWidget(this);
  watch(grip_);
  watch(lanes_);
  connect(&body_, &TimelineBody::laidOut, this, &TimelineRail::follow);
  connect(&store_, &ProjectStore::stateChanged, this, &TimelineRail::follow);
  connect(&ui_.viewport(), &TimelineViewport::vScrollChanged, this, &TimelineRail::follow);
  follow();
}

void TimelineRail::watch(QWidget* w) { w->installEventFilter(this); }

bool TimelineRail::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) TimelineFocus::clear();
  return false;  // the control still gets its click
}

void TimelineRail::mousePressEvent(QMouseEvent*) { TimelineFocus::clear(); }

void TimelineRail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QorColors::white(0.03));
  p.drawRoundedRect(QRectF(rect()), 6, 6);
}

void TimelineRail::follow() {
  const int railWidth = int(body_.mainArea().left() - TimelineBodyGeometry::kRailGap);
  setGeometry(0, 0, railWidth, body_.height());
  grip_->setGeometry(0, 0, int(kGripWidth), height());
  const qreal columnWidth = railWidth - kGripWidth;
  lanes_->setGeometry(int(kGripWidth), int(kLanesTop), int(columnWidth),
                      int(std::ceil(body_.sizes().lanesHeight)));

  const TimelineMetrics& m = body_.metrics();
  const ProjectState& s = store_.state();
  const int usedVideo = int(DocumentQueries::usedVideoTrackCount(s));
  const int usedAudio = int(DocumentQueries::usedAudioTrackCount(s));
  const int count = m.videoTrackCount + m.audioTrackCount;
  // Rows are kept and redrawn in place, never deleted under a click.
  while (rows_.size() < count) rows_.append(nullptr);
  const qreal vScroll = ui_.viewport().vScroll();
  for (int i = 0; i < count; ++i) {
    const bool video = i < m.videoTrackCount;
    const RailRow::Kind kind = video ? RailRow::Kind::video : RailRow::Kind::audio;
    if (rows_[i] && rows_[i]->kind() != kind) {
      rows_[i]->deleteLater();
      rows_[i] = nullptr;
    }
    if (!rows_[i]) {
      rows_[i] = new RailRow(kind, *this);
      rows_[i]->setParent(lanes_);
    }
    RailRow* row = rows_[i];
    const int track = video ? m.videoTrackCount - 1 - i : i - m.videoTrackCount;
    const qreal top = video ? m.videoTrackTop(track) : m.audioTrackTop(track);
    const qreal h = video ? m.videoLaneHeight() : m.audioLaneHeight();
    row->setGeometry(QRectF(0, top - vScroll, columnWidth, h).toAlignedRect());
    row->redraw(track, track < (video ? usedVideo : usedAudio));
  }
  for (qsizetype i = count; i < rows_.size(); ++i) rows_[i]->deleteLater();
  rows_.resize(count);
  raise();
}

// ---- Rows ------------------------------------------------------------------------

RailRow::RailRow(Kind kind, TimelineRail& rail) : kind_(kind), rail_(rail) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 4, 0);
  row->setSpacing(5);
  row->addStretch(1);
  auto add = [&](auto* control, const char* name, auto onClick) {
    control->setObjectName(QLatin1String(name));
    row->addWidget(control, 0, Qt::AlignVCenter);
    rail_.watch(control);
    QObject::connect(control, &QAbstractButton::clicked, this, onClick);
    return control;
  };
  if (kind_ == Kind::video) {
    target = add(new RailDot(QStringLiteral("Target: paste lands here")), "targetDot", [this] {
      const qint64 t = track_;
      rail_.store_.mutate([t](ProjectState& s) { s.targetVideoTrack = t; });
    });
    lock = add(new RailIcon(QStringLiteral("lock.open"), QStringLiteral("Lock layer")), "lockIcon",
               [this] { toggle(&ProjectState::lockedVideoTracks, locked_); });
    output = add(new RailIcon(QStringLiteral("eye"), QStringLiteral("Layer output")), "outputIcon",
                 [this] { toggle(&ProjectState::disabledVideoTracks, disabled_); });
  } else {
    lock = add(new RailIcon(QStringLiteral("lock.open"), QStringLiteral("Lock lane")), "lockIcon",
               [this] { toggle(&ProjectState::lockedAudioTracks, locked_); });
    mute = add(new RailIcon(QStringLiteral("speaker.wave.1"), QStringLiteral("Mute lane")),
               "muteIcon", [this] { toggle(&ProjectState::mutedAudioTracks, muted_); });
    solo = add(new RailGlyph(QStringLiteral("s"), QStringLiteral("Solo lane")), "soloGlyph",
               [this] { toggle(&ProjectState::soloAudioTracks, soloed_); });
  }
  label_ = new QLabel;
  label_->setObjectName(QStringLiteral("laneLabel"));
  label_->setFont(QorFont::qorMicro());
  row->addWidget(label_, 0, Qt::AlignVCenter);
  rail_.watch(this);
}

QString RailRow::label() const { return label_->text(); }

void RailRow::toggle(QSet<qint64> ProjectState::*set, bool wasMember) {
  const qint64 t = track_;
  rail_.store_.mutate([set, wasMember, t](ProjectState& s) {
    if (wasMember)
      (s.*set).remove(t);
    else
      (s.*set).insert(t);
  });
}

void RailRow::redraw(int track, bool used) {
  track_ = track;
  const ProjectState& s = rail_.store_.state();
  const bool video = kind_ == Kind::video;
  locked_ = video ? DocumentQueries::isLockedVideoTrack(s, track)
                  : DocumentQueries::isLockedAudioTrack(s, track);
  disabled_ = video && s.disabledVideoTracks.contains(track);
  muted_ = !video && s.mutedAudioTracks.contains(track);
  soloed_ = !video && s.soloAudioTracks.contains(track);

  const QString name =
      used ? (video ? QStringLiteral("v") : QStringLiteral("a")) + QString::number(track + 1)
           : QStringLiteral("new");
  setObjectName(name);
  label_->setText(name);
  QPalette palette = label_->palette();
  const bool bright = locked_ || disabled_ || muted_;  // solo alone does not brighten
  palette.setColor(QPalette::WindowText, bright ? QorColors::fg45 : QorColors::fg20);
  label_->setPalette(palette);

  for (QWidget* control :
       {static_cast<QWidget*>(target), static_cast<QWidget*>(lock), static_cast<QWidget*>(output),
        static_cast<QWidget*>(mute), static_cast<QWidget*>(solo)})
    if (control) control->setVisible(used);
  lock->setActive(locked_);
  lock->setIcon(locked_ ? QStringLiteral("lock.fill") : QStringLiteral("lock.open"));
  if (video) {
    target->setActive(s.targetVideoTrack == track);
    output->setActive(disabled_);
    output->setIcon(disabled_ ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
  } else {
    mute->setActive(muted_);
    mute->setIcon(muted_ ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.1"));
    solo->setActive(soloed_);
  }
  show();
}

// ---- Grip ------------------------------------------------------------------------

RailGrip::RailGrip(EditorUIState& ui, QWidget* parent) : QWidget(parent), ui_(ui) {
  setObjectName(QStringLiteral("railGrip"));
  setToolTip(QStringLiteral("Drag to resize layers · double-click to reset"));
}

RailGrip::~RailGrip() { setHovered(false); }

void RailGrip::setHovered(bool on) {
  if (on == hovered_) return;
  hovered_ = on;
  if (on)
    ui_.cursors().set(Qt::SizeVerCursor, TimelineRail::kCursorOwner);
  else
    ui_.cursors().clear(TimelineRail::kCursorOwner);
  update();
}

void RailGrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF box(1, height() / 2.0 - 4, 8, 8);
  TimelineSymbols::paint(p, QStringLiteral("chevron.up.chevron.down"), box,
                         hovered_ ? QorColors::fg60 : QorColors::fg20);
}

void RailGrip::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovered(true);
}

void RailGrip::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovered(false);
}

void RailGrip::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  setHovered(false);
}

void RailGrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  pressGlobal_ = event->globalPosition();
}

void RailGrip::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const QPointF d = event->globalPosition() - pressGlobal_;
  if (!railStartScale_ && std::hypot(d.x(), d.y()) < 1) return;
  if (!railStartScale_) railStartScale_ = ui_.trackScale();
  const qreal rise = -d.y();  // dragging up grows the lanes
  const qreal next = *railStartScale_ * std::pow(2.0, rise / TimelineRail::kGripPointsPerDoubling);
  ui_.setTrackScale(std::clamp(next, EditorUIState::kMinTrackScale, EditorUIState::kMaxTrackScale));
}

void RailGrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = false;
  railStartScale_.reset();
}

void RailGrip::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ui_.setTrackScale(1);
}
