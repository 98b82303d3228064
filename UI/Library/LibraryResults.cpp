#include "UI/Library/LibraryResults.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/LibraryGlyphs.h"
#include "UI/Library/LibraryPainting.h"
#include "UI/Library/LibraryTexts.h"
#include "UI/Library/LibraryThumbs.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

LibraryResults::LibraryResults(LibraryThumbs& thumbs, QWidget* parent)
    : LibraryItemsView(parent), thumbs_(thumbs), spin_(new QTimer(this)) {
  setObjectName(QStringLiteral("libraryResults"));
  connect(&thumbs_, &LibraryThumbs::arrived, viewport(), qOverload<>(&QWidget::update));
}

void LibraryResults::setHits(QList<LibraryHit> hits, bool searching, int notIndexed,
                             bool vavozMounted) {
  hits_ = std::move(hits);
  searching_ = searching;
  notIndexed_ = notIndexed;
  vavozMounted_ = vavozMounted;
  rebuild();
  contentChanged();
}

void LibraryResults::setSelectedID(const QString& id) {
  selected_ = id;
  viewport()->update();
}

void LibraryResults::rebuild() {
  lines_.clear();
  const int w = std::max(1, viewport()->width() - 2 * kMargin);
  int y = kMargin;
  auto add = [&](Line::Kind kind, int height, int hit = -1) {
    lines_.append({kind, QRect(kMargin, y, w, height), hit});
    y += height + kSpacing;
  };
  QList<int> local, vavoz;
  for (int i = 0; i < hits_.size(); ++i) (hits_[i].vavoz ? vavoz : local).append(i);
  if (searching_ && hits_.isEmpty()) add(Line::Kind::waiting, kLineHeight);
  if (hits_.isEmpty() && !searching_) add(Line::Kind::empty, kEmptyHeight);
  for (int i : local) add(Line::Kind::row, kRowHeight, i);
  if (!vavoz.isEmpty()) {
    add(Line::Kind::header, kLineHeight - 6);
    for (int i : vavoz) add(Line::Kind::row, kRowHeight, i);
  }
}

QString LibraryResults::emptyText() const {
  return pictureSearch_ ? LibraryTexts::noResults(notIndexed_) : LibraryTexts::kNoNameMatch;
}

int LibraryResults::rowOf(int hit) const {
  for (int i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::Kind::row && lines_[i].hit == hit) return i;
  return -1;
}

int LibraryResults::hitOf(int item) const {
  if (item < 0 || item >= lines_.size()) return -1;
  return lines_[item].hit;
}

int LibraryResults::contentHeight() const {
  return lines_.isEmpty() ? 0 : lines_.last().rect.bottom() + 1 + kMargin;
}

int LibraryResults::itemAt(QPoint p) const {
  for (int i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::Kind::row && lines_[i].rect.contains(p)) return i;
  return -1;
}

QRect LibraryResults::itemRect(int index) const { return lines_.at(index).rect; }

QRect LibraryResults::addButtonRect(int index) const {
  const Line& line = lines_.at(index);
  const LibraryHit& hit = hits_.at(line.hit);
  const bool lit = hovered() == index || (!selected_.isEmpty() && hit.id() == selected_);
  if (!hit.url || !lit) return {};
  return {line.rect.right() - 8 - 22 + 1, line.rect.center().y() - 11, 22, 22};
}

std::optional<LibraryDragItem> LibraryResults::dragItem(int index) const {
  const LibraryHit& hit = hits_.at(lines_.at(index).hit);
  if (hit.vavoz) return std::nullopt;
  return LibraryDragItem::of(hit);
}

bool LibraryResults::doubleClickAdds(int index) const {
  return hits_.at(lines_.at(index).hit).url.has_value();
}

bool LibraryResults::clickSelects(int index) const {
  const LibraryHit& hit = hits_.at(lines_.at(index).hit);
  return !hit.vavoz || hit.url;
}

QString LibraryResults::toolTipAt(QPoint p) const {
  const int i = itemAt(p);
  if (i >= 0 && addButtonRect(i).contains(p)) return LibraryTexts::kAddHelp;
  return {};
}

