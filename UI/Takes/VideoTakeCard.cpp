#include "UI/Takes/VideoTakeCard.h"

#include "Design/Motion.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Common/ChatGlyphs.h"
#include "UI/Common/PillFlow.h"
#include "UI/Takes/TakeElapsed.h"
#include "UI/Takes/TakePicker.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeSpinner.h"
#include "UI/Takes/TakeText.h"
#include "UI/Takes/VideoSteerRow.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double kLead = 0.05;      // seconds the window opens early
constexpr double kReplayEnd = 1.4;  // from here after the bridge, play starts over

}  // namespace

VideoTakeCard::VideoTakeCard(QString groupID, VideoTakes& takes, ProjectStore& store,
                             PlaybackController& playback, QWidget* parent)
    : TakeCard(parent),
      groupID_(std::move(groupID)),
      takes_(takes),
      store_(store),
      playback_(playback) {
  QVBoxLayout* column = makeColumn(11);

  // Top row: play, the prompt and its details, the spinner.
  auto* top = new QHBoxLayout;
  top->setSpacing(11);
  play_ = new TakePlayButton(this);
  connect(play_, &QAbstractButton::clicked, this, &VideoTakeCard::togglePlay);
  top->addWidget(play_, 0, Qt::AlignVCenter);
  auto* identity = new QVBoxLayout;
  identity->setSpacing(2);
  prompt_ = new TakeText({}, TakeText::styled(QorFont::Design::standard, 11, QFont::Normal),
                         QorColors::fg80, this);
  prompt_->setLines(2);
  identity->addWidget(prompt_);
  auto* detailsRow = new QHBoxLayout;
  detailsRow->setSpacing(5);
  const QFont micro = TakeText::styled(QorFont::Design::monospaced, 9, QFont::Medium);
  details_ = new TakeText({}, micro, QorColors::fg45, this);
  QColor red = QorColors::error;
  red.setAlphaF(0.8f);
  error_ = new TakeText({}, micro, red, this);
  detailsRow->addWidget(details_);
  detailsRow->addWidget(error_, 1);
  detailsRow->addStretch(0);
  identity->addLayout(detailsRow);
  top->addLayout(identity, 1);
  top->addSpacing(6);
  spinner_ = new TakeSpinner(this);
  top->addWidget(spinner_, 0, Qt::AlignVCenter);
  column->addLayout(top);

  // Decide row of an open group.
  controls_ = TakeCardKit::flowBox(this, flow_, 7);
  picker_ = new TakePicker(controls_);
  picker_->select = [this](int i) { takes_.select(groupID_, i); };
  keep_ = new QorButton(QorButtonKind::primary, QStringLiteral("Keep it"), controls_);
  connect(keep_, &QAbstractButton::clicked, this, [this] { takes_.keep(groupID_); });
  remove_ = new QorButton(QorButtonKind::icon, TakeCardKit::glyphIcon(QStringLiteral("xmark")),
                          controls_);
  remove_->setToolTip(QStringLiteral("Remove the bridge and close the cut back up"));
  connect(remove_, &QAbstractButton::clicked, this, [this] { takes_.discard(groupID_); });
  arrangeDecideRow(false);
  column->addWidget(controls_);

  // Decide row of a kept group.
  kept_ = TakeCardKit::keptRow(this, QStringLiteral("Change take"), changeTake_,
                               [this] { takes_.reopen(groupID_); });
  column->addWidget(kept_);
  column->addStretch(0);

  followGroup(takes_, groupID_, store_, [this] { refresh(); });
  followPlayhead(playback_, [this] { refreshPlaying(); });
  hide();
  refresh();
}

bool VideoTakeCard::hasGroup() const { return takes_.groups.contains(groupID_); }

std::optional<VideoClip> VideoTakeCard::clip() const {
  const auto g = takes_.groups.constFind(groupID_);
  if (g == takes_.groups.cend() || !g->clipID) return std::nullopt;
  const qsizetype at = store_.state().clips.indexOfId(*g->clipID);
  if (at < 0) return std::nullopt;
  return store_.state().clips[at];
}

double VideoTakeCard::now() const { return TakeCardKit::now(playback_); }

QString VideoTakeCard::details(const VideoTakes::Group& group) {
  QString text = QStringLiteral("transition \u00b7 ") + QString::number(group.durationSec) +
                 QStringLiteral("s \u00b7 at ") + TakeElapsed::stamp(group.cutSeconds);
  if (group.takes.size() >= 2)
    text += QStringLiteral(" \u00b7 take ") + QString::number(group.index + 1) +
            QStringLiteral(" of ") + QString::number(group.takes.size());
  return text;
}

bool VideoTakeCard::isPlayingThisBridge(bool playing, const std::optional<VideoClip>& clip,
                                        double t) {
  if (!playing || !clip) return false;
  const double from = std::max(0.0, clip->timelineStart - kContext) - kLead;
  return t >= from && t < clip->timelineEnd() + kContext;
}

