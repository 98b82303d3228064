#include "UI/Shell/CanvasColumn.h"

#include "Design/FrostedBackdrop.h"
#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Common/GlyphButton.h"
#include "UI/Common/LabeledButton.h"
#include "UI/Common/SoundsChord.h"
#include "UI/Shell/LibraryReveal.h"
#include "UI/Shell/RatioChip.h"
#include "UI/Shell/TimelineResizeHandle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The home button: the "qor" word mark, 18 points high, cream, dimmed to
// 0.7 while hovered (eased out over 0.12 s). Its "markOpacity" property is
// the opacity it draws the mark with.
class HomeButton : public QAbstractButton {
 public:
  explicit HomeButton(QWidget* parent)
      : QAbstractButton(parent), hover_(new AnimatedValue(0, this)) {
    setObjectName(QStringLiteral("homeButton"));
    setToolTip(QStringLiteral("Projects home"));
    setAccessibleName(QStringLiteral("Projects home"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(QFontMetrics(mark()).horizontalAdvance(QStringLiteral("qor")) + 4, 18);
    setProperty("markOpacity", 1.0);
    connect(hover_, &AnimatedValue::changed, this, [this](double t) {
      setProperty("markOpacity", Motion::mix(1.0, 0.7, t));
      update();
    });
  }

 protected:
  static QFont mark() { return QorFont::make(QorFont::Design::standard, 18, QFont::Bold); }
  void enterEvent(QEnterEvent*) override { hover_->to(1, MotionTiming::easeOut(0.12)); }
  void leaveEvent(QEvent*) override { hover_->to(0, MotionTiming::easeOut(0.12)); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor c = QorColors::cream;
    c.setAlphaF(float(property("markOpacity").toDouble()));
    p.setPen(c);
    p.setFont(mark());
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("qor"));
  }

 private:
  AnimatedValue* hover_;
};

QorButton* iconButton(ShellGlyphs::Symbol symbol, const QString& name, QWidget* parent) {
  auto* button =
      new QorButton(QorButtonKind::icon, GlyphButton::icon(symbol, 14, Qt::white), parent);
  button->setIconSize(QSize(14, 14));
  button->setObjectName(name);
  button->setAccessibleName(name);
  return button;
}

LabeledButton* ghost(ShellGlyphs::Symbol symbol, const QString& text, QWidget* parent) {
  auto* button = new LabeledButton(QorButtonKind::ghost, QSizeF(10, 10), 5, parent);
  button->setLabel(text, [symbol](QPainter& p, const QRectF& box, const QColor& c) {
    ShellGlyphs::paint(p, symbol, box, c, 1.6);
  });
  return button;
}

// The export's progress: a linear bar 90 points wide, tinted teal.
class ExportProgressBar : public QWidget {
 public:
  explicit ExportProgressBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("exportProgressBar"));
    setFixedSize(CanvasColumn::kBarWidth, 4);
  }
  void setValue(double value) {
    value_ = std::clamp(value, 0.0, 1.0);
    update();
  }
  double value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::white(0.12));
    p.drawRoundedRect(QRectF(rect()), 2, 2);
    p.setBrush(QorColors::teal);
    p.drawRoundedRect(QRectF(0, 0, width() * value_, height()), 2, 2);
  }

 private:
  double value_ = 0;
};

// Whether the application's own click focus has settled a press on
// `target`: a widget from it up to its window takes focus on a click, or
// holds the keyboard already. Qt moves the focus before any event filter
// sees the press, so clearing it then would take the keyboard from the
// field that was just clicked.
bool clickSettlesFocus(QWidget* target) {
  for (QWidget* w = target; w; w = w->parentWidget()) {
    if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) return true;
    const QWidget* holder = w->focusProxy() ? w->focusProxy() : w;
    if (holder->hasFocus()) return true;
    if (w->isWindow()) break;
  }
  return false;
}

}  // namespace

qreal CanvasColumn::libraryWidth(qreal workAreaWidth) {
  const qreal designed = std::min<qreal>(560, std::max<qreal>(380, 0.42 * workAreaWidth));
  const qreal besidePreview = workAreaWidth - kLibraryGap - kMinPreviewWidth;
  return std::min(designed, std::max<qreal>(kMinLibraryWidth, besidePreview));
}