void LibraryResults::paintContent(QPainter& p, const QRect& visible) {
  spin_->stop();
  for (int i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (!line.rect.intersects(visible)) continue;
    const QRectF text = QRectF(line.rect).adjusted(12, 0, -12, 0);
    switch (line.kind) {
      case Line::Kind::waiting:
        p.setFont(QorFont::qorMicro());
        p.setPen(QorColors::fg45);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, LibraryTexts::kLooking);
        break;
      case Line::Kind::empty:
        p.setFont(QorFont::qorMicro());
        p.setPen(QorColors::fg45);
        p.drawText(text.adjusted(0, 12, 0, -12), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   emptyText());
        break;
      case Line::Kind::header: {
        QFont eyebrow = QorFont::qorMicro();  // the eyebrow look
        eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
        eyebrow.setCapitalization(QFont::AllLowercase);
        p.setFont(eyebrow);
        p.setPen(QorColors::fg30);
        const QString word = LibraryTexts::kOnVavoz;
        p.drawText(text.adjusted(0, 10, 0, -4), Qt::AlignLeft | Qt::AlignVCenter, word);
        if (!vavozMounted_) {
          const double x = text.left() + QFontMetrics(eyebrow).horizontalAdvance(word) + 6;
          p.setFont(QorFont::qorMicro());
          p.setPen(QorColors::fg45);
          p.drawText(QRectF(x, text.top() + 10, text.right() - x, text.height() - 14),
                     Qt::AlignLeft | Qt::AlignVCenter, LibraryTexts::kMountToUse);
        }
        break;
      }
      case Line::Kind::row:
        paintRow(p, line, i);
        break;
    }
  }
}

void LibraryResults::paintRow(QPainter& p, const Line& line, int item) {
  const LibraryHit& hit = hits_.at(line.hit);
  const bool selected = !selected_.isEmpty() && hit.id() == selected_;
  const bool hovered = this->hovered() == item;
  const QRectF r = line.rect;
  if (selected || hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::white(selected ? 0.07 : 0.04));
    p.drawRoundedRect(r, 8, 8);
  }
  const QRectF thumb(r.left() + 8, r.center().y() - 18, 64, 36);
  QPainterPath clip;
  clip.addRoundedRect(thumb, 4, 4);
  p.save();
  p.setClipPath(clip);
  p.fillRect(thumb, QColor(0, 0, 0, 102));
  if (hit.url && !hit.placeholder) {
    if (std::optional<QImage> image = thumbs_.picture(*hit.url, hit.peak, false))
      LibraryPainting::aspectFill(p, *image, thumb);
  } else {
    LibraryGlyphs::paintNamed(
        p, hit.url ? QStringLiteral("icloud.and.arrow.down") : QStringLiteral("cloud"),
        LibraryPainting::centred(thumb, 13), QorColors::fg30);
  }
  p.restore();

  const QRect add = addButtonRect(item);
  double right = r.right() - 8;
  if (!hit.url) {
    p.setFont(QorFont::qorMicro());
    p.setPen(QorColors::fg30);
    const int w = QFontMetrics(p.font()).horizontalAdvance(LibraryTexts::kRowNotMounted);
    p.drawText(QRectF(right - w, r.top(), w, r.height()), Qt::AlignVCenter,
               LibraryTexts::kRowNotMounted);
    right -= w;
  } else if (!add.isEmpty()) {
    LibraryPainting::addButton(p, add);
    right = add.left();
  }
  const double x = thumb.right() + 10;
  const double width = std::max(0.0, right - 6 - x);
  p.setFont(QorFont::qorCaption());
  p.setPen(QorColors::fg);
  const QString name = QFontMetrics(p.font()).elidedText(hit.name(), Qt::ElideRight, int(width));
  const QString detail = LibraryTexts::rowDetail(hit);
  const double mid = r.center().y();
  p.drawText(QRectF(x, detail.isEmpty() ? mid - 8 : mid - 15, width, 15),
             Qt::AlignLeft | Qt::AlignVCenter, name);
  if (!detail.isEmpty()) {
    p.setFont(hit.span ? QorFont::qorMono() : QorFont::qorMicro());
    p.setPen(QorColors::fg45);
    p.drawText(QRectF(x, mid + 1, width, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(detail, Qt::ElideRight, int(width)));
  }
}
