#include "UI/Canvas/PreviewView.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/MediaAvailability.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Canvas/ExpandButton.h"
#include "UI/Canvas/MissingMediaCard.h"
#include "UI/Canvas/MotionCanvasOverlay.h"
#include "UI/Canvas/PreviewSurfaceView.h"
#include "UI/Canvas/TextCanvasOverlay.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The product's word mark, 22 px high, cream at 0.16.
class LogoMark : public QWidget {
 public:
  explicit LogoMark(QWidget* parent) : QWidget(parent) { setFixedSize(48, 22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = QorColors::cream;
    tint.setAlphaF(0.16f);
    p.setPen(tint);
    p.setFont(QorFont::make(QorFont::Design::standard, 20, QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("qor"));
  }
};

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  QLabel* l = QorLabel::make(text, font, colour, parent);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// The canvas's faint border, drawn over whatever the canvas holds.
class CanvasBorder : public QWidget {
 public:
  explicit CanvasBorder(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QorColors::borderFaint, 1));
    p.setBrush(Qt::NoBrush);
    const double r = PreviewView::kCornerRadius;
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
  }
};

// Three box blurs of the alpha channel, close to a Gaussian of `radius`.
void blurAlpha(QImage& image, int radius) {
  if (radius < 1) return;
  const int w = image.width(), h = image.height();
  std::vector<int> line(std::max(w, h));
  for (int pass = 0; pass < 3; ++pass) {
    for (int axis = 0; axis < 2; ++axis) {
      const int n = axis == 0 ? w : h, lines = axis == 0 ? h : w;
      for (int l = 0; l < lines; ++l) {
        auto px = [&](int i) -> uchar& {
          const int x = axis == 0 ? i : l, y = axis == 0 ? l : i;
          return reinterpret_cast<uchar*>(image.scanLine(y))[x];
        };
        for (int i = 0; i < n; ++i) line[i] = px(i);
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += line[std::clamp(i, 0, n - 1)];
        for (int i = 0; i < n; ++i) {
          px(i) = uchar(sum / (2 * radius + 1));
          sum += line[std::min(i + radius + 1, n - 1)] - line[std::max(i - radius, 0)];
        }
      }
    }
  }
}

}  // namespace

