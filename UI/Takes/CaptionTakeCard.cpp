#include "UI/Takes/CaptionTakeCard.h"

#include "Design/Motion.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/CaptionLookPreviews.h"
#include "UI/Common/ChatGlyphs.h"
#include "UI/Takes/TakeInTheCut.h"
#include "UI/Takes/TakeText.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kTileRadius = 9;
constexpr int kNameGap = 6;

QString lookName(const QString& styleID) {
  const std::optional<TextStyles::Style> s = TextStyles::style(styleID);
  return s ? s->name : styleID;
}

double frameAspect(CanvasRatio ratio) {
  const QSizeF size = canvasRatioRenderSize(ratio);
  return size.width() / size.height();
}

// A plain text button.
class TextLink : public QAbstractButton {
 public:
  TextLink(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setFont(QorFont::qorCaption());
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(text()) + 2, m.height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(QorColors::fg45);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
};

}  // namespace

// LookTile

LookTile::LookTile(TextStyles::Style style, bool showsName, QWidget* parent)
    : QAbstractButton(parent),
      style_(std::move(style)),
      showsName_(showsName),
      hover_(new AnimatedValue(0, this)),
      arrival_(new AnimatedValue(1, this)) {
  setToolTip(style_.description);
  setObjectName(style_.id);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  setMinimumWidth(10);
  for (AnimatedValue* v : {hover_, arrival_})
    connect(v, &AnimatedValue::changed, this, [this] { update(); });
}

double LookTile::hoverLook() const { return hover_->value(); }
double LookTile::arrival() const { return arrival_->value(); }

void LookTile::setImage(const QImage& image) {
  if (image.cacheKey() == image_.cacheKey()) return;
  const bool arriving = image_.isNull() && !image.isNull();
  image_ = image;
  if (arriving) {
    arrival_->set(0);
    arrival_->to(1, MotionTiming::easeOut(0.2));
  }
  update();
}

void LookTile::setAspect(double aspect) {
  if (aspect <= 0 || aspect == aspect_) return;
  aspect_ = aspect;
  updateGeometry();
  update();
}

void LookTile::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

QRectF LookTile::pictureRect() const { return {0, 0, double(width()), width() / aspect_}; }

QSize LookTile::sizeHint() const { return {160, heightForWidth(160)}; }

int LookTile::heightForWidth(int width) const {
  const int picture = int(std::ceil(width / aspect_));
  if (!showsName_) return picture;
  return picture + kNameGap + QFontMetrics(QorFont::qorCaption()).height();
}

void LookTile::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovered_ = true;
  hover_->to(1, MotionTiming::easeOut(0.14));
}

void LookTile::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  hover_->to(0, MotionTiming::easeOut(0.14));
}

void LookTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF pic = pictureRect();
  const double hover = hover_->value();
  p.save();
  if (!active_ && hover > 0) {
    const double s = 1 + 0.015 * hover;
    p.translate(pic.center());
    p.scale(s, s);
    p.translate(-pic.center());
  }
  QPainterPath shape;
  shape.addRoundedRect(pic, kTileRadius, kTileRadius);
  QLinearGradient ground(pic.topLeft(), pic.bottomLeft());
  ground.setColorAt(0, QColor::fromRgbF(0.16f, 0.16f, 0.16f));
  ground.setColorAt(1, QColor::fromRgbF(0.07f, 0.07f, 0.07f));
  p.fillPath(shape, ground);
  if (!image_.isNull()) {
    p.save();
    p.setClipPath(shape);
    p.setOpacity(arrival_->value());
    p.drawImage(pic, image_);
    p.restore();
  }
  const double line = active_ ? 1.5 : 1;
  const QColor edge = active_ ? QorColors::accent : QorColors::white(0.08 + 0.14 * hover);
  QPainterPath inside;
  const QRectF in = pic.adjusted(line / 2, line / 2, -line / 2, -line / 2);
  inside.addRoundedRect(in, kTileRadius - line / 2, kTileRadius - line / 2);
  p.setPen(QPen(edge, line));
  p.setBrush(Qt::NoBrush);
  p.drawPath(inside);
  p.restore();

  if (!showsName_) return;
  const QFont font = QorFont::qorCaption();
  const QFontMetrics m(font);
  const QRectF row(2, pic.bottom() + kNameGap, width() - 2, m.height());
  p.setFont(font);
  p.setPen(active_ ? QorColors::fg : QorColors::fg60);
  const QString name = m.elidedText(style_.name, Qt::ElideRight, int(row.width()) - 12);
  p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, name);
  if (active_) {
    const double x = row.left() + m.horizontalAdvance(name) + 5;
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::accent);
    p.drawEllipse(QRectF(x, row.center().y() - 2, 4, 4));
  }
}

