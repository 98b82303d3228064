#include "UI/Inspector/ColorReadCard.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Engine/Playback/PlayheadClock.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/QorError.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/VideoCardServices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// 10.5, 11 and 8.5 pt in the design; Qt sizes fonts in whole pixels.
QFont sentenceFont() { return QorFont::make(QorFont::Design::standard, 11, QFont::Normal); }
QFont valueFont() { return QorFont::make(QorFont::Design::monospaced, 11, QFont::Medium); }
QFont labelFont() { return QorFont::make(QorFont::Design::standard, 9, QFont::Normal); }

QWidget* makeMeter(const QString& value, const QString& label, QWidget* parent) {
  auto* meter = new QWidget(parent);
  auto* column = new QVBoxLayout(meter);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  QLabel* v = QorLabel::make(value, valueFont(), QorColors::fg80, meter);
  v->setObjectName(QStringLiteral("meterValue"));
  v->setAlignment(Qt::AlignHCenter);
  QLabel* l = QorLabel::make(label, labelFont(), QorColors::fg45, meter);
  l->setObjectName(QStringLiteral("meterLabel"));
  l->setAlignment(Qt::AlignHCenter);
  column->addWidget(v);
  column->addWidget(l);
  return meter;
}

}  // namespace

ColorReadCard::ColorReadCard(InspectorEnvironment env, const VideoClip& clip, QWidget* parent)
    : QWidget(parent), env_(env), clip_(clip) {
  setObjectName(QStringLiteral("colorRead"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(6);
  meterRow_ = new QWidget(this);
  meterLayout_ = new QHBoxLayout(meterRow_);
  meterLayout_->setContentsMargins(0, 0, 0, 0);
  meterLayout_->setSpacing(10);
  rows->addWidget(meterRow_);
  text_ = new WrapLabel(QString(), sentenceFont(), QorColors::fg45, this);
  text_->setObjectName(QStringLiteral("colorReadText"));
  rows->addWidget(text_);
  if (PlayheadClock* clock = env_.cards->clock)
    connect(clock, &PlayheadClock::currentTimeChanged, this, &ColorReadCard::playheadMoved);
  showRead();
}

double ColorReadCard::probeTime(const VideoClip& clip, double t) {
  const double length = clip.effectiveDuration();
  if (t >= clip.timelineStart && t < clip.timelineEnd()) return t;
  return clip.timelineStart + length / 2;
}

double ColorReadCard::probeTime() const { return probeTime(clip_, env_.cards->playheadTime()); }

QString ColorReadCard::wholeText(double value, bool signedValue, const QString& suffix) {
  if (!std::isfinite(value)) return QStringLiteral("\u2013");
  double whole = std::trunc(value);
  if (whole == 0) whole = 0;  // no "-0"
  QString text = QString::number(whole, 'f', 0);
  if (signedValue && value >= 0) text.prepend(QLatin1Char('+'));
  return text + suffix;
}

QList<std::pair<QString, QString>> ColorReadCard::meters(const ColorRead& read) {
  QList<std::pair<QString, QString>> m = {
      {wholeText(read.median), QStringLiteral("median")},
      {wholeText(read.blackPoint), QStringLiteral("blacks")},
      {wholeText(read.whitePoint), QStringLiteral("whites")},
      {wholeText(read.warmth, true), QStringLiteral("warmth")},
      {wholeText(read.saturation), QStringLiteral("sat")},
  };
  if (read.skin)
    m.append(
        {wholeText(read.skin->offset, true, QStringLiteral("\u00B0")), QStringLiteral("skin")});
  return m;
}

void ColorReadCard::setClip(const VideoClip& clip) {
  const bool otherClip = clip.id != clip_.id;
  const bool changed =
      otherClip || clip.primaryGrade() != clip_.primaryGrade() || clip.effects != clip_.effects;
  clip_ = clip;
  if (otherClip) {
    // The read shown was of another clip.
    read_.reset();
    showRead();
  }
  if (changed && active_) schedule();
}

void ColorReadCard::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active_) {
    schedule();
    return;
  }
  ++generation_;  // the pass in flight writes nothing
}

void ColorReadCard::playheadMoved() {
  if (!active_ || env_.cards->playing()) return;
  schedule();
}

void ColorReadCard::schedule() {
  const quint64 generation = ++generation_;
  ++started_;
  const ProjectState snapshot = env_.store.state();
  const double at = probeTime();
  const QUuid clipID = clip_.id;
  QPointer<ColorReadCard> self(this);
  env_.cards->after(kDelayMs, this, [self, generation, clipID, snapshot, at] {
    if (!self || self->generation_ != generation) return;
    runPass(self, generation, clipID, snapshot, at);
  });
}

QCoro::Task<> ColorReadCard::runPass(QPointer<ColorReadCard> self, quint64 generation, QUuid clipID,
                                     ProjectState snapshot, double at) {
  const std::shared_ptr<VideoCardServices> services = self->env_.cards;
  FrameCapture::Rendered rendered;
  try {
    QCoro::Task<FrameCapture::Rendered> rendering =
        services->renderedFrame(std::move(snapshot), at, kMaxSize);
    rendered = co_await std::move(rendering);
  } catch (const std::exception&) {
    // An empty timeline, an unreadable file: the card keeps what it shows.
    co_return;
  }
  if (!self || self->generation_ != generation || self->clip_.id != clipID) co_return;
  ColorRead read = services->measure(rendered.image);
  self->read_ = std::move(read);
  self->showRead();
  emit self->readChanged();
}

void ColorReadCard::showRead() {
  while (QLayoutItem* item = meterLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (!read_) {
    meterRow_->hide();
    text_->setWrapped(QStringLiteral("Reading\u2026"));
    QorLabel::setTextColour(*text_, QorColors::fg45);
    return;
  }
  for (const auto& [value, label] : meters(*read_))
    meterLayout_->addWidget(makeMeter(value, label, meterRow_), 0, Qt::AlignVCenter);
  meterLayout_->addStretch(1);
  meterRow_->show();
  text_->setWrapped(read_->read);
  QorLabel::setTextColour(*text_, QorColors::fg60);
}

QList<std::pair<QString, QString>> ColorReadCard::shownMeters() const {
  QList<std::pair<QString, QString>> shown;
  if (meterRow_->isHidden()) return shown;
  for (QWidget* meter : meterRow_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    const auto* v = meter->findChild<QLabel*>(QStringLiteral("meterValue"));
    const auto* l = meter->findChild<QLabel*>(QStringLiteral("meterLabel"));
    if (v && l) shown.append({v->text(), l->text()});
  }
  return shown;
}

QString ColorReadCard::shownText() const { return text_->text(); }
