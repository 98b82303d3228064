#include "UI/Timeline/TimecodePill.h"

#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Design/QorTheme.h"
#include "Design/Timecode.h"
#include "UI/Timeline/TimelinePlayhead.h"
#include "UI/Timeline/TimelineStripView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStringList>

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kTextGap = 6;
constexpr int kFieldWidth = 84;

// strtod in the C locale, whatever locale the process runs in.
locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return c;
}

// A whole field read as a number; empty is 0; leading whitespace, trailing
// text and NaN fail.
std::optional<double> readField(const QString& field) {
  if (field.isEmpty()) return 0.0;
  if (field.front().isSpace()) return std::nullopt;
  const QByteArray bytes = field.toUtf8();
  char* end = nullptr;
  const double value = strtod_l(bytes.constData(), &end, cLocale());
  if (end != bytes.constData() + bytes.size() || std::isnan(value)) return std::nullopt;
  return value;
}

QString trimSpacesAndTabs(const QString& text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (from < to && blank(text.at(from))) ++from;
  while (to > from && blank(text.at(to - 1))) --to;
  return text.mid(from, to - from);
}

}  // namespace

TimecodePill::TimecodePill(TimelinePlayhead& playhead, QWidget* parent)
    : QAbstractButton(parent), playhead_(playhead) {
  setObjectName(QStringLiteral("timecodePill"));
  setToolTip(QStringLiteral("Click to type a time"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  connect(&playhead_, &TimelinePlayhead::currentTimeChanged, this,
          qOverload<>(&TimecodePill::update));
  connect(this, &QAbstractButton::clicked, this, &TimecodePill::open);
}

TimecodePill::~TimecodePill() { delete popover_; }

void TimecodePill::setTotalDuration(double seconds) {
  if (seconds == totalDuration_) return;
  totalDuration_ = seconds;
  updateGeometry();
  update();
}

bool TimecodePill::isEditing() const { return popover_ && popover_->isVisible(); }

QFrame* TimecodePill::popover() const { return popover_; }
QLineEdit* TimecodePill::field() const { return field_; }

QString TimecodePill::timeText() const { return Timecode::format(playhead_.currentTime(), kFps); }
QString TimecodePill::durationText() const { return Timecode::format(totalDuration_, kFps); }

std::optional<double> TimecodePill::parse(const QString& text) {
  const QString trimmed = trimSpacesAndTabs(text);
  if (trimmed.isEmpty()) return std::nullopt;
  QStringList fields = trimmed.split(u':', Qt::KeepEmptyParts);
  if (fields.size() > 4) return std::nullopt;

  double suffix = 0;
  if (fields.size() >= 2) {
    QString& last = fields.last();
    const qsizetype point = last.indexOf(u'.');
    if (point >= 0) {
      const QString after = last.mid(point + 1);
      const std::optional<double> frames = after.size() <= 2 ? readField(after) : std::nullopt;
      if (frames) {
        suffix = *frames;
        last = last.left(point);
      }
    }
  }

  QList<double> f;
  for (const QString& field : fields) {
    const std::optional<double> value = readField(field);
    if (!value) return std::nullopt;
    f.append(*value);
  }
  // Whole seconds and frames are summed apart and the frames joined last as
  // (seconds × 30 + frames) / 30, so typed integers give the double of that
  // frame count over 30 exactly: the time the frame grid and the export give
  // the frame ("0:03:04" is frame 94 at 94 / 30 s, not 3 + 4 / 30).
  double secondsPart = 0;
  double framesPart = suffix;
  switch (f.size()) {
    case 1:
      secondsPart = f[0];
      break;
    case 2:
      secondsPart = f[0] * 60 + f[1];
      break;
    case 3:
      secondsPart = f[0] * 60 + f[1];
      framesPart += f[2];
      break;
    default:
      secondsPart = f[0] * 3600 + f[1] * 60 + f[2];
      framesPart += f[3];
      break;
  }
  const double seconds = framesPart == 0 ? secondsPart : (secondsPart * kFps + framesPart) / kFps;
  if (std::isnan(seconds)) return std::nullopt;  // inf - inf: no time at all
  return seconds < 0 ? 0.0 : seconds;
}

QSize TimecodePill::sizeHint() const {
  const QFontMetrics fm(QorFont::qorMono());
  const int width =
      fm.horizontalAdvance(timeText()) + kTextGap + fm.horizontalAdvance(durationText());
  return {width, fm.height()};
}

void TimecodePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(QorFont::qorMono());
  const QFontMetrics fm(p.font());
  const QString now = timeText();
  const int nowWidth = fm.horizontalAdvance(now);
  const int baseline = (height() + fm.ascent() - fm.descent()) / 2;
  p.setPen(QorColors::fg80);
  p.drawText(0, baseline, now);
  p.setPen(QorColors::fg30);
  p.drawText(nowWidth + kTextGap, baseline, durationText());
}

void TimecodePill::open() {
  delete popover_;
  QFrame* pop = QorTheme::raisedPopup(this);
  pop->setObjectName(QStringLiteral("timecodePopover"));

  auto* row = new QHBoxLayout(pop);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(8);
  auto* caption = new QLabel(QStringLiteral("go to"), pop);
  QorEyebrowModifier::apply(*caption);
  row->addWidget(caption, 0, Qt::AlignVCenter);

  auto* field = new QLineEdit(pop);
  field->setObjectName(QStringLiteral("timecodeField"));
  field->setFrame(false);
  field->setPlaceholderText(QStringLiteral("0:00.00"));
  field->setFont(QorFont::qorMono());
  field->setFixedWidth(kFieldWidth);
  QPalette fieldPalette = field->palette();
  fieldPalette.setColor(QPalette::Text, QorColors::fg);
  fieldPalette.setColor(QPalette::Base, QorColors::raised);
  field->setPalette(fieldPalette);
  field->setText(timeText());  // refilled at every opening: abandoned text is not kept
  field->selectAll();
  row->addWidget(field, 0, Qt::AlignVCenter);
  connect(field, &QLineEdit::returnPressed, this, &TimecodePill::commit);

  popover_ = pop;
  field_ = field;
  pop->adjustSize();
  // Above the pill, centred on it, inside the timeline panel's width (and
  // the window): it never overhangs the columns beside the canvas.
  QorTheme::placePopoverWithin(*pop, *this, popoverBounds(), QorTheme::PopoverSide::above);
  pop->show();
  field->setFocus(Qt::PopupFocusReason);
}

QRect TimecodePill::popoverBounds() const {
  const QWidget* win = window();
  QRect bounds(win->mapToGlobal(QPoint(0, 0)), win->size());
  for (const QWidget* w = parentWidget(); w && !w->isWindow(); w = w->parentWidget())
    if (qobject_cast<const TimelineStripView*>(w)) {
      const QRect panel(w->mapToGlobal(QPoint(0, 0)), w->size());
      bounds.setLeft(panel.left());
      bounds.setRight(panel.right());
      break;
    }
  return bounds;
}

void TimecodePill::commit() {
  if (!field_) return;
  const std::optional<double> t = parse(field_->text());
  if (t) {
    playhead_.seek(*t);
    emit timeTyped(playhead_.currentTime());
  }
  if (popover_) popover_->close();
}