// CaptionTakeCard

CaptionTakeCard::CaptionTakeCard(QString groupID, CaptionTakes& takes, ProjectStore& store,
                                 QWidget* parent, FilmstripCache* frames)
    : TakeCard(parent, true), groupID_(std::move(groupID)), takes_(takes), store_(store) {
  previews_ = new CaptionLookPreviews(frames, this);
  QVBoxLayout* column = makeColumn(12);

  // Header: "Caption look", then the count and the look's name.
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* title = new TakeText(QStringLiteral("Caption look"),
                             TakeText::styled(QorFont::Design::standard, 12.5, QFont::Medium),
                             QorColors::fg, this);
  count_ = new TakeText({}, QorFont::qorMicro(), QorColors::fg45, this);
  // The two texts share their first baseline: the one with the shorter
  // ascent is set down by the difference.
  const int lift = int(
      std::lround(QFontMetricsF(title->font()).ascent() - QFontMetricsF(count_->font()).ascent()));
  for (TakeText* text : {title, count_}) text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  (lift >= 0 ? count_ : title)->setContentsMargins(0, std::abs(lift), 0, 0);
  header->addWidget(title, 0, Qt::AlignTop);
  header->addWidget(count_, 1, Qt::AlignTop);
  headerTitle_ = title;
  column->addLayout(header);

  // The look grid.
  grid_ = new QWidget(this);
  gridLayout_ = new QGridLayout(grid_);
  gridLayout_->setContentsMargins(0, 0, 0, 0);
  gridLayout_->setHorizontalSpacing(8);
  gridLayout_->setVerticalSpacing(10);
  for (const TextStyles::Style& style : TextStyles::styles(CaptionTakes::kRole)) {
    auto* tile = new LookTile(style, true, grid_);
    connect(tile, &QAbstractButton::clicked, this,
            [this, id = style.id] { takes_.select(groupID_, id); });
    tiles_.append(tile);
  }
  column->addWidget(grid_);

  // Controls of an open group.
  controls_ = new QWidget(this);
  auto* controls = new QHBoxLayout(controls_);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(8);
  controls->addWidget(new TakeText(QStringLiteral("Tap to try a look"), QorFont::qorMicro(),
                                   QorColors::fg30, controls_),
                      0, Qt::AlignVCenter);
  controls->addStretch(1);
  remove_ = new QorButton(QorButtonKind::ghost, QStringLiteral("Remove captions"), controls_);
  connect(remove_, &QAbstractButton::clicked, this, [this] { takes_.discard(groupID_); });
  keep_ = new QorButton(QorButtonKind::primary, QStringLiteral("Keep"), controls_);
  connect(keep_, &QAbstractButton::clicked, this, [this] { takes_.keep(groupID_); });
  controls->addWidget(remove_, 0, Qt::AlignVCenter);
  controls->addWidget(keep_, 0, Qt::AlignVCenter);
  column->addWidget(controls_);

  // The kept row: the kept look's tile, "in the cut", its name, and the
  // way back to the grid.
  kept_ = new QWidget(this);
  auto* keptRow = new QHBoxLayout(kept_);
  keptRow->setContentsMargins(0, 0, 0, 0);
  keptRow->setSpacing(12);
  auto* about = new QVBoxLayout;
  about->setSpacing(5);
  about->addWidget(new TakeInTheCut(kept_, 5));
  keptName_ = new TakeText({}, QorFont::qorBody(), QorColors::fg, kept_);
  about->addWidget(keptName_);
  about->addSpacing(2);
  pickAnother_ = new TextLink(QStringLiteral("Pick a different look"), kept_);
  connect(pickAnother_, &QAbstractButton::clicked, this, [this] { takes_.reopen(groupID_); });
  about->addWidget(pickAnother_, 0, Qt::AlignLeft);
  keptRow->addLayout(about);
  keptRow->addStretch(1);
  column->addWidget(kept_);
  column->addStretch(0);

  followGroup(takes_, groupID_, store_, [this] { refresh(); });
  connect(previews_, &CaptionLookPreviews::imageReady, this, &CaptionTakeCard::refresh);
  hide();
  refresh();
}

