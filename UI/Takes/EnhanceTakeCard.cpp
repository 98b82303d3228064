#include "UI/Takes/EnhanceTakeCard.h"

#include "Design/Motion.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeText.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kLead = 0.05;  // seconds a clip counts as playing before its start
const QString kSep = QStringLiteral(" \u00b7 ");

// An ear in `box`: the outer curve, and the inner fold drawn filled when
// `filled` (the untouched recording plays).
void paintEar(QPainter& p, const QRectF& box, const QColor& colour, bool filled) {
  const double w = box.width();
  const double h = box.height();
  QPainterPath outer;
  outer.moveTo(box.left() + 0.18 * w, box.top() + 0.42 * h);
  outer.cubicTo(box.left() + 0.14 * w, box.top() + 0.05 * h, box.left() + 0.86 * w,
                box.top() + 0.0 * h, box.left() + 0.84 * w, box.top() + 0.42 * h);
  outer.cubicTo(box.left() + 0.82 * w, box.top() + 0.66 * h, box.left() + 0.56 * w,
                box.top() + 0.66 * h, box.left() + 0.54 * w, box.top() + 0.86 * h);
  outer.cubicTo(box.left() + 0.52 * w, box.top() + 1.02 * h, box.left() + 0.26 * w,
                box.top() + 1.0 * h, box.left() + 0.24 * w, box.top() + 0.86 * h);
  p.setRenderHint(QPainter::Antialiasing);
  if (filled) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPainterPath closed = outer;
    closed.closeSubpath();
    p.drawPath(closed);
    return;
  }
  p.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(outer);
  QPainterPath fold;
  fold.moveTo(box.left() + 0.36 * w, box.top() + 0.42 * h);
  fold.cubicTo(box.left() + 0.36 * w, box.top() + 0.22 * h, box.left() + 0.66 * w,
               box.top() + 0.22 * h, box.left() + 0.64 * w, box.top() + 0.42 * h);
  p.drawPath(fold);
}

// The capsule that holds the four strength options.
class PickerCapsule : public QWidget {
 public:
  explicit PickerCapsule(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QorColors::borderFaint, 1));
    p.setBrush(QorColors::white(0.04));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
};

// One strength option: its label in the caption font, selected with a fill
// and an accent outline.
class StrengthOption : public QAbstractButton {
 public:
  StrengthOption(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setObjectName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
  }
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override {
    const QFontMetrics fm(QorFont::qorCaption());
    return {fm.horizontalAdvance(text()) + 16, fm.height() + 12};
  }
  QSize minimumSizeHint() const override { return {sizeHint().width(), sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected_) {
      QColor outline = QorColors::accent;
      outline.setAlphaF(0.6f);
      p.setPen(QPen(outline, 1));
      p.setBrush(QorColors::white(0.10));
      p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    QColor ink = selected_ ? QorColors::fg : QorColors::fg45;
    if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.5f);
    p.setPen(ink);
    p.setFont(QorFont::qorCaption());
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  bool selected_ = false;
};

// The "Original" toggle: a capsule with the ear and the word.
class OriginalToggle : public QAbstractButton {
 public:
  explicit OriginalToggle(QWidget* parent) : QAbstractButton(parent) {
    setText(QStringLiteral("Original"));
    setObjectName(QStringLiteral("Original"));
    setToolTip(QStringLiteral("Compare with the untouched recording"));
    setCursor(Qt::PointingHandCursor);
  }
  void setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
  }
  bool isOn() const { return on_; }
  QSize sizeHint() const override {
    const QFontMetrics fm(QorFont::qorCaption());
    return {12 + 10 + 6 + fm.horizontalAdvance(text()) + 12, fm.height() + 12};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor outline = on_ ? QorColors::accent : QorColors::borderFaint;
    if (on_) outline.setAlphaF(0.7f);
    p.setPen(QPen(outline, 1));
    p.setBrush(QorColors::white(on_ ? 0.12 : 0.05));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    QColor ink = on_ ? QorColors::fg : QorColors::fg60;
    if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.5f);
    paintEar(p, QRectF(12, height() / 2.0 - 5, 10, 10), ink, on_);
    p.setPen(ink);
    p.setFont(QorFont::qorCaption());
    p.drawText(QRectF(12 + 10 + 6, 0, width() - 28, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
  }

 private:
  bool on_ = false;
};

}  // namespace

