#include "UI/Takes/VoiceTakeCard.h"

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
#include "UI/Takes/TakeScrubber.h"
#include "UI/Takes/TakeSpinner.h"
#include "UI/Takes/TakeText.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const VoiceTakes::Take* currentTake(const VoiceTakes::Group& g) {
  return g.index >= 0 && g.index < g.items.size() ? &g.items[g.index] : nullptr;
}

QColor alpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// The capsule behind the two segments of the original/fixed switch.
class ABCapsule : public QWidget {
 public:
  explicit ABCapsule(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(QorColors::white(0.05));
    p.setPen(QPen(QorColors::borderFaint, 1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
};

}  // namespace

// ---- VoiceDetailsLine ----------------------------------------------------------

VoiceDetailsLine::VoiceDetailsLine(QWidget* parent) : QWidget(parent) {
  font_ = TakeText::styled(QorFont::Design::monospaced, 9, QFont::Medium);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VoiceDetailsLine::setParts(const QList<Part>& parts) {
  if (parts == parts_) return;
  parts_ = parts;
  updateGeometry();
  update();
}

QString VoiceDetailsLine::text() const {
  QStringList texts;
  for (const Part& p : parts_) texts.append(p.text);
  return texts.join(QLatin1Char(' '));
}

QSize VoiceDetailsLine::sizeHint() const {
  const QFontMetrics fm(font_);
  int w = 0;
  for (const Part& p : parts_) w += fm.horizontalAdvance(p.text) + (w > 0 ? 5 : 0);
  return {w, fm.height()};
}

QSize VoiceDetailsLine::minimumSizeHint() const { return {0, QFontMetrics(font_).height()}; }

void VoiceDetailsLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font_);
  const QFontMetrics fm(font_);
  int x = 0;
  for (const Part& part : parts_) {
    if (x >= width()) break;
    const QString shown = fm.elidedText(part.text, Qt::ElideRight, width() - x);
    p.setPen(part.colour);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    x += fm.horizontalAdvance(shown) + 5;
  }
}

// ---- VoiceABSegment --------------------------------------------------------------

VoiceABSegment::VoiceABSegment(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setObjectName(text);
  font_ = TakeText::styled(QorFont::Design::standard, 11, QFont::Normal);
  setCursor(Qt::PointingHandCursor);
}

void VoiceABSegment::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

QSize VoiceABSegment::sizeHint() const {
  const QFontMetrics fm(font_);
  return {fm.horizontalAdvance(text()) + 24, fm.height() + 10};
}

void VoiceABSegment::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(rect());
  if (active_) {
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::accent);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
  p.setFont(font_);
  p.setPen(active_ ? QorColors::ink : QorColors::fg60);
  p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- VoiceTakeCard ---------------------------------------------------------------

VoiceTakeCard::VoiceTakeCard(QString groupID, VoiceTakes& takes, ProjectStore& store,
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
  connect(transport_.play, &QAbstractButton::clicked, this, &VoiceTakeCard::togglePlay);

  // Identity: the script in quotes and the details line.
  auto* identity = new QVBoxLayout;
  identity->setSpacing(2);
  script_ = new TakeText({}, TakeText::styled(QorFont::Design::standard, 11, QFont::Normal),
                         QorColors::fg80, this);
  script_->setLines(2);
  details_ = new VoiceDetailsLine(this);
  identity->addWidget(script_);
  identity->addWidget(details_);
  column->addLayout(identity);

  // Controls of a group being auditioned.
  PillFlow* flow = nullptr;
  controls_ = TakeCardKit::flowBox(this, flow, 7);
  ab_ = new ABCapsule(controls_);
  auto* abRow = new QHBoxLayout(ab_);
  abRow->setContentsMargins(0, 0, 0, 0);
  abRow->setSpacing(0);
  original_ = new VoiceABSegment(QStringLiteral("original"), ab_);
  fixed_ = new VoiceABSegment(QStringLiteral("fixed"), ab_);
  abRow->addWidget(original_);
  abRow->addWidget(fixed_);
  connect(original_, &QAbstractButton::clicked, this, [this] { tapSegment(true); });
  connect(fixed_, &QAbstractButton::clicked, this, [this] { tapSegment(false); });
  picker_ = new TakePicker(controls_);
  picker_->select = [this](int i) { takes_.select(groupID_, i); };
  keep_ = new QorButton(QorButtonKind::primary, QStringLiteral("Keep it"), controls_);
  connect(keep_, &QAbstractButton::clicked, this, [this] { takes_.keep(groupID_); });
  remove_ = new QorButton(QorButtonKind::icon, TakeCardKit::glyphIcon(QStringLiteral("xmark")),
                          controls_);
  connect(remove_, &QAbstractButton::clicked, this, [this] { takes_.discard(groupID_); });
  flow_ = flow;
  column->addWidget(controls_);

  // Controls of a kept group.
  kept_ = TakeCardKit::keptRow(this, QStringLiteral("Change take"), changeTake_,
                               [this] { takes_.reopen(groupID_); });
  column->addWidget(kept_);
  column->addStretch(0);

  followGroup(takes_, groupID_, store_, [this] { refresh(); });
  followPlayhead(playback_, [this] { refreshPlaying(); });
  hide();
  refresh();
}

bool VoiceTakeCard::hasGroup() const { return takes_.groups.contains(groupID_); }

std::optional<AudioClip> VoiceTakeCard::clip() const {
  const auto g = takes_.groups.constFind(groupID_);
  if (g == takes_.groups.cend()) return std::nullopt;
  return TakeCardKit::audioClip(store_.state(), g->clipID);
}

double VoiceTakeCard::now() const { return TakeCardKit::now(playback_); }

QString VoiceTakeCard::stamp(double seconds) { return TakeElapsed::stamp(seconds); }

double VoiceTakeCard::playStart(const VoiceTakes::Group* group,
                                const std::optional<AudioClip>& clip) {
  if (!clip) return 0;
  if (group && group->kind == VoiceTakes::Kind::patch)
    return std::max(0.0, clip->timelineStart - kLeadIn);
  return clip->timelineStart;
}

bool VoiceTakeCard::isPlayingThisVO(bool playing, const VoiceTakes::Group* group,
                                    const std::optional<AudioClip>& clip, double t) {
  return playing && clip && t >= playStart(group, clip) - kLead &&
         t < clip->timelineStart + clip->sourceDuration;
}

QList<VoiceDetailsLine::Part> VoiceTakeCard::details(const VoiceTakes::Group& g) {
  const QColor quiet = QorColors::fg45;
  const QString dot = QStringLiteral("\u00B7");
  QList<VoiceDetailsLine::Part> parts;
  if (g.kind == VoiceTakes::Kind::patch)
    parts.append(
        {QStringLiteral("fixing ") + stamp(g.patchStart) + QChar(0x2013) + stamp(g.patchEnd),
         quiet});
  else
    parts.append({QStringLiteral("narration"), quiet});
  parts.append({dot, quiet});
  parts.append({g.voiceName, alpha(QorColors::accent, 0.9)});
  if (g.items.size() >= 2) {
    parts.append({dot, quiet});
    parts.append({QStringLiteral("take %1 of %2").arg(g.index + 1).arg(g.items.size()), quiet});
  }
  if (g.error) {
    parts.append({dot, quiet});
    parts.append({*g.error, alpha(QColor(Qt::red), 0.8)});
  }
  return parts;
}

void VoiceTakeCard::togglePlay() {
  const std::optional<AudioClip> c = clip();
  if (!c) return;
  const auto found = takes_.groups.constFind(groupID_);
  const VoiceTakes::Group* g = found == takes_.groups.cend() ? nullptr : &*found;
  const double t = now();
  if (isPlayingThisVO(playback_.isPlaying(), g, c, t)) {
    playback_.pause();
    return;
  }
  const double start = playStart(g, c);
  if (start > t || t >= c->timelineStart + c->sourceDuration - kLead) playback_.seek(start);
  if (!playback_.isPlaying()) playback_.togglePlayback();
}

void VoiceTakeCard::tapSegment(bool original) {
  // Judged on the switch as the card last drew it: the active side does
  // nothing.
  if (original == drawnShowingOriginal_) return;
  (void)takes_.toggleAB(groupID_);
}

void VoiceTakeCard::refreshPlaying() {
  const auto found = takes_.groups.constFind(groupID_);
  const VoiceTakes::Group* g = found == takes_.groups.cend() ? nullptr : &*found;
  transport_.play->setPlaying(isPlayingThisVO(playback_.isPlaying(), g, clip(), now()));
}

void VoiceTakeCard::refresh() {
  const auto found = takes_.groups.constFind(groupID_);
  if (found == takes_.groups.cend()) {
    enter(false);
    return;
  }
  const VoiceTakes::Group& g = *found;
  easeChange({g.index, int(g.items.size()), g.isGenerating, g.isKept, g.showingOriginal},
             MotionTiming::easeInOut(0.2));
  const std::optional<AudioClip> c = clip();
  const VoiceTakes::Take* take = currentTake(g);
  const bool patch = g.kind == VoiceTakes::Kind::patch;

  transport_.show(c, take ? std::optional(take->path) : std::nullopt, g.isGenerating,
                  g.isGenerating || g.showingOriginal);
  refreshPlaying();

  script_->setText(QStringLiteral("\u201C") + g.script + QStringLiteral("\u201D"));
  details_->setParts(details(g));

  controls_->setVisible(!g.isKept);
  kept_->setVisible(g.isKept);
  // The flow holds only what shows, so a hidden control leaves no gap.
  QList<QWidget*> shown;
  if (patch) shown.append(ab_);
  if (g.items.size() >= 2) shown.append(picker_);
  shown << keep_ << remove_;
  if (shown != flowed_) {
    for (QWidget* w : flowed_) flow_->removeWidget(w);
    for (QWidget* w : {ab_, static_cast<QWidget*>(picker_)}) w->setVisible(shown.contains(w));
    for (QWidget* w : shown) flow_->addWidget(w);
    flowed_ = shown;
  }
  drawnShowingOriginal_ = g.showingOriginal;
  original_->setActive(g.showingOriginal);
  fixed_->setActive(!g.showingOriginal);
  picker_->setState(int(g.items.size()), g.index, g.isGenerating);
  keep_->setEnabled(!g.isGenerating && take != nullptr);
  remove_->setToolTip(patch ? QStringLiteral("Remove the fix, restore the original")
                            : QStringLiteral("Remove this voiceover"));
  changeTake_->setVisible(g.items.size() >= 2);

  enter(true);
  reportHeight();
}