std::optional<double> VideoTakeCard::playFrom(const VideoClip& clip, double t) {
  const double leadIn = std::max(0.0, clip.timelineStart - kContext);
  if (t < leadIn || t >= clip.timelineEnd() + kReplayEnd) return leadIn;
  return std::nullopt;
}

void VideoTakeCard::togglePlay() {
  const std::optional<VideoClip> c = clip();
  if (!c) return;
  if (isPlayingThisBridge(playback_.isPlaying(), c, now())) {
    playback_.pause();
    return;
  }
  if (const std::optional<double> from = playFrom(*c, now())) playback_.seek(*from);
  if (!playback_.isPlaying()) playback_.togglePlayback();
}

void VideoTakeCard::refreshPlaying() {
  play_->setPlaying(isPlayingThisBridge(playback_.isPlaying(), clip(), now()));
}

void VideoTakeCard::refresh() {
  const auto found = takes_.groups.constFind(groupID_);
  if (found == takes_.groups.cend()) {
    enter(false);
    return;
  }
  const VideoTakes::Group& g = *found;
  easeChange({g.index, int(g.takes.size()), g.isGenerating, g.isKept},
             MotionTiming::easeInOut(0.2));
  const std::optional<VideoClip> c = clip();

  play_->setEnabled(c && !g.isGenerating);
  refreshPlaying();
  prompt_->setText(QStringLiteral("\u201c") + g.prompt + QStringLiteral("\u201d"));
  details_->setText(details(g) + (g.error ? QStringLiteral(" \u00b7") : QString()));
  error_->setText(g.error.value_or(QString()));
  error_->setVisible(g.error.has_value());
  spinner_->setVisible(g.isGenerating);

  controls_->setVisible(!g.isKept);
  kept_->setVisible(g.isKept);
  arrangeDecideRow(g.takes.size() >= 2);
  picker_->setState(int(g.takes.size()), g.index, g.isGenerating);
  keep_->setEnabled(!g.isGenerating && g.index >= 0 && g.index < g.takes.size());
  changeTake_->setVisible(g.takes.size() >= 2);

  enter(true);
  reportHeight();
}

void VideoTakeCard::arrangeDecideRow(bool withPicker) {
  // A hidden picker would still take a gap in the flow: it leaves it.
  if (flow_->count() > 0 && withPicker == pickerInFlow_) return;
  pickerInFlow_ = withPicker;
  for (QWidget* w : {static_cast<QWidget*>(picker_), static_cast<QWidget*>(keep_),
                     static_cast<QWidget*>(remove_)})
    flow_->removeWidget(w);
  if (withPicker) flow_->addWidget(picker_);
  picker_->setVisible(withPicker);
  flow_->addWidget(keep_);
  flow_->addWidget(remove_);
  flow_->invalidate();
}

// ---- VideoTakeSlot -----------------------------------------------------------

VideoTakeSlot::VideoTakeSlot(QString groupID, VideoTakes& takes, ProjectStore& store,
                             PlaybackController& playback, QWidget* parent)
    : QWidget(parent) {
  card_ = new VideoTakeCard(groupID, takes, store, playback, this);
  steer_ = new VideoSteerRow(std::move(groupID), takes, this);
  connect(card_, &VideoTakeCard::heightChanged, this, [this] {
    layOut();
    emit heightChanged();
  });
  connect(steer_, &VideoSteerRow::heightChanged, this, [this] {
    layOut();
    emit heightChanged();
  });
  connect(card_, &VideoTakeCard::entryMoved, this, &VideoTakeSlot::entryMoved);
  layOut();
}

QString VideoTakeSlot::groupID() const { return card_->groupID(); }

double VideoTakeSlot::entryOffset() const { return card_->entryOffset(); }

int VideoTakeSlot::slotHeight(int width) const {
  const int card = card_->cardHeight(width);
  if (card <= 0) return 0;
  const QMargins room = TakeCardFrame::kShadowRoom;
  const int steer = steer_->heightForWidth(std::max(0, width - room.left() - room.right()));
  return steer > 0 ? card + kRowGap + steer : card;
}

void VideoTakeSlot::layOut() {
  const QMargins room = TakeCardFrame::kShadowRoom;
  const int card = card_->cardHeight(width());
  card_->setGeometry(0, 0, width(), std::max(0, card));
  const int inner = std::max(0, width() - room.left() - room.right());
  const int steer = steer_->heightForWidth(inner);
  steer_->setVisible(card > 0 && steer > 0);
  // The row sits under the card's frame, over the lower part of its shadow.
  steer_->setGeometry(room.left(), card - room.bottom() + kRowGap, inner, steer);
  steer_->raise();
}

void VideoTakeSlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}