const QList<EnhanceTakeCard::Option>& EnhanceTakeCard::options() {
  static const QList<Option> kOptions{{QStringLiteral("Light"), 0.35},
                                      {QStringLiteral("Natural"), 0.65},
                                      {QStringLiteral("Clean"), 1.0},
                                      {QStringLiteral("Studio"), 2.0}};
  return kOptions;
}

EnhanceTakeCard::EnhanceTakeCard(QString groupID, EnhanceTakes& takes, ProjectStore& store,
                                 PlaybackController& playback, QWidget* parent)
    : TakeCard(parent),
      groupID_(std::move(groupID)),
      takes_(takes),
      store_(store),
      playback_(playback) {
  setObjectName(QStringLiteral("enhanceTakeCard"));
  QVBoxLayout* column = makeColumn(12);

  // Header: play, the identity column, the way back to the original.
  auto* header = new QHBoxLayout;
  header->setSpacing(11);
  play_ = new TakePlayButton(this);
  connect(play_, &QAbstractButton::clicked, this, &EnhanceTakeCard::togglePlay);
  auto* identity = new QVBoxLayout;
  identity->setSpacing(2);
  title_ = new TakeText(QStringLiteral("Voice enhanced"),
                        TakeText::styled(QorFont::Design::standard, 12.5, QFont::Medium),
                        QorColors::fg, this);
  meta_ = new TakeText({}, TakeText::styled(QorFont::Design::monospaced, 9.5, QFont::Medium),
                       QorColors::fg45, this);
  meta_->setLines(2);
  identity->addWidget(title_);
  identity->addWidget(meta_);
  close_ =
      new QorButton(QorButtonKind::icon, TakeCardKit::glyphIcon(QStringLiteral("xmark")), this);
  close_->setToolTip(QStringLiteral("Back to the original sound"));
  connect(close_, &QAbstractButton::clicked, this, [this] { takes_.discard(groupID_); });
  header->addWidget(play_, 0, Qt::AlignVCenter);
  header->addLayout(identity, 1);
  header->addWidget(close_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  // A kept group: "in the cut" and "Adjust".
  kept_ = TakeCardKit::keptRow(this, QStringLiteral("Adjust"), adjust_,
                               [this] { takes_.reopen(groupID_); });
  column->addWidget(kept_);

  // An open group: the strength picker, then the original and keep.
  picker_ = new PickerCapsule(this);
  auto* optionsRow = new QHBoxLayout(picker_);
  optionsRow->setContentsMargins(3, 3, 3, 3);
  optionsRow->setSpacing(2);
  for (int i = 0; i < options().size(); ++i) {
    auto* option = new StrengthOption(options()[i].label, picker_);
    connect(option, &QAbstractButton::clicked, this, [this, i] { choose(i); });
    optionsRow->addWidget(option, 1);
    optionButtons_.append(option);
  }
  column->addWidget(picker_);
  actions_ = new QWidget(this);
  auto* actionsRow = new QHBoxLayout(actions_);
  actionsRow->setContentsMargins(0, 0, 0, 0);
  actionsRow->setSpacing(8);
  original_ = new OriginalToggle(actions_);
  connect(original_, &QAbstractButton::clicked, this, [this] { takes_.toggleAB(groupID_); });
  actionsRow->addWidget(original_, 0, Qt::AlignVCenter);
  actionsRow->addSpacing(8);
  actionsRow->addStretch(1);
  keep_ = new QorButton(QorButtonKind::primary, QStringLiteral("Keep it"), actions_);
  connect(keep_, &QAbstractButton::clicked, this, [this] { takes_.keep(groupID_); });
  actionsRow->addWidget(keep_, 0, Qt::AlignVCenter);
  column->addWidget(actions_);
  column->addStretch(0);

  followGroup(takes_, groupID_, store_, [this] { refresh(); });
  followPlayhead(playback_, [this] { play_->setPlaying(isPlayingThis()); });
  hide();
  refresh();
}

bool EnhanceTakeCard::hasGroup() const { return takes_.groups.contains(groupID_); }

std::optional<AudioClip> EnhanceTakeCard::clip() const {
  const auto g = takes_.groups.constFind(groupID_);
  if (g == takes_.groups.cend()) return std::nullopt;
  return TakeCardKit::audioClip(store_.state(), g->clipID);
}

double EnhanceTakeCard::now() const { return TakeCardKit::now(playback_); }

bool EnhanceTakeCard::isPlayingThis() const {
  const std::optional<AudioClip> c = clip();
  const double t = now();
  return playback_.isPlaying() && c && t >= c->timelineStart - kLead &&
         t < c->timelineStart + c->sourceDuration;
}

QString EnhanceTakeCard::meta(const EnhanceTakes::Group& g, bool noVoiceHint) {
  if (g.error) return *g.error;
  QStringList parts{g.clipName};
  if (g.showingOriginal)
    parts.append(QStringLiteral("hearing the original"));
  else if (g.isRendering)
    parts.append(QStringLiteral("re-recording through your voice\u2026"));
  else if (g.isWorking)
    parts.append(QStringLiteral("mixing\u2026"));
  else if (g.strength >= 2)
    parts.append(QStringLiteral("studio re-render"));
  else
    parts.append(QStringLiteral("noise stripped"));
  if (noVoiceHint) parts.append(kNoVoiceHint);
  if (g.isKept) parts.append(QStringLiteral("kept"));
  return parts.join(kSep);
}

std::optional<int> EnhanceTakeCard::selectedOption(const EnhanceTakes::Group& g) {
  if (g.showingOriginal) return std::nullopt;
  for (int i = 0; i < options().size(); ++i)
    if (std::abs(g.strength - options()[i].value) < 0.01) return i;
  return std::nullopt;
}

void EnhanceTakeCard::choose(int option) {
  if (option < 0 || option >= options().size()) return;
  const double value = options()[option].value;
  if (value < 2) {
    takes_.setStrength(groupID_, value);
    return;
  }
  const QList<VoiceProfile>& profiles = store_.state().voiceProfiles;
  if (profiles.isEmpty()) {
    noVoiceHint_ = true;
    refresh();
    return;
  }
  takes_.renderStudio(groupID_, profiles.last().voiceId);
}

void EnhanceTakeCard::togglePlay() {
  const std::optional<AudioClip> c = clip();
  if (!c) return;
  if (isPlayingThis()) {
    playback_.pause();
    return;
  }
  const double t = now();
  if (t < c->timelineStart || t >= c->timelineStart + c->sourceDuration - kLead)
    playback_.seek(c->timelineStart);
  if (!playback_.isPlaying()) playback_.togglePlayback();
}

void EnhanceTakeCard::refresh() {
  const auto found = takes_.groups.constFind(groupID_);
  if (found == takes_.groups.cend()) {
    enter(false);
    return;
  }
  const EnhanceTakes::Group& g = *found;
  easeChange({g.strength, g.showingOriginal, g.isWorking, g.isKept}, MotionTiming::easeInOut(0.2));
  const std::optional<AudioClip> c = clip();
  play_->setEnabled(c && !g.isWorking);
  play_->setPlaying(isPlayingThis());
  meta_->setText(meta(g, noVoiceHint_));
  meta_->setColour(g.error ? QorColors::error : QorColors::fg45);
  close_->setVisible(!g.isKept);
  close_->setEnabled(true);
  kept_->setVisible(g.isKept);
  picker_->setVisible(!g.isKept);
  actions_->setVisible(!g.isKept);

  const std::optional<int> selected = selectedOption(g);
  for (int i = 0; i < optionButtons_.size(); ++i) {
    auto* option = static_cast<StrengthOption*>(optionButtons_[i]);
    option->setSelected(selected == i);
    option->setEnabled(!g.isWorking);
  }
  // Dimmed, still enabled, while the untouched recording plays.
  if (g.showingOriginal) {
    if (!picker_->graphicsEffect()) {
      auto* dim = new QGraphicsOpacityEffect(picker_);
      dim->setOpacity(0.45);
      picker_->setGraphicsEffect(dim);
    }
  } else {
    picker_->setGraphicsEffect(nullptr);
  }
  auto* original = static_cast<OriginalToggle*>(original_);
  original->setOn(g.showingOriginal);
  original->setEnabled(!g.isWorking);
  keep_->setEnabled(!g.isWorking && !g.showingOriginal);

  enter(true);
  reportHeight();
}
