#include "UI/Takes/MusicTakeCard.h"

#include "Design/Motion.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Common/ChatGlyphs.h"
#include "UI/Common/PillFlow.h"
#include "UI/Takes/RefineChipStyle.h"
#include "UI/Takes/TakeElapsed.h"
#include "UI/Takes/TakePicker.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeScrubber.h"
#include "UI/Takes/TakeSpinner.h"
#include "UI/Takes/TakeText.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLead = 0.05;  // seconds a bed counts as playing before its start

const MusicTakes::Take* currentTake(const MusicTakes::Group& g) {
  return g.index >= 0 && g.index < g.items.size() ? &g.items[g.index] : nullptr;
}

}  // namespace

MusicTakeCard::MusicTakeCard(QString groupID, MusicTakes& takes, ProjectStore& store,
                             PlaybackController& playback, QWidget* parent)
    : TakeCard(parent),
      groupID_(std::move(groupID)),
      takes_(takes),
      store_(store),
      playback_(playback) {
  QVBoxLayout* column = makeColumn(11);

  // Transport: play, the scrubber (or its placeholder), the elapsed time
  // (or the spinner).
  transport_ = TakeTransport::build(*this, playback, *column, [this] { return clip(); });
  connect(transport_.play, &QAbstractButton::clicked, this, &MusicTakeCard::togglePlay);

  // Identity: the take's prompt and the meta line.
  auto* identity = new QVBoxLayout;
  identity->setSpacing(2);
  title_ = new TakeText({}, TakeText::styled(QorFont::Design::standard, 12.5, QFont::Medium),
                        QorColors::fg, this);
  meta_ = new TakeText({}, TakeText::styled(QorFont::Design::monospaced, 9.5, QFont::Medium),
                       QorColors::fg45, this);
  meta_->setLines(2);
  identity->addWidget(title_);
  identity->addWidget(meta_);
  column->addLayout(identity);

  // Controls of an open group.
  PillFlow* flow = nullptr;
  controls_ = TakeCardKit::flowBox(this, flow, 7);
  picker_ = new TakePicker(controls_);
  picker_->select = [this](int i) { takes_.select(groupID_, i); };
  tryAnother_ = new QorButton(QorButtonKind::ghost, QStringLiteral("Try another"), controls_);
  connect(tryAnother_, &QAbstractButton::clicked, this,
          [this] { takes_.refine(groupID_, std::nullopt); });
  steer_ = new QorButton(QorButtonKind::icon,
                         TakeCardKit::glyphIcon(QStringLiteral("slider.horizontal.3")), controls_);
  steer_->setToolTip(QStringLiteral("Steer it: warmer, darker, no drums…"));
  connect(steer_, &QAbstractButton::clicked, this,
          [this] { setShowRefinements(!showRefinements_); });
  keep_ = new QorButton(QorButtonKind::primary, QStringLiteral("Keep it"), controls_);
  connect(keep_, &QAbstractButton::clicked, this, [this] { takes_.keep(groupID_); });
  remove_ = new QorButton(QorButtonKind::icon, TakeCardKit::glyphIcon(QStringLiteral("xmark")),
                          controls_);
  remove_->setToolTip(QStringLiteral("Remove this music"));
  connect(remove_, &QAbstractButton::clicked, this, [this] { takes_.discard(groupID_); });
  for (QWidget* w : {static_cast<QWidget*>(picker_), static_cast<QWidget*>(tryAnother_),
                     static_cast<QWidget*>(steer_), static_cast<QWidget*>(keep_),
                     static_cast<QWidget*>(remove_)})
    flow->addWidget(w);
  column->addWidget(controls_);

  // Controls of a kept group.
  kept_ = TakeCardKit::keptRow(this, QStringLiteral("Change take"), changeTake_,
                               [this] { takes_.reopen(groupID_); });
  column->addWidget(kept_);

  // The steer chips.
  PillFlow* chipFlow = nullptr;
  refinements_ = TakeCardKit::flowBox(this, chipFlow, 5);
  for (const MusicTakes::Refinement& r : MusicTakes::refinements()) {
    auto* chip = new RefineChip(r.label, refinements_);
    chip->setObjectName(r.label);
    connect(chip, &QAbstractButton::clicked, this, [this, phrase = r.phrase] {
      setShowRefinements(false);
      takes_.refine(groupID_, phrase);
    });
    chipFlow->addWidget(chip);
    chips_.append(chip);
  }
  refinements_->hide();
  column->addWidget(refinements_);
  column->addStretch(0);

  // The chips open and close with a fade while their row grows or folds
  // away, and the steer symbol turns half a turn with them, at their pace.
  chipsIn_ = new AnimatedValue(0, this);
  connect(chipsIn_, &AnimatedValue::changed, this, &MusicTakeCard::placeChips);
  connect(chipsIn_, &AnimatedValue::finished, this, &MusicTakeCard::placeChips);
  steerTurn_ = new AnimatedValue(0, this);
  connect(steerTurn_, &AnimatedValue::changed, this, [this](double degrees) {
    steer_->setIcon(TakeCardKit::glyphIcon(QStringLiteral("slider.horizontal.3"), degrees));
  });

  followGroup(takes_, groupID_, store_, [this] { refresh(); });
  followPlayhead(playback_, [this] { refreshPlaying(); });
  hide();
  refresh();
}

