#include "UI/Export/DestinationPicker.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/EasedValue.h"
#include "UI/Export/ExportGlyphs.h"

#include <QDir>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QStandardPaths>

namespace {

constexpr double kPadH = 12, kPadV = 9, kSpacing = 8, kMinSpace = 6, kRadius = 10;
constexpr double kFolderGlyph = 12, kChevronGlyph = 9;

std::optional<QString> chooseWithDialog(QWidget* parent, const QString& start) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setDirectory(start);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export here"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

QString firstLocation(QStandardPaths::StandardLocation location) {
  const QStringList all = QStandardPaths::standardLocations(location);
  return all.isEmpty() ? QString() : all.first();
}

}  // namespace

DestinationPicker::DestinationPicker(const QString& destination, UserDefaults& defaults,
                                     QWidget* parent)
    : QAbstractButton(parent),
      destination_(destination),
      defaults_(defaults),
      quickPicks_(standardQuickPicks()),
      chooser_(&chooseWithDialog),
      hover_(new EasedValue(*this, 0, kAnimationMs)) {
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("Export folder"));
  connect(this, &QAbstractButton::clicked, this, &DestinationPicker::openMenu);
}

QList<DestinationPicker::QuickPick> DestinationPicker::standardQuickPicks() {
  // The Videos folder stands where other desktops keep movies.
  return {{QStringLiteral("Videos"), firstLocation(QStandardPaths::MoviesLocation)},
          {QStringLiteral("Desktop"), firstLocation(QStandardPaths::DesktopLocation)},
          {QStringLiteral("Downloads"), firstLocation(QStandardPaths::DownloadLocation)},
          {QStringLiteral("Documents"), firstLocation(QStandardPaths::DocumentsLocation)}};
}

QString DestinationPicker::shortPath(const QString& path, const QString& home) {
  // Only a leading home folder at a component boundary is abbreviated: a
  // sibling such as "/home/user2" or a deeper ".../home/user/..." keeps its
  // full path.
  const QString base = home.endsWith(QLatin1Char('/')) && home.size() > 1 ? home.chopped(1) : home;
  if (base.isEmpty() || base == QLatin1String("/")) return path;
  if (path == base) return QStringLiteral("~");
  if (path.startsWith(base + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(base.size());
  return path;
}

QString DestinationPicker::shortPath(const QString& path) {
  return shortPath(path, QDir::homePath());
}

bool DestinationPicker::sameFolder(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  return QDir::cleanPath(a) == QDir::cleanPath(b);
}

bool DestinationPicker::isQuickPick(const QString& folder) const {
  for (const QuickPick& pick : quickPicks_)
    if (sameFolder(pick.folder, folder)) return true;
  return false;
}

void DestinationPicker::setQuickPicks(QList<QuickPick> picks) { quickPicks_ = std::move(picks); }

QList<DestinationPicker::MenuEntry> DestinationPicker::menuEntries() const {
  QList<MenuEntry> entries;
  for (const QuickPick& pick : quickPicks_) {
    if (pick.folder.isEmpty()) continue;
    entries.append(
        {MenuEntry::Kind::folder, pick.label, pick.folder, sameFolder(pick.folder, destination_)});
  }
  if (!isQuickPick(destination_))
    entries.append({MenuEntry::Kind::folder, shortPath(destination_), destination_, true});
  entries.append({MenuEntry::Kind::divider, {}, {}, false});
  entries.append({MenuEntry::Kind::other, QStringLiteral("Other\u2026"), {}, false});
  return entries;
}

void DestinationPicker::choose(const QString& folder) {
  destination_ = folder;
  defaults_.setString(kExportDirKey, folder);
  updateGeometry();
  update();
  emit destinationChanged(folder);
}

void DestinationPicker::pickFolder() {
  if (!chooser_) return;
  const std::optional<QString> chosen = chooser_(window(), destination_);
  if (chosen && !chosen->isEmpty()) choose(*chosen);
}

void DestinationPicker::openMenu() {
  if (menu_) return;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  connect(menu, &QMenu::aboutToHide, this, [this] { menu_ = nullptr; });
  menu->setFont(QorFont::qorCaption());
  for (const MenuEntry& entry : menuEntries()) {
    switch (entry.kind) {
      case MenuEntry::Kind::divider:
        menu->addSeparator();
        break;
      case MenuEntry::Kind::other:
        // Queued: the chooser runs once the menu has gone.
        connect(menu->addAction(entry.label), &QAction::triggered, this,
                &DestinationPicker::pickFolder, Qt::QueuedConnection);
        break;
      case MenuEntry::Kind::folder: {
        QAction* action = menu->addAction(entry.label);
        action->setCheckable(entry.checked);
        action->setChecked(entry.checked);
        const QString folder = entry.folder;
        connect(action, &QAction::triggered, this, [this, folder] { choose(folder); });
        break;
      }
    }
  }
  menu_ = menu;
  menu->popup(mapToGlobal(QPoint(0, height() + 4)));
}

QColor DestinationPicker::backgroundColour() const {
  return QorColors::white(hovered_ ? 0.07 : 0.05);
}

QSize DestinationPicker::sizeHint() const {
  const QFontMetricsF caption(QorFont::qorCaption());
  const double width = 2 * kPadH + kFolderGlyph + kSpacing +
                       caption.horizontalAdvance(shownPath()) + kSpacing + kMinSpace + kSpacing +
                       kChevronGlyph;
  return {int(std::ceil(width)),
          int(std::ceil(std::max(caption.height(), kFolderGlyph) + 2 * kPadV))};
}

QSize DestinationPicker::minimumSizeHint() const {
  return {int(2 * kPadH + kFolderGlyph + 3 * kSpacing + kMinSpace + kChevronGlyph + 40),
          sizeHint().height()};
}

void DestinationPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QorColors::white(0.05 + 0.02 * hover_->value()));
  p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);

  const QRectF content = QRectF(rect()).adjusted(kPadH, kPadV, -kPadH, -kPadV);
  const double cy = content.center().y();
  const QRectF folder(content.left(), cy - kFolderGlyph / 2, kFolderGlyph, kFolderGlyph);
  ExportGlyphs::paint(p, ExportGlyphs::Symbol::folder, folder, QorColors::fg45, 1.0);
  const QRectF chevron(content.right() - kChevronGlyph, cy - kChevronGlyph / 2, kChevronGlyph,
                       kChevronGlyph);
  ExportGlyphs::paint(p, ExportGlyphs::Symbol::chevronUpChevronDown, chevron, QorColors::fg30, 1.4);
  p.setFont(QorFont::qorCaption());
  p.setPen(QorColors::fg80);
  p.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

QRectF DestinationPicker::textRect() const {
  const QRectF content = QRectF(rect()).adjusted(kPadH, kPadV, -kPadH, -kPadV);
  const double left = content.left() + kFolderGlyph + kSpacing;
  const double right = content.right() - kChevronGlyph - kSpacing - kMinSpace;
  return {left, content.top(), std::max(0.0, right - left), content.height()};
}

QString DestinationPicker::shownText() const {
  return QFontMetricsF(QorFont::qorCaption())
      .elidedText(shownPath(), Qt::ElideMiddle, textRect().width());
}

void DestinationPicker::enterEvent(QEnterEvent*) {
  hovered_ = true;
  hover_->setTarget(1);
}

void DestinationPicker::leaveEvent(QEvent*) {
  hovered_ = false;
  hover_->setTarget(0);
}