qreal CanvasColumn::usableWidth(double libraryShown) {
  constexpr qreal margins = 2 * 24;
  return margins + kMinPreviewWidth +
         std::clamp(libraryShown, 0.0, 1.0) * (kMinLibraryWidth + kLibraryGap);
}

QPointF CanvasColumn::libraryAnchor(const QRectF& buttonFrame, const QRectF& workArea,
                                    qreal panelWidth) {
  if (buttonFrame == QRectF() || !(workArea.height() > 0) || !(panelWidth > 0))
    return QPointF(0, 0);
  auto clamp = [](qreal v) { return std::clamp<qreal>(v, -0.2, 1.2); };
  return QPointF(clamp((buttonFrame.center().x() - workArea.left()) / panelWidth),
                 clamp((buttonFrame.center().y() - workArea.top()) / workArea.height()));
}

CanvasColumn::CanvasColumn(ProjectStore& store, EditorUIState& uiState, QWidget* parent)
    : QWidget(parent), store_(&store), uiState_(&uiState) {
  setObjectName(QStringLiteral("canvasColumn"));
  new FrostedBackdrop(Qt::black, 0.56, this);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  // Header.
  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("canvasHeader"));
  headerRow_ = new QHBoxLayout(header_);
  headerRow_->setSpacing(kSpacing);
  home_ = new HomeButton(header_);
  connect(static_cast<QAbstractButton*>(home_), &QAbstractButton::clicked, this, [this] {
    if (uiState_) uiState_->setIsShowingProjects(true);
  });
  chat_ = ghost(ShellGlyphs::Symbol::sidebarLeft, QStringLiteral("Chat"), header_);
  chat_->setToolTip(QStringLiteral("Show the chat  Ctrl+\\"));
  connect(chat_, &QAbstractButton::clicked, this, [this] {
    if (uiState_) uiState_->setIsChatCollapsed(false);
  });
  libraryButton_ = new ColumnSlot(QStringLiteral("libraryButtonSlot"), header_);
  import_ = ghost(ShellGlyphs::Symbol::plus, QStringLiteral("Import"), header_);
  connect(import_, &QAbstractButton::clicked, this, &CanvasColumn::importRequested);
  ratioChip_ = new RatioChip(store, header_);
  sounds_ = iconButton(ShellGlyphs::Symbol::musicNote, QStringLiteral("Sounds"), header_);
  // The chord is held by the column, so it works while the header has no
  // room for the button.
  sounds_->setToolTip(QStringLiteral("Sound you've made (") + SoundsChord::label() + u')');
  connect(sounds_, &QAbstractButton::clicked, this, &CanvasColumn::soundsRequested);
  auto* soundsChord = new QShortcut(SoundsChord::sequence(), this);
  soundsChord->setContext(Qt::WindowShortcut);
  connect(soundsChord, &QShortcut::activated, this, &CanvasColumn::soundsRequested);
  exportButton_ = new ColumnSlot(QStringLiteral("exportButtonSlot"), header_);
  connectButton_ = new ColumnSlot(QStringLiteral("connectButtonSlot"), header_);
  settings_ = iconButton(ShellGlyphs::Symbol::gearshape, QStringLiteral("Settings"), header_);
  connect(settings_, &QAbstractButton::clicked, this, [this] {
    if (uiState_) uiState_->setIsShowingSettings(true);
  });
  for (QWidget* item : {home_, static_cast<QWidget*>(chat_), static_cast<QWidget*>(libraryButton_),
                        static_cast<QWidget*>(import_)})
    headerRow_->addWidget(item, 0, Qt::AlignVCenter);
  headerRow_->addStretch(1);
  // The export progress group, only while an export runs.
  exportGroup_ = new QWidget(header_);
  exportGroup_->setObjectName(QStringLiteral("exportProgress"));
  auto* exportRow = new QHBoxLayout(exportGroup_);
  exportRow->setContentsMargins(0, 0, 0, 0);
  exportRow->setSpacing(8);
  exportBar_ = new ExportProgressBar(exportGroup_);
  exportRow->addWidget(exportBar_, 0, Qt::AlignVCenter);
  auto* exporting = new QLabel(QStringLiteral("exporting"), exportGroup_);
  exporting->setObjectName(QStringLiteral("exportingWord"));
  QorEyebrowModifier::apply(*exporting);
  exportRow->addWidget(exporting, 0, Qt::AlignVCenter);
  exportingWord_ = exporting;
  exportGroup_->hide();
  headerRow_->addWidget(exportGroup_, 0, Qt::AlignVCenter);
  for (QWidget* item : {static_cast<QWidget*>(ratioChip_), static_cast<QWidget*>(sounds_),
                        static_cast<QWidget*>(exportButton_), static_cast<QWidget*>(connectButton_),
                        static_cast<QWidget*>(settings_)})
    headerRow_->addWidget(item, 0, Qt::AlignVCenter);
  column_->addWidget(header_);

  // Work area: the library beside the preview.
  workArea_ = new QWidget(this);
  workArea_->setObjectName(QStringLiteral("workArea"));
  workRow_ = new QHBoxLayout(workArea_);
  workRow_->setSpacing(16);
  // The row keeps the library's room (the panel and the 16 points after
  // it), which grows and shrinks with the opening; the panel lies over the
  // room at its full width, so it is never squeezed while it comes and goes.
  workRow_->setSpacing(0);
  libraryRoom_ = new QWidget(workArea_);
  libraryRoom_->setObjectName(QStringLiteral("libraryRoom"));
  libraryRoom_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  libraryRoom_->hide();
  libraryRoom_->installEventFilter(this);
  library_ = new ColumnSlot(QStringLiteral("librarySlot"), workArea_);
  library_->hide();
  preview_ = new ColumnSlot(QStringLiteral("previewSlot"), workArea_);
  preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  workRow_->addWidget(libraryRoom_);
  workRow_->addWidget(preview_, 1);
  reveal_ = new LibraryReveal(workArea_);
  libraryIn_ = new AnimatedValue(0, this);
  connect(libraryIn_, &AnimatedValue::changed, this, &CanvasColumn::placeLibrary);
  connect(libraryIn_, &AnimatedValue::finished, this, &CanvasColumn::placeLibrary);
  connect(libraryIn_, &AnimatedValue::changed, this, &CanvasColumn::libraryShownChanged);
  connect(libraryIn_, &AnimatedValue::finished, this, &CanvasColumn::libraryShownChanged);
  workArea_->installEventFilter(this);
  column_->addWidget(workArea_, 1);

  // The timeline handle and panel.
  handleBox_ = new QWidget(this);
  auto* handleRow = new QVBoxLayout(handleBox_);
  handleRow->setContentsMargins(0, 6, 0, 0);
  handle_ = new TimelineResizeHandle(uiState, handleBox_);
  handleRow->addWidget(handle_);
  column_->addWidget(handleBox_);
  timelineBox_ = new QWidget(this);
  auto* timelineRow = new QVBoxLayout(timelineBox_);
  timelineRow->setContentsMargins(24, 0, 24, 18);
  timeline_ = new ColumnSlot(QStringLiteral("timelineSlot"), timelineBox_);
  timelineRow->addWidget(timeline_);
  column_->addWidget(timelineBox_);

  for (auto signal :
       {&EditorUIState::isChatCollapsedChanged, &EditorUIState::isLibraryOpenChanged,
        &EditorUIState::isPreviewExpandedChanged, &EditorUIState::timelinePanelHeightChanged})
    connect(&uiState, signal, this, &CanvasColumn::follow);
  qApp->installEventFilter(this);
  follow();
}

