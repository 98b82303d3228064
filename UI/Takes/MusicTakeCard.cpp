#include "UI/Takes/MusicTakeCard.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Chat/ChatGlyphs.h"
#include "UI/Chat/PillFlow.h"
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
#include <QVariantAnimation>
#include <QVBoxLayout>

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

  chipsFade_ = new QVariantAnimation(this);
  chipsFade_->setDuration(180);
  chipsFade_->setEasingCurve(QEasingCurve::InOutQuad);
  chipsFade_->setStartValue(0.0);
  chipsFade_->setEndValue(1.0);
  connect(chipsFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(refinements_->graphicsEffect()))
      fade->setOpacity(v.toDouble());
  });
  // The steer symbol turns half a turn with the chips, at their pace.
  steerTurn_ = new QVariantAnimation(this);
  steerTurn_->setDuration(180);
  steerTurn_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(steerTurn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    steer_->setIcon(TakeCardKit::glyphIcon(QStringLiteral("slider.horizontal.3"), v.toDouble()));
  });
  connect(chipsFade_, &QAbstractAnimation::finished, this,
          [this] { refinements_->setGraphicsEffect(nullptr); });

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
  const double turned = steerTurn_->state() == QAbstractAnimation::Running
                            ? steerTurn_->currentValue().toDouble()
                            : (show ? 0.0 : 180.0);
  steerTurn_->stop();
  steerTurn_->setStartValue(turned);
  steerTurn_->setEndValue(show ? 180.0 : 0.0);
  steerTurn_->start();
  refresh();
  if (show && !refinements_->isHidden()) {
    auto* fade = new QGraphicsOpacityEffect(refinements_);
    fade->setOpacity(0);
    refinements_->setGraphicsEffect(fade);
    chipsFade_->stop();
    chipsFade_->start();
  }
}

void MusicTakeCard::refresh() {
  const auto found = takes_.groups.constFind(groupID_);
  if (found == takes_.groups.cend()) {
    enter(false);
    return;
  }
  const MusicTakes::Group& g = *found;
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
  refinements_->setVisible(showRefinements_ && !g.isKept);

  enter(true);
  reportHeight();
}