CaptionTakeCard::~CaptionTakeCard() = default;

bool CaptionTakeCard::isShowing() const {
  return takes_.groups.contains(groupID_) && takes_.liveCount(groupID_, store_.state()) > 0;
}

QString CaptionTakeCard::countLine(int live, const QString& styleID) {
  return QString::number(live) + (live == 1 ? QStringLiteral(" line") : QStringLiteral(" lines")) +
         QStringLiteral(" \u00b7 ") + lookName(styleID);
}

void CaptionTakeCard::layTiles(int columns) {
  columns_ = columns;
  for (LookTile* t : tiles_) gridLayout_->removeWidget(t);
  for (int c = 0; c < 3; ++c) gridLayout_->setColumnStretch(c, c < columns ? 1 : 0);
  for (qsizetype i = 0; i < tiles_.size(); ++i)
    gridLayout_->addWidget(tiles_[i], int(i / columns), int(i % columns));
}

void CaptionTakeCard::refresh() {
  const auto g = takes_.groups.constFind(groupID_);
  const int live = g == takes_.groups.cend() ? 0 : takes_.liveCount(groupID_, store_.state());
  if (live == 0) {
    enter(false);
    return;
  }
  // A new look eases over 0.2 s, keeping and reopening over 0.22 s.
  const bool keptChanges = g->isKept == kept_->isHidden();
  easeChange({g->styleID, g->isKept}, MotionTiming::easeInOut(keptChanges ? 0.22 : 0.2));
  const ProjectState& state = store_.state();
  const double aspect = frameAspect(state.ratio);
  const bool vertical = state.ratio == CanvasRatio::vertical;
  if (const int columns = vertical ? 3 : 2; columns != columns_) layTiles(columns);
  for (LookTile* t : tiles_) {
    t->setAspect(aspect);
    t->setActive(t->style().id == g->styleID);
    t->setImage(previews_->images().value(t->style().id));
  }
  count_->setText(countLine(live, g->styleID));

  // The kept row's tile follows the group's look.
  if (keptTile_ && keptTile_->style().id != g->styleID) {
    delete keptTile_;
    keptTile_ = nullptr;
  }
  if (!keptTile_) {
    if (const std::optional<TextStyles::Style> style = TextStyles::style(g->styleID)) {
      keptTile_ = new LookTile(*style, false, kept_);
      keptTile_->setAttribute(Qt::WA_TransparentForMouseEvents);
      keptTile_->setActive(true);
      static_cast<QHBoxLayout*>(kept_->layout())->insertWidget(0, keptTile_, 0, Qt::AlignVCenter);
    }
  }
  if (keptTile_) {
    const int w = vertical ? kKeptTileVertical : kKeptTileWide;
    keptTile_->setAspect(aspect);
    keptTile_->setFixedSize(w, keptTile_->heightForWidth(w));
    keptTile_->setImage(previews_->images().value(g->styleID));
  }
  keptName_->setText(lookName(g->styleID));

  grid_->setVisible(!g->isKept);
  controls_->setVisible(!g->isKept);
  kept_->setVisible(g->isKept);

  enter(true);
  if (!previews_->prepared()) previews_->prepare(*g, state);
  reportHeight();
}

void CaptionTakeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = frameRect();
  QPainterPath shape;
  shape.addRoundedRect(r, kRadius, kRadius);
  p.fillPath(shape, QorColors::raised);
  QPainterPath edge;
  edge.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
  p.setPen(QPen(QorColors::borderFaint, 1));
  p.drawPath(edge);
}