void CanvasColumn::follow() {
  if (!uiState_) return;
  const bool collapsed = uiState_->isChatCollapsed();
  const bool expanded = uiState_->isPreviewExpanded();
  home_->setVisible(collapsed);
  chat_->setVisible(collapsed);
  header_->setVisible(!expanded);
  handleBox_->setVisible(!expanded);
  timelineBox_->setVisible(!expanded);
  const bool library = !expanded && uiState_->isLibraryOpen();
  if (library != libraryOpen_) {
    libraryOpen_ = library;
    // Opening and closing the library grow the panel out of its button and
    // fold it back; with the preview's expansion it comes and goes at once.
    if (expanded != previewExpanded_ || !isVisible()) {
      reveal_->clear();
      libraryIn_->set(library ? 1 : 0);
    } else {
      if (!library && library_->content()) reveal_->setPicture(library_->content()->grab());
      libraryIn_->to(library ? 1 : 0, MotionTiming::spring(0.34, 0.86));
    }
  }
  previewExpanded_ = expanded;
  workRow_->setContentsMargins(expanded ? 12 : 24, expanded ? 12 : 0, expanded ? 12 : 24,
                               expanded ? 12 : 0);
  timeline_->setFixedHeight(int(std::lround(uiState_->timelinePanelHeight())));
  sizeLibrary();
  placeLibrary();
  fitHeader();
}

