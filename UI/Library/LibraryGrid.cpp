#include "UI/Library/LibraryGrid.h"

#include "Design/HoverEases.h"
#include "Design/Motion.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/Timecode.h"
#include "UI/Common/LibraryGlyphs.h"
#include "UI/Library/LibraryPainting.h"
#include "UI/Library/LibraryTexts.h"
#include "UI/Library/LibraryThumbs.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

LibraryGrid::LibraryGrid(LibraryThumbs& thumbs, QWidget* parent)
    : LibraryItemsView(parent),
      thumbs_(thumbs),
      spin_(new QTimer(this)),
      hover_(new HoverEases(MotionTiming::easeOut(0.12), this)) {
  setObjectName(QStringLiteral("libraryGrid"));
  connect(hover_, &HoverEases::moved, this, [this](const QString& key) {
    if (const int i = key.toInt(); i >= 0 && i < tiles_.size()) viewport()->update(viewportRect(i));
  });
  spin_->setInterval(50);
  connect(spin_, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
  connect(&thumbs_, &LibraryThumbs::arrived, viewport(), qOverload<>(&QWidget::update));
}

void LibraryGrid::setTiles(QList<LibraryTile> tiles) {
  tiles_ = std::move(tiles);
  contentChanged();
}

void LibraryGrid::setSelectedID(const QString& id) {
  selected_ = id;
  viewport()->update();
}

void LibraryGrid::setEmpty(const Empty& empty) {
  empty_ = empty;
  if (empty.spinner)
    spin_->start();
  else
    spin_->stop();
  viewport()->update();
}

int LibraryGrid::columns(int width) {
  const int inner = width - 2 * kPadding;
  return std::max(1, (inner + kSpacing) / (kMinimumColumn + kSpacing));
}

int LibraryGrid::columnWidth(int width) {
  const int n = columns(width);
  const int inner = width - 2 * kPadding - (n - 1) * kSpacing;
  return std::clamp(inner / n, 1, kMaximumColumn);
}

namespace {
int tileHeight(int columnWidth) { return columnWidth * 9 / 16 + LibraryGrid::kTitleHeight; }
}  // namespace

int LibraryGrid::contentHeight() const {
  if (tiles_.isEmpty()) return viewport()->height();
  const int w = viewport()->width();
  const int rows = int((tiles_.size() + columns(w) - 1) / columns(w));
  return 2 * kPadding + rows * tileHeight(columnWidth(w)) + (rows - 1) * kRowSpacing;
}

QRect LibraryGrid::itemRect(int index) const {
  const int w = viewport()->width();
  const int n = columns(w), cw = columnWidth(w);
  const int cell = (w - 2 * kPadding - (n - 1) * kSpacing) / n;  // items centred in their cells
  const int row = index / n, col = index % n;
  const int x = kPadding + col * (cell + kSpacing) + (cell - cw) / 2;
  const int y = kPadding + row * (tileHeight(cw) + kRowSpacing);
  return {x, y, cw, tileHeight(cw)};
}

QRect LibraryGrid::pictureRect(int index) const {
  const QRect r = itemRect(index);
  return {r.x(), r.y(), r.width(), r.width() * 9 / 16};
}

int LibraryGrid::itemAt(QPoint p) const {
  if (tiles_.isEmpty()) return -1;
  const int w = viewport()->width();
  const int n = columns(w), cw = columnWidth(w);
  const int row = std::max(0, (p.y() - kPadding) / (tileHeight(cw) + kRowSpacing));
  for (int col = 0; col < n; ++col) {
    const int i = row * n + col;
    if (i < tiles_.size() && itemRect(i).contains(p)) return i;
  }
  return -1;
}

QRect LibraryGrid::addButtonRect(int index) const {
  const LibraryTile& t = tiles_.at(index);
  if (!LibraryTexts::tileOffersAdd(hovered() == index, t.isImage, t.isAudio)) return {};
  const QRect pic = pictureRect(index);
  return {pic.right() - 5 - 20 + 1, pic.top() + 5, 20, 20};
}

std::optional<LibraryDragItem> LibraryGrid::dragItem(int index) const {
  return LibraryDragItem::of(tiles_.at(index).hit);
}

QString LibraryGrid::durationText(double seconds) {
  // The timecode with its frames after a point: "0:06:09" reads as hours.
  QString text = Timecode::format(seconds, 30);
  const qsizetype last = text.lastIndexOf(u':');
  if (last >= 0) text[last] = u'.';
  return text;
}

QString LibraryGrid::durationHelp(double seconds) {
  return durationText(seconds) + QStringLiteral(" long (minutes:seconds.frames)");
}

QString LibraryGrid::toolTipAt(QPoint p) const {
  const int i = itemAt(p);
  if (i < 0) return {};
  if (addButtonRect(i).contains(p)) return LibraryTexts::kAddHelp;
  const LibraryTile& t = tiles_.at(i);
  switch (LibraryTexts::badge(t.duration, t.inLibrary)) {
    case LibraryTexts::Badge::inLibrary:
      return t.title + u'\n' + LibraryTexts::kAlreadyInProject;
    case LibraryTexts::Badge::duration:
      return t.title + u'\n' + durationHelp(t.duration);
    case LibraryTexts::Badge::none:
      break;
  }
  return t.title;
}

void LibraryGrid::paintContent(QPainter& p, const QRect& visible) {
  lastPainted_ = 0;
  if (tiles_.isEmpty()) {
    LibraryPainting::emptyState(p, QRect(0, 0, viewport()->width(), viewport()->height()),
                                empty_.spinner, empty_.title, empty_.hint);
    return;
  }
  const int w = viewport()->width();
  const int n = columns(w), step = tileHeight(columnWidth(w)) + kRowSpacing;
  const int first = std::max(0, (visible.top() - kPadding) / step);
  const int last = (visible.bottom() - kPadding) / step;
  for (int row = first; row <= last; ++row)
    for (int col = 0; col < n; ++col) {
      const int i = row * n + col;
      if (i >= tiles_.size()) return;
      paintTile(p, i);
      ++lastPainted_;
    }
}

void LibraryGrid::hoverMoved(int index) {
  hover_->setHovered(index >= 0 ? std::optional(QString::number(index)) : std::nullopt);
}

double LibraryGrid::hoverShown(int index) const { return hover_->amount(QString::number(index)); }

void LibraryGrid::paintTile(QPainter& p, int index) {
  const LibraryTile& t = tiles_.at(index);
  const double hovered = hoverShown(index);
  const bool selected = !selected_.isEmpty() && t.hit.id() == selected_;
  const QRectF pic = pictureRect(index);
  QPainterPath shape;
  shape.addRoundedRect(pic, 8, 8);
  p.save();
  p.setClipPath(shape);
  p.fillRect(pic, QColor(0, 0, 0, 102));
  if (t.isPlaceholder) {
    LibraryGlyphs::paintNamed(p, QStringLiteral("icloud.and.arrow.down"),
                              LibraryPainting::centred(pic, 18), QorColors::fg30);
  } else if (std::optional<QImage> image = thumbs_.picture(t.url, t.peak, t.isImage)) {
    LibraryPainting::aspectFill(p, *image, pic);
  } else if (t.isAudio) {
    LibraryGlyphs::paintNamed(p, QStringLiteral("waveform"), LibraryPainting::centred(pic, 18),
                              QorColors::fg30);
  }
  p.restore();
  if (selected)
    p.setPen(QPen(QorColors::accent, 1.5));
  else
    p.setPen(QPen(QorColors::white(Motion::mix(0.06, 0.18, hovered)), 1));
  p.setBrush(Qt::NoBrush);
  const double inset = selected ? 0.75 : 0.5;
  p.drawRoundedRect(pic.adjusted(inset, inset, -inset, -inset), 8, 8);

  switch (LibraryTexts::badge(t.duration, t.inLibrary)) {
    case LibraryTexts::Badge::duration:
      LibraryPainting::durationBadge(p, pic, durationText(t.duration));
      break;
    case LibraryTexts::Badge::inLibrary:
      LibraryPainting::checkBadge(p, pic);
      break;
    case LibraryTexts::Badge::none:
      break;
  }
  const QRect add = addButtonRect(index);
  if (!add.isEmpty()) LibraryPainting::addButton(p, add);

  p.setFont(QorFont::qorCaption());
  p.setPen(selected ? QorColors::fg : Motion::mix(QorColors::fg60, QorColors::fg, hovered));
  const QRectF title(pic.left(), pic.bottom() + 5, pic.width(), kTitleHeight - 5);
  p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(p.font()).elidedText(t.title, Qt::ElideMiddle, int(title.width())));
}