bool MusicTakeCard::hasGroup() const { return takes_.groups.contains(groupID_); }

std::optional<AudioClip> MusicTakeCard::clip() const {
  const auto g = takes_.groups.constFind(groupID_);
  if (g == takes_.groups.cend()) return std::nullopt;
  return TakeCardKit::audioClip(store_.state(), g->clipID);
}

double MusicTakeCard::now() const { return TakeCardKit::now(playback_); }

QString MusicTakeCard::meta(const MusicTakes::Group& group, const std::optional<AudioClip>& clip) {
  if (group.error) return *group.error;
  const MusicTakes::Take* take = currentTake(group);
  QStringList parts;
  if (clip) {
    QString range = TakeElapsed::stamp(clip->timelineStart) + QChar(0x2013) +
                    TakeElapsed::stamp(clip->timelineStart + clip->sourceDuration);
    if (take && take->duration > clip->sourceDuration + 1)
      range += QStringLiteral(" of ") + TakeElapsed::stamp(take->duration);
    parts.append(range);
  }
  if (take && take->bpm)
    parts.append(QString::number(qint64(std::round(*take->bpm))) + QStringLiteral(" bpm"));
  if (group.isKept) parts.append(QStringLiteral("kept"));
  return parts.join(QStringLiteral(" · "));
}

bool MusicTakeCard::isPlayingThisBed(bool playing, const std::optional<AudioClip>& clip, double t) {
  return playing && clip && t >= clip->timelineStart - kLead &&
         t < clip->timelineStart + clip->sourceDuration;
}

void MusicTakeCard::togglePlay() {
  const std::optional<AudioClip> c = clip();
  if (!c) return;
  if (isPlayingThisBed(playback_.isPlaying(), c, now())) {
    playback_.pause();
    return;
  }
  const double t = now();
  if (t < c->timelineStart || t >= c->timelineStart + c->sourceDuration - kLead)
    playback_.seek(c->timelineStart);
  if (!playback_.isPlaying()) playback_.togglePlayback();
}

void MusicTakeCard::refreshPlaying() {
  transport_.play->setPlaying(isPlayingThisBed(playback_.isPlaying(), clip(), now()));
}

void MusicTakeCard::setShowRefinements(bool show) {
  if (show == showRefinements_) return;
  showRefinements_ = show;
  const MotionTiming timing = MotionTiming::easeInOut(0.18);
  steerTurn_->to(show ? 180 : 0, timing);
  chipsIn_->to(show ? 1 : 0, timing);
  refresh();
}

double MusicTakeCard::chipsShown() const { return chipsIn_->value(); }

// The chips' row at its share of the way open: its opacity, and a height
// that grows from nothing while it opens and folds back while it closes.
void MusicTakeCard::placeChips() {
  const double t = chipsIn_->value();
  const bool moving = chipsIn_->isRunning();
  const bool wanted = showRefinements_ && !keptNow_;
  refinements_->setVisible(wanted || (moving && t > 0));
  if (!moving) {
    refinements_->setGraphicsEffect(nullptr);
    refinements_->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(refinements_->graphicsEffect());
    if (!fade) {
      fade = new QGraphicsOpacityEffect(refinements_);
      refinements_->setGraphicsEffect(fade);
    }
    fade->setOpacity(t);
    const int full = refinements_->heightForWidth(std::max(1, refinements_->width()));
    refinements_->setMaximumHeight(int(std::lround(std::max(0, full) * t)));
  }
  reportHeight();
}

void MusicTakeCard::refresh() {
  const auto found = takes_.groups.constFind(groupID_);
  if (found == takes_.groups.cend()) {
    enter(false);
    return;
  }
  const MusicTakes::Group& g = *found;
  easeChange({g.index, int(g.items.size()), g.isGenerating, g.isKept},
             MotionTiming::easeInOut(0.2));
  const std::optional<AudioClip> c = clip();
  const MusicTakes::Take* take = currentTake(g);

  transport_.show(c, take ? std::optional(take->path) : std::nullopt, g.isGenerating,
                  g.isGenerating);
  refreshPlaying();

  title_->setText(take ? take->prompt : g.basePrompt);
  meta_->setText(meta(g, c));
  meta_->setColour(g.error ? QorColors::error : QorColors::fg45);

  controls_->setVisible(!g.isKept);
  kept_->setVisible(g.isKept);
  picker_->setState(int(g.items.size()), g.index, g.isGenerating);
  tryAnother_->setEnabled(!g.isGenerating);
  steer_->setEnabled(!g.isGenerating);
  keep_->setEnabled(take != nullptr);
  changeTake_->setVisible(g.items.size() >= 2);
  keptNow_ = g.isKept;
  placeChips();

  enter(true);
  reportHeight();
}
