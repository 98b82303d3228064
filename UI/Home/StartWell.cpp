#include "UI/Home/StartWell.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/EasedValue.h"
#include "UI/Common/HomeGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QColor accentAt(double opacity) {
  QColor c = QorColors::accent;
  c.setAlphaF(float(opacity));
  return c;
}

QFont headlineFont() { return QorFont::make(QorFont::Design::standard, 14, QFont::Medium); }

}  // namespace

namespace {

constexpr int kGlyph = 15, kGap = 9;
const QString kTail = QStringLiteral("or click to browse");
const QString kSeparator = QStringLiteral("\u00B7");

// "Choose a folder" in the caption font, in the accent; underlined while
// the pointer is on it.
class FolderChoice : public QAbstractButton {
 public:
  explicit FolderChoice(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("folderChoiceButton"));
    setText(BrowseButton::kFolderChoice);
    setAccessibleName(BrowseButton::kFolderChoice);
    setToolTip(QStringLiteral("Import every clip, sound and picture in a folder"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFont(QorFont::qorCaption());
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 2, fm.height() + 6};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont f = font();
    f.setUnderline(underMouse());
    p.setFont(f);
    p.setPen(accentAt(underMouse() ? 1.0 : 0.85));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
  void enterEvent(QEnterEvent* e) override {
    QAbstractButton::enterEvent(e);
    update();
  }
  void leaveEvent(QEvent* e) override {
    QAbstractButton::leaveEvent(e);
    update();
  }
};

}  // namespace

const QString BrowseButton::kFolderChoice = QStringLiteral("Choose a folder");

BrowseButton::BrowseButton(QWidget* parent)
    : QAbstractButton(parent), folder_(new FolderChoice(this)) {
  setObjectName(QStringLiteral("browseButton"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("Drag your clips here"));
  placeFolderButton();
}

void BrowseButton::setTargeted(bool targeted) {
  if (targeted == targeted_) return;
  targeted_ = targeted;
  placeFolderButton();
  update();
}

QString BrowseButton::headline() const {
  return targeted_ ? QStringLiteral("Drop to start") : QStringLiteral("Drag your clips here");
}

QSize BrowseButton::sizeHint() const {
  return {300, std::max(QFontMetrics(headlineFont()).height(), 15) + 24};
}

int BrowseButton::rowStart() const {
  const QFontMetrics hm(headlineFont());
  const QFontMetrics tm(QorFont::qorCaption());
  const int width = kGlyph + kGap + hm.horizontalAdvance(headline()) + kGap +
                    tm.horizontalAdvance(kTail) + kGap + tm.horizontalAdvance(kSeparator) + kGap +
                    folder_->sizeHint().width();
  return std::max(0, (this->width() - width) / 2);
}

void BrowseButton::placeFolderButton() {
  const QFontMetrics hm(headlineFont());
  const QFontMetrics tm(QorFont::qorCaption());
  const int x = rowStart() + kGlyph + kGap + hm.horizontalAdvance(headline()) + kGap +
                tm.horizontalAdvance(kTail) + kGap + tm.horizontalAdvance(kSeparator) + kGap;
  const QSize size = folder_->sizeHint();
  folder_->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
}

void BrowseButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  placeFolderButton();
}

void BrowseButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QString head = headline();
  const QFontMetrics hm(headlineFont());
  const QFontMetrics tm(QorFont::qorCaption());
  int x = rowStart();
  const int cy = height() / 2;
  HomeGlyphs::paint(p, QStringLiteral("square.and.arrow.down"), QRectF(x, cy - 8, kGlyph, kGlyph),
                    accentAt(targeted_ ? 1.0 : 0.85), 1.2);
  x += kGlyph + kGap;
  p.setFont(headlineFont());
  p.setPen(QorColors::fg80);
  p.drawText(QRect(x, 0, hm.horizontalAdvance(head) + 2, height()), Qt::AlignVCenter, head);
  x += hm.horizontalAdvance(head) + kGap;
  p.setFont(QorFont::qorCaption());
  p.setPen(QorColors::fg30);
  p.drawText(QRect(x, 0, tm.horizontalAdvance(kTail) + 2, height()), Qt::AlignVCenter, kTail);
  x += tm.horizontalAdvance(kTail) + kGap;
  p.drawText(QRect(x, 0, tm.horizontalAdvance(kSeparator) + 2, height()), Qt::AlignVCenter,
             kSeparator);
}

StartWell::StartWell(ChatComposer::Services composer, std::function<void()> startFresh,
                     std::function<void()> browse, std::function<void()> browseFolder,
                     QWidget* parent)
    : QWidget(parent),
      outline_(new EasedValue(*this, 0.36, 150)),
      fill_(new EasedValue(*this, 0.02, 150)) {
  setObjectName(QStringLiteral("startWell"));
  setAttribute(Qt::WA_Hover);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(9, 9, 9, 9);
  column->setSpacing(12);
  composer.showsSelection = false;  // the home shows no clips to speak of
  composer_ = new ChatComposer(std::move(composer), std::move(startFresh), this);
  // Files dropped anywhere on the home go to the home, not into the field.
  composer_->setAcceptDrops(false);
  composer_->field()->setAcceptDrops(false);
  composer_->field()->viewport()->setAcceptDrops(false);
  browse_ = new BrowseButton(this);
  connect(browse_, &QAbstractButton::clicked, this, [browse = std::move(browse)] {
    if (browse) browse();
  });
  connect(browse_->folderButton(), &QAbstractButton::clicked, this,
          [browseFolder = std::move(browseFolder)] {
            if (browseFolder) browseFolder();
          });
  column->addWidget(composer_);
  column->addWidget(browse_);
}

void StartWell::setTargeted(bool targeted) {
  if (targeted == targeted_) return;
  targeted_ = targeted;
  browse_->setTargeted(targeted);
  follow();
}

double StartWell::outlineOpacity() const { return targeted_ ? 0.95 : hovered_ ? 0.62 : 0.36; }

void StartWell::follow() {
  outline_->setTarget(outlineOpacity());
  fill_->setTarget(targeted_ ? 0.08 : 0.02);
}

void StartWell::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  follow();
  emit hoveredChanged(true);
}

void StartWell::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  follow();
  emit hoveredChanged(false);
}

void StartWell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 20, 20);
  p.fillPath(shape, accentAt(fill_->value()));
  QPen dash(accentAt(outline_->value()), 2);
  dash.setDashPattern({4, 3});  // 8 pt drawn, 6 pt gap, in units of the 2 pt width
  dash.setDashOffset(0);
  p.setPen(dash);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 19, 19);
}
