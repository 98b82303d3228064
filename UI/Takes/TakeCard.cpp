#include "UI/Takes/TakeCard.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Common/ChatGlyphs.h"
#include "UI/Common/PillFlow.h"
#include "UI/Takes/TakeCardChange.h"
#include "UI/Takes/TakeCardEntry.h"
#include "UI/Takes/TakeElapsed.h"
#include "UI/Takes/TakeInTheCut.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeScrubber.h"
#include "UI/Takes/TakeSpinner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidthBeforeLayout = 320;  // the width a card without one is measured at

// The scrubber's stand-in while there is no clip or take.
class TransportPlaceholder : public QWidget {
 public:
  explicit TransportPlaceholder(QWidget* parent) : QWidget(parent) {
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::white(0.04));
    p.drawRoundedRect(QRectF(rect()), 5, 5);
  }
};

}  // namespace

// ---- TakeCard ----------------------------------------------------------------

TakeCard::TakeCard(QWidget* parent, bool slidesFromTrailing) : TakeCardFrame(parent) {
  entry_ = new TakeCardEntry(
      *this, slidesFromTrailing ? TakeCardEntry::Slide::fromTrailing : TakeCardEntry::Slide::rise);
  connect(entry_, &TakeCardEntry::moved, this, &TakeCard::entryMoved);
  connect(entry_, &TakeCardEntry::entered, this, &TakeCard::heightChanged);
  connect(entry_, &TakeCardEntry::left, this, [this] { reportHeight(); });
  change_ = new TakeCardChange(*this);
}

QVBoxLayout* TakeCard::makeColumn(int spacing) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(spacing);
  column->setContentsMargins(contentsMargins());
  setContentsMargins(0, 0, 0, 0);
  return column;
}

void TakeCard::followGroup(TakeStore& takes, const QString& groupID, ProjectStore& store,
                           std::function<void()> refresh) {
  connect(&takes, &TakeStore::groupChanged, this, [refresh, groupID](const QString& id) {
    if (id == groupID) refresh();
  });
  connect(&takes, &TakeStore::groupsChanged, this, refresh);
  connect(&store, &ProjectStore::revisionChanged, this, refresh);
}

void TakeCard::followPlayhead(PlaybackController& playback, std::function<void()> refresh) {
  connect(&playback, &PlaybackController::coarseTimeChanged, this, refresh);
  connect(&playback, &PlaybackController::isPlayingChanged, this, refresh);
}

void TakeCard::enter(bool entering) { entry_->enter(entering); }

double TakeCard::entryOffset() const { return entry_->offset(); }

double TakeCard::entryShift() const { return entry_->shift(); }

double TakeCard::entryPresence() const { return entry_->presence(); }

void TakeCard::easeChange(const QVariantList& key, const MotionTiming& timing) {
  change_->follow(key, timing);
}

int TakeCard::cardHeight(int width) const {
  if (!entry_->takesRoom()) return 0;
  return layout() ? layout()->totalHeightForWidth(width) : 0;
}

void TakeCard::reportHeight() {
  const int h = cardHeight(width() > 0 ? width() : kWidthBeforeLayout);
  if (h == reportedHeight_) return;
  reportedHeight_ = h;
  emit heightChanged();
}

void TakeCard::resizeEvent(QResizeEvent* event) {
  TakeCardFrame::resizeEvent(event);
  reportHeight();
}

// ---- TakeTransport -------------------------------------------------------------

TakeTransport TakeTransport::build(QWidget& card, PlaybackController& playback, QVBoxLayout& column,
                                   std::function<std::optional<AudioClip>()> clip) {
  TakeTransport t;
  auto* row = new QHBoxLayout;
  row->setSpacing(11);
  t.play = new TakePlayButton(&card);
  t.scrubber = new TakeScrubber(playback.clock(), &card);
  t.scrubber->seek = [&playback, clip = std::move(clip)](double fraction) {
    if (const std::optional<AudioClip> c = clip())
      playback.seek(c->timelineStart + fraction * c->sourceDuration);
  };
  t.placeholder = new TransportPlaceholder(&card);
  t.spinner = new TakeSpinner(&card);
  t.elapsed = new TakeElapsed(playback.clock(), &card);
  row->addWidget(t.play);
  row->addWidget(t.scrubber, 1);
  row->addWidget(t.placeholder, 1);
  row->addWidget(t.spinner);
  row->addWidget(t.elapsed);
  column.addLayout(row);
  return t;
}

void TakeTransport::show(const std::optional<AudioClip>& clip,
                         const std::optional<QString>& takePath, bool generating,
                         bool dimmed) const {
  play->setEnabled(clip && !generating);
  const bool scrubs = takePath && clip;
  scrubber->setVisible(scrubs);
  placeholder->setVisible(!scrubs);
  if (scrubs)
    scrubber->setRange({QUrl::fromLocalFile(*takePath), clip->sourceStart, clip->sourceDuration,
                        clip->timelineStart});
  scrubber->setDimmed(dimmed);
  spinner->setVisible(generating);
  elapsed->setVisible(!generating && clip);
  if (clip) elapsed->setRange(clip->timelineStart, clip->sourceDuration);
}

// ---- TakeCardKit ---------------------------------------------------------------

namespace TakeCardKit {

QIcon glyphIcon(const QString& symbol, double turn) {
  QPixmap pm(32, 32);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.translate(8, 8);
  p.rotate(turn);
  ChatGlyphs::paint(p, symbol, QRectF(-6, -6, 12, 12), Qt::white, 1.4);
  p.end();
  return QIcon(pm);
}

QWidget* flowBox(QWidget* parent, PillFlow*& flow, double spacing) {
  auto* box = new QWidget(parent);
  flow = new PillFlow(box, spacing, false);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  box->setSizePolicy(sp);
  return box;
}

QWidget* keptRow(QWidget* parent, const QString& label, QorButton*& button,
                 std::function<void()> clicked) {
  auto* kept = new QWidget(parent);
  auto* row = new QHBoxLayout(kept);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new TakeInTheCut(kept), 0, Qt::AlignVCenter);
  row->addSpacing(6);
  row->addStretch(1);
  button = new QorButton(QorButtonKind::ghost, label, kept);
  QObject::connect(button, &QAbstractButton::clicked, button, std::move(clicked));
  row->addWidget(button, 0, Qt::AlignVCenter);
  return kept;
}

std::optional<AudioClip> audioClip(const ProjectState& state, const std::optional<QUuid>& id) {
  if (!id) return std::nullopt;
  for (const AudioClip& c : state.audio)
    if (c.id == *id) return c;
  return std::nullopt;
}

double now(PlaybackController& playback) {
  return std::max(playback.coarseTime(), playback.clock().currentTime());
}

}  // namespace TakeCardKit