void CanvasColumn::followExporter(Exporter& exporter) {
  if (exporter_) disconnect(exporter_, nullptr, this, nullptr);
  exporter_ = &exporter;
  connect(&exporter, &Exporter::changed, this, &CanvasColumn::followExport);
  followExport();
}

void CanvasColumn::followExport() {
  const bool running = exporter_ && exporter_->isExporting();
  if (running != exportRunning_) {
    exportRunning_ = running;
    fitHeader();
  }
  if (running) static_cast<ExportProgressBar*>(exportBar_)->setValue(exporter_->progress());
}

// ---- The header's fit ---------------------------------------------------------

namespace {

// What a header item asks of the row: its fixed width, else its size hint
// (never less, so nothing in the row is squeezed and clipped).
int askedWidth(const QWidget* w) {
  if (w->minimumWidth() == w->maximumWidth()) return w->minimumWidth();
  return std::max({w->sizeHint().width(), w->minimumSizeHint().width(), w->minimumWidth()});
}

}  // namespace

int CanvasColumn::spacingAt(int fit) { return fit < kTightSpacing ? kSpacing : kTightSpacingWidth; }

QMargins CanvasColumn::marginsAt(int fit) const {
  const int end = fit < kTightMargins ? 24 : 12;
  const bool collapsed = uiState_ && uiState_->isChatCollapsed();
  return QMargins(collapsed ? 84 : end, 14, end, 8);
}

bool CanvasColumn::shownAt(const QWidget* item, int fit) const {
  if (item == exportGroup_) return exportRunning_ && fit < kDropExportProgress;
  if (item == connectButton_) return fit < kDropConnect;
  if (item == sounds_) return fit < kDropSounds;
  if (item == ratioChip_) return fit < kDropRatio;
  return !item->isHidden();  // home and "Chat" follow the chat's state
}

int CanvasColumn::exportGroupWidthAt(int fit) const {
  const int spacing = exportGroup_->layout()->spacing();
  int width = fit < kShortBar ? kBarWidth : kShortBarWidth;
  if (fit < kDropExportingWord) width += spacing + askedWidth(exportingWord_);
  return width;
}

int CanvasColumn::headerNeedAt(int fit) const {
  const QMargins m = marginsAt(fit);
  int need = m.left() + m.right();
  int shown = 0;
  for (int i = 0; i < headerRow_->count(); ++i) {
    const QWidget* w = headerRow_->itemAt(i)->widget();
    if (!w || !shownAt(w, fit)) continue;
    if (w == exportGroup_)
      need += exportGroupWidthAt(fit);
    else if (w == import_ || w == chat_)
      need +=
          static_cast<const LabeledButton*>(w)->sizeHintShowingText(fit < kGlyphButtons).width();
    else if (w == ratioChip_)
      need += ratioChip_->sizeHintShowingText(fit < kGlyphRatio).width();
    else
      need += askedWidth(w);
    ++shown;
  }
  return need + std::max(0, shown - 1) * spacingAt(fit);
}

