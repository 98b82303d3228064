#include "UI/Library/LibraryPreview.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/Timecode.h"
#include "Engine/Library/LibraryDragItem.h"
#include "UI/Canvas/PreviewSurfaceView.h"
#include "UI/Common/LabeledButton.h"
#include "UI/Common/LibraryGlyphs.h"
#include "UI/Library/LibraryPainting.h"
#include "UI/Library/LibraryPlayer.h"
#include "UI/Library/LibraryTexts.h"
#include "UI/Library/LibraryThumbs.h"
#include "UI/Library/LibraryTiles.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

class Picture : public QWidget {
 public:
  Picture(LibraryThumb& thumb, QWidget* parent) : QWidget(parent), thumb_(thumb) {
    setObjectName(QStringLiteral("libraryPreviewPicture"));
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w * 9 / 16; }
  QSize sizeHint() const override { return {320, 180}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), std::min(height(), width() * 9 / 16));
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    p.fillRect(box, QColor(0, 0, 0, 128));
    if (!thumb_.image().isNull()) {
      // Fitted, as a player shows a picture.
      const QSizeF size = QSizeF(thumb_.image().size()).scaled(box.size(), Qt::KeepAspectRatio);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                         size.width(), size.height()),
                  thumb_.image());
    }
  }

 private:
  LibraryThumb& thumb_;
};

class CloseButton : public QAbstractButton {
 public:
  explicit CloseButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("libraryPreviewClose"));
    setAccessibleName(QStringLiteral("Close"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(QRectF(rect()));
    LibraryGlyphs::paintNamed(p, QStringLiteral("xmark"), QRectF(6.5, 6.5, 7, 7), QorColors::fg80,
                              1.6);
  }
};

QLabel* label(const QFont& font, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFont(font);
  l->setTextFormat(Qt::PlainText);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, colour);
  l->setPalette(palette);
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return l;
}

}  // namespace

LibraryPreview::LibraryPreview(LibraryThumbs& thumbs, QWidget* parent)
    : QWidget(parent), thumb_(new LibraryThumb(thumbs, this)) {
  setObjectName(QStringLiteral("libraryPreview"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  picture_ = new Picture(*thumb_, this);
  picture_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  column->addWidget(picture_);
  close_ = new CloseButton(picture_);
  picture_->installEventFilter(this);

  auto* caption = new QHBoxLayout;
  caption->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  name_ = label(QorFont::qorCaption(), QorColors::fg, this);
  name_->setObjectName(QStringLiteral("libraryPreviewName"));
  detail_ = label(QorFont::qorMono(), QorColors::fg45, this);
  detail_->setObjectName(QStringLiteral("libraryPreviewDetail"));
  texts->addWidget(name_);
  texts->addWidget(detail_);
  caption->addLayout(texts, 1);
  add_ = new LabeledButton(QorButtonKind::ghost, QSizeF(10, 10), 5, this);
  add_->setObjectName(QStringLiteral("libraryAddToCut"));
  add_->setLabel(LibraryTexts::kAddToCut, [](QPainter& p, const QRectF& box, const QColor& c) {
    LibraryGlyphs::paintNamed(p, QStringLiteral("plus"), box, c, 1.6);
  });
  add_->setToolTip(LibraryTexts::kAddToCutHelp);
  add_->installEventFilter(this);
  caption->addWidget(add_);
  column->addLayout(caption);

  connect(thumb_, &LibraryThumb::changed, picture_, qOverload<>(&QWidget::update));
  connect(add_, &QAbstractButton::clicked, this, &LibraryPreview::addRequested);
  connect(close_, &QAbstractButton::clicked, this, &LibraryPreview::closeRequested);
}

LibraryPreview::~LibraryPreview() { tearDown(); }

QAbstractButton* LibraryPreview::addButton() const { return add_; }

void LibraryPreview::tearDown() {
  delete surface_;  // the surface draws from the player's engine: it goes first
  surface_ = nullptr;
  player_.reset();
}

void LibraryPreview::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  tearDown();
}

bool LibraryPreview::isImageCard(const LibraryHit& hit) {
  if (hit.asset && hit.asset->isImage) return true;
  return hit.url && LibraryTiles::isImagePath(hit.url->path());
}

QString LibraryPreview::detail(const LibraryHit& hit) {
  if (hit.span) return LibraryTexts::spanText(*hit.span);
  if (hit.asset && hit.asset->duration > 0) return Timecode::format(hit.asset->duration, 30);
  return {};
}

void LibraryPreview::setHit(const LibraryHit& hit) {
  tearDown();
  hit_ = hit;
  name_->setText(hit.name());
  detail_->setText(detail(hit));
  detail_->setVisible(!detail_->text().isEmpty());
  add_->setVisible(hit.url.has_value());
  if (hit.url && !hit.placeholder) {
    const bool image = isImageCard(hit);
    thumb_->show(*hit.url, image ? 0 : (hit.span ? hit.span->lower : hit.peak), image);
  } else {
    thumb_->show(QUrl(), 0, false);
  }
  player_ = LibraryPlayer::make(hit);
  if (player_) {
    surface_ = new PreviewSurfaceView(player_->engine(), picture_);
    surface_->setObjectName(QStringLiteral("libraryPreviewPlayer"));
    surface_->setCornerRadius(8);
    surface_->setGeometry(0, 0, picture_->width(), picture_->width() * 9 / 16);
    surface_->show();
    close_->raise();
  }
  picture_->update();
}

int LibraryPreview::heightForWidth(int width) const {
  return width * 9 / 16 + 6 +
         std::max(name_->sizeHint().height() * 2 + 1, add_->sizeHint().height());
}

bool LibraryPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == picture_ && event->type() == QEvent::Resize) {
    close_->move(picture_->width() - 6 - close_->width(), 6);
    if (surface_) surface_->setGeometry(0, 0, picture_->width(), picture_->width() * 9 / 16);
  }
  if (watched == add_ && hit_.url) {
    if (event->type() == QEvent::MouseButtonPress)
      pressAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (event->type() == QEvent::MouseMove) {
      auto* move = static_cast<QMouseEvent*>(event);
      if ((move->buttons() & Qt::LeftButton) &&
          (move->position().toPoint() - pressAt_).manhattanLength() >=
              QApplication::startDragDistance()) {
        add_->setDown(false);
        auto* drag = new QDrag(this);
        drag->setMimeData(LibraryDragItem::of(hit_).mimeData());
        drag->exec(Qt::CopyAction);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}