PreviewView::PreviewView(ProjectStore& store, EditorUIState& ui, PreviewEngine& engine,
                         QWidget* parent)
    : QWidget(parent), store_(store), ui_(ui), engine_(engine) {
  setObjectName(QStringLiteral("previewView"));
  setAttribute(Qt::WA_Hover);

  empty_ = new QWidget(this);
  empty_->setObjectName(QStringLiteral("previewEmptyState"));
  auto* column = new QVBoxLayout(empty_);
  column->setSpacing(20);
  column->addStretch(1);
  column->addWidget(new LogoMark(empty_), 0, Qt::AlignHCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  texts->addWidget(label(QStringLiteral("Drop your clips here"), QorFont::qorDisplay(),
                         QorColors::fg45, empty_));
  texts->addWidget(label(QStringLiteral("or press Import, then just say what you want"),
                         QorFont::qorCaption(), QorColors::fg30, empty_));
  column->addLayout(texts);
  column->addStretch(1);

  border_ = new CanvasBorder(this);
  expand_ = new ExpandButton(ui_.isPreviewExpanded(), this);
  connect(expand_, &QAbstractButton::clicked, this,
          [this] { ui_.setIsPreviewExpanded(!ui_.isPreviewExpanded()); });

  missing_ = new MissingMediaCard(store_, MediaAvailability::shared(), this);

  connect(&store_, &ProjectStore::stateChanged, this, &PreviewView::follow);
  connect(&ui_, &EditorUIState::isPreviewExpandedChanged, this, &PreviewView::follow);
  connect(&ui_, &EditorUIState::isResizingTimelineChanged, this, qOverload<>(&QWidget::update));
  follow();
}

QSizeF PreviewView::fittedSize(QSizeF space, CanvasRatio ratio) {
  if (!(space.width() > 0) || !(space.height() > 0)) return space;
  const QSizeF render = canvasRatioRenderSize(ratio);
  const double s = std::min(space.height() / render.height(), space.width() / render.width());
  return render * s;
}

QRectF PreviewView::canvasRect() const {
  const QSizeF fitted = fittedSize(QSizeF(size()), store_.state().ratio);
  return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

bool PreviewView::hasPicture() const {
  return !store_.state().clips.isEmpty() || !store_.state().motions.isEmpty();
}

PreviewSurfaceView* PreviewView::surfaceView() const { return surface_.data(); }

void PreviewView::attachOverlays(PlaybackController& playback) {
  if (textOverlay_) return;
  const auto time = [&playback] { return playback.coarseTime(); };
  textOverlay_ = new TextCanvasOverlay(store_, ui_, engine_, time, this);
  motionOverlay_ = new MotionCanvasOverlay(store_, ui_, engine_, time, textOverlay_);
  connect(&playback, &PlaybackController::coarseTimeChanged, textOverlay_,
          &TextCanvasOverlay::coarseTimeChanged);
  connect(&playback, &PlaybackController::coarseTimeChanged, motionOverlay_,
          &MotionCanvasOverlay::coarseTimeChanged);
  follow();
}

bool PreviewView::castsShadow() const { return !ui_.isResizingTimeline(); }

void PreviewView::follow() {
  const bool picture = hasPicture();
  if (picture && !surface_) {
    surface_ = new PreviewSurfaceView(engine_, this);
    surface_->setCornerRadius(kCornerRadius);
    surface_->show();
  } else if (!picture && surface_) {
    delete surface_.data();  // takes the surface back from the engine now
  }
  empty_->setVisible(!picture);
  expand_->setExpanded(ui_.isPreviewExpanded());
  expand_->setPresented(picture && (hovered_ || ui_.isPreviewExpanded()));
  relayout();
}

void PreviewView::relayout() {
  const QRectF canvas = canvasRect();
  const QRect r = canvas.toAlignedRect().intersected(rect());
  if (surface_) surface_->setGeometry(r);
  if (textOverlay_) {
    textOverlay_->setGeometry(r);
    textOverlay_->setVisible(surface_ != nullptr);
    textOverlay_->raise();
    motionOverlay_->setGeometry(QRect(QPoint(), r.size()));
  }
  empty_->setGeometry(r);
  border_->setGeometry(r);
  border_->raise();
  expand_->move(int(std::round(canvas.right() - 10 - ExpandButton::kSide)),
                int(std::round(canvas.top() + 10)));
  expand_->raise();
  missing_->place(canvas);
  missing_->raise();
  update();
}

void PreviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void PreviewView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  follow();
}

void PreviewView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  follow();
}

QImage PreviewView::shadowFor(QSize canvas) {
  if (canvas == shadowSize_ && !shadow_.isNull()) return shadow_;
  // Drawn at a quarter of the size and scaled up: the blur hides the steps.
  constexpr double k = 0.25;
  const int margin = int(std::ceil(kShadowBlur * 2 * k));
  QImage alpha(int(canvas.width() * k) + 2 * margin, int(canvas.height() * k) + 2 * margin,
               QImage::Format_Alpha8);
  alpha.fill(0);
  {
    QPainter p(&alpha);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 255));
    p.drawRoundedRect(QRectF(margin, margin, canvas.width() * k, canvas.height() * k),
                      kCornerRadius * k, kCornerRadius * k);
  }
  blurAlpha(alpha, std::max(1, int(std::round(kShadowBlur * k / 2))));
  QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
  shadow.fill(Qt::transparent);
  {
    QPainter p(&shadow);
    p.drawImage(0, 0, alpha);  // alpha-only images paint as black with that alpha
  }
  shadow_ = shadow;
  shadowSize_ = canvas;
  return shadow_;
}

void PreviewView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF canvas = canvasRect();
  if (canvas.isEmpty()) return;
  if (castsShadow()) {
    const QImage shadow = shadowFor(canvas.size().toSize());
    const double margin = kShadowBlur * 2;
    p.setOpacity(0.45);
    p.drawImage(canvas.adjusted(-margin, -margin + kShadowDrop, margin, margin + kShadowDrop),
                shadow);
    p.setOpacity(1);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRoundedRect(canvas, kCornerRadius, kCornerRadius);
}