// Each setter runs only on a change: a change asks for a new layout, and
// the layout request comes back here.
void CanvasColumn::applyHeaderFit(int fit) {
  auto show = [](QWidget* w, bool shown) {
    if (w->isHidden() == shown) w->setVisible(shown);
  };
  show(exportingWord_, fit < kDropExportingWord);
  const int bar = fit < kShortBar ? kBarWidth : kShortBarWidth;
  if (exportBar_->width() != bar || exportBar_->minimumWidth() != bar)
    exportBar_->setFixedWidth(bar);
  const int group = exportGroupWidthAt(fit);
  if (exportGroup_->minimumWidth() != group || exportGroup_->maximumWidth() != group)
    exportGroup_->setFixedWidth(group);
  show(exportGroup_, shownAt(exportGroup_, fit));
  import_->setTextShown(fit < kGlyphButtons);
  chat_->setTextShown(fit < kGlyphButtons);
  const QString importTip = fit < kGlyphButtons ? QString() : import_->labelText();
  if (import_->toolTip() != importTip) import_->setToolTip(importTip);
  ratioChip_->setTextShown(fit < kGlyphRatio);
  show(connectButton_, shownAt(connectButton_, fit));
  show(sounds_, shownAt(sounds_, fit));
  show(ratioChip_, shownAt(ratioChip_, fit));
  if (headerRow_->spacing() != spacingAt(fit)) headerRow_->setSpacing(spacingAt(fit));
  if (headerRow_->contentsMargins() != marginsAt(fit))
    headerRow_->setContentsMargins(marginsAt(fit));
  headerFit_ = fit;
}

void CanvasColumn::fitHeader() {
  if (fitting_) return;
  fitting_ = true;
  const int room = header_->width();
  int fit = 0;
  while (fit < kHeaderFits - 1 && headerNeedAt(fit) > room) ++fit;
  applyHeaderFit(fit);
  fitting_ = false;
}

int CanvasColumn::panelWidth() const {
  const QMargins m = workRow_->contentsMargins();
  return int(std::lround(libraryWidth(workArea_->width() - m.left() - m.right())));
}

void CanvasColumn::sizeLibrary() {
  // The closing spring swings a little below 0 before it settles; a room
  // has no negative width.
  const double shown = std::max(0.0, libraryIn_->value());
  const int room = int(std::lround((panelWidth() + kLibraryGap) * shown));
  if (libraryRoom_->minimumWidth() != room || libraryRoom_->maximumWidth() != room)
    libraryRoom_->setFixedWidth(room);
}

double CanvasColumn::libraryShown() const { return libraryIn_->value(); }

void CanvasColumn::placeLibrary() {
  // Laying out and taking the panel's picture send resize events that come
  // back here.
  if (placingLibrary_) return;
  const QScopedValueRollback guard(placingLibrary_, true);
  const bool moving = libraryIn_->isRunning();
  const double t = libraryIn_->value();
  const bool roomShown = libraryOpen_ || moving;
  // While it moves, the panel is out of sight and its picture drawn instead.
  const bool panelShown = libraryOpen_ && !moving;
  sizeLibrary();
  if (libraryRoom_->isHidden() == roomShown) libraryRoom_->setVisible(roomShown);
  if (library_->isHidden() == panelShown) library_->setVisible(panelShown);
  const QRect room = libraryRoom_->geometry();
  library_->setGeometry(room.left(), room.top(), panelWidth(), room.height());
  if (!moving) {
    reveal_->clear();
    return;
  }
  if (!reveal_->hasPicture() && libraryOpen_ && library_->content()) {
    QWidget* panel = library_->content();
    panel->setGeometry(QRect(QPoint(0, 0), library_->size()));
    reveal_->setPicture(panel->grab());
  }
  QRectF frame;
  if (uiState_) frame = uiState_->libraryButtonFrame;
  const QRect area = workArea_->contentsRect() - workRow_->contentsMargins();
  const QRectF areaInWindow(workArea_->mapTo(window(), area.topLeft()), area.size());
  const QRectF panel(library_->geometry());
  reveal_->place(panel, libraryAnchor(frame, areaInWindow, panel.width()), t);
}

void CanvasColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (uiState_) uiState_->canvasColumnHeight = height();
}

bool CanvasColumn::eventFilter(QObject* watched, QEvent* event) {
  if (watched == workArea_ && event->type() == QEvent::Resize) placeLibrary();
  if (watched == libraryRoom_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    placeLibrary();
  // A new width, or a slot's button that came or changed its size.
  if (watched == header_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    fitHeader();
  if (event->type() == QEvent::MouseButtonPress) {
    // A click in the column that gives the keyboard to nothing ends text
    // editing in its window; the click goes on to its target.
    auto* target = qobject_cast<QWidget*>(watched);
    if (target && (target == this || isAncestorOf(target)) && target->window()->isActiveWindow() &&
        !clickSettlesFocus(target))
      if (QWidget* focused = target->window()->focusWidget()) focused->clearFocus();
  }
  return QWidget::eventFilter(watched, event);
}
