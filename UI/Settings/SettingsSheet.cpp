#include "UI/Settings/SettingsSheet.h"

#include "Agent/Account/QorAccount.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Common/EasedValue.h"
#include "UI/Common/HomeGlyphs.h"
#include "UI/Settings/AccountSection.h"
#include "UI/Settings/BackendSection.h"
#include "UI/Settings/ConnectionsCard.h"
#include "UI/Settings/MotionSection.h"
#include "UI/Settings/SoftPanel.h"
#include "UI/Settings/VisualModelsSection.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

const QString SettingsSheet::kTermsURL = QStringLiteral("https://qor.video/terms");
const QString SettingsSheet::kPrivacyURL = QStringLiteral("https://qor.video/privacy");

namespace {

constexpr int kColumn = 420;

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(colour)));
  return label;
}

// The row box: items 9 pt apart, inset 12/9, white at 4.5 % on a 10 pt
// rounded rectangle, the column's width.
class RowBox : public SoftPanel {
 public:
  explicit RowBox(QWidget* parent) : SoftPanel(parent, 10) {
    setFixedWidth(kColumn);
    row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(9);
  }
  QHBoxLayout* row;
};

// The "folder" symbol, 11 pt, light, fg45.
class FolderGlyph : public QWidget {
 public:
  explicit FolderGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(13, 13); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    HomeGlyphs::paint(p, QStringLiteral("folder"), QRectF(1, 1, 11, 11), QorColors::fg45, 1.0);
  }
};

QPushButton* plainButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setFont(QorFont::qorMicro());
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(
      QStringLiteral(
          "QPushButton { color: %1; border: none; background: transparent; padding: 0; }")
          .arg(QorColors::css(QorColors::fg30)));
  return button;
}

QWidget* section(const QString& title, QWidget* content, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(9);
  auto* label = new QLabel(title, box);
  QorEyebrowModifier::apply(*label);
  column->addWidget(label);
  content->setParent(box);
  column->addWidget(content);
  return box;
}

}  // namespace

// ---- PresetChip ----------------------------------------------------------------

PresetChip::PresetChip(ShortcutPreset preset, const QString& label, QWidget* parent)
    : QAbstractButton(parent),
      preset_(preset),
      activeAmount_(new EasedValue(*this, 0, 120)),
      hoverAmount_(new EasedValue(*this, 0, 110)) {
  setText(label);
  setAccessibleName(label);
  setObjectName(QStringLiteral("presetChip"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void PresetChip::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  activeAmount_->setTarget(active ? 1 : 0);
}

QSize PresetChip::sizeHint() const {
  const QFontMetrics m(QorFont::qorCaption());
  return {m.horizontalAdvance(text()) + 22, m.height() + 14};
}

void PresetChip::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovered_ = true;
  hoverAmount_->setTarget(1);
}

void PresetChip::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  hoverAmount_->setTarget(0);
}

void PresetChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double a = activeAmount_->value();
  const double h = hoverAmount_->value();
  auto mix = [](const QColor& x, const QColor& y, double t) {
    return QColor::fromRgbF(
        x.redF() + (y.redF() - x.redF()) * t, x.greenF() + (y.greenF() - x.greenF()) * t,
        x.blueF() + (y.blueF() - x.blueF()) * t, x.alphaF() + (y.alphaF() - x.alphaF()) * t);
  };
  QColor accentFill = QorColors::accent;
  accentFill.setAlphaF(0.12f);
  const QColor idleFill = QorColors::white(0.045 + (0.07 - 0.045) * h);
  p.setPen(Qt::NoPen);
  p.setBrush(mix(idleFill, accentFill, a));
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(box, 8, 8);
  if (a > 0) {
    QColor edge = QorColors::accent;
    edge.setAlphaF(float(0.45 * a));
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 8, 8);
  }
  const QColor idleText = mix(QorColors::fg45, QorColors::fg80, h);
  p.setPen(mix(idleText, QorColors::accent, a));
  p.setFont(QorFont::qorCaption());
  p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- SettingsSheet -----------------------------------------------------------

QString SettingsSheet::chipLabel(ShortcutPreset preset) {
  switch (preset) {
    case ShortcutPreset::qor:
      return QStringLiteral("qor");
    case ShortcutPreset::premiere:
      return QStringLiteral("premiere pro");
    case ShortcutPreset::finalCut:
      return QStringLiteral("final cut pro");
    case ShortcutPreset::capcut:
      return QStringLiteral("capcut");
    case ShortcutPreset::resolve:
      return QStringLiteral("davinci resolve");
  }
  return {};
}

QString SettingsSheet::displayPath(const QString& path) {
  const QString home = QDir::homePath();
  if (home.isEmpty() || home == QLatin1String("/")) return path;
  QString shown = path;
  shown.replace(home, QStringLiteral("~"));
  return shown;
}

SettingsSheet::SettingsSheet(Services services, QWidget* parent)
    : QDialog(parent), s_(std::move(services)) {
  setObjectName(QStringLiteral("settingsSheet"));
  setWindowTitle(QStringLiteral("Settings"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QorColors::bgSoft);
  setPalette(palette);
  setFixedWidth(kColumn + 56);
  setMaximumHeight(680);
  const QString saved = s_.defaults.string(kExportDirKey);
  exportDir_ = !saved.isEmpty() && QFileInfo(saved).isDir() ? saved : Exporter::defaultDirectory();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(28, 28, 28, 28);
  outer->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->addWidget(
      textLabel(QStringLiteral("Settings"), QorFont::qorDisplay(), QorColors::fg, this), 0,
      Qt::AlignBottom);
  header->addStretch(1);
  auto* done = new QorButton(QorButtonKind::primary, QStringLiteral("Done"), this);
  done->setObjectName(QStringLiteral("settingsDone"));
  connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
  done_ = done;
  header->addWidget(done, 0, Qt::AlignBottom);
  outer->addLayout(header);
  outer->addSpacing(24);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget(scroll);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(26);

  QorAccount& account = s_.account ? *s_.account : QorAccount::shared();
  account_ = new AccountSection(account, body);
  column->addWidget(account_);

  connections_ = new ColumnSlot(QStringLiteral("connectionsSlot"), body);
  connections_->setFixedWidth(kColumn);
  connections_->setContent(new ConnectionsCard(connections_));
  column->addWidget(section(QStringLiteral("connections"), connections_, body));

  auto* backend = new BackendSection({s_.defaults}, body);
  backend->setFixedWidth(kColumn);
  column->addWidget(section(QStringLiteral("backend"), backend, body));
  auto* models = new VisualModelsSection({s_.defaults}, body);
  models->setFixedWidth(kColumn);
  column->addWidget(section(QStringLiteral("search by picture"), models, body));

  auto* presets = new QWidget(body);
  auto* presetColumn = new QVBoxLayout(presets);
  presetColumn->setContentsMargins(0, 0, 0, 0);
  presetColumn->setSpacing(10);
  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(6);
  for (ShortcutPreset preset : allShortcutPresets()) {
    auto* chip = new PresetChip(preset, chipLabel(preset), presets);
    connect(chip, &QAbstractButton::clicked, this, [this, preset] { select(preset); });
    chips_.append(chip);
    chipRow->addWidget(chip);
  }
  chipRow->addStretch(1);
  presetColumn->addLayout(chipRow);
  blurb_ = textLabel(QString(), QorFont::qorCaption(), QorColors::fg45, presets);
  blurb_->setObjectName(QStringLiteral("presetBlurb"));
  blurb_->setWordWrap(true);
  blurb_->setFixedWidth(kColumn);
  presetColumn->addWidget(blurb_);
  column->addWidget(section(QStringLiteral("editing feels like"), presets, body));

  auto* motion = new MotionSection(s_.defaults, body);
  motion->setFixedWidth(kColumn);
  column->addWidget(section(QStringLiteral("motion"), motion, body));

  auto* folderRow = new RowBox(body);
  folderRow->row->addWidget(new FolderGlyph(folderRow));
  exportLabel_ = textLabel(QString(), QorFont::qorCaption(), QorColors::fg80, folderRow);
  exportLabel_->setObjectName(QStringLiteral("exportDir"));
  exportLabel_->setMinimumWidth(0);
  exportLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  folderRow->row->addWidget(exportLabel_, 1);
  auto* change = new QorButton(QorButtonKind::ghost, QStringLiteral("Change\u2026"), folderRow);
  change->setObjectName(QStringLiteral("changeExportDir"));
  connect(change, &QAbstractButton::clicked, this, &SettingsSheet::pickFolder);
  change_ = change;
  folderRow->row->addWidget(change);
  column->addWidget(section(QStringLiteral("exports land in"), folderRow, body));

  auto* voiceRow = new RowBox(body);
  auto* voiceText = new QVBoxLayout;
  voiceText->setSpacing(2);
  voiceText->addWidget(textLabel(QStringLiteral("Voice cloning allowed"), QorFont::qorCaption(),
                                 QorColors::fg80, voiceRow));
  auto* voiceNote = textLabel(QStringLiteral("Granted when qor asked in the chat. Revoking removes "
                                             "the learned voices from this computer."),
                              QorFont::qorMicro(), QorColors::fg45, voiceRow);
  voiceNote->setWordWrap(true);
  voiceText->addWidget(voiceNote);
  voiceRow->row->addLayout(voiceText, 1);
  auto* revoke = new QorButton(QorButtonKind::ghost, QStringLiteral("Revoke"), voiceRow);
  revoke->setObjectName(QStringLiteral("revokeVoice"));
  connect(revoke, &QAbstractButton::clicked, this, &SettingsSheet::revokeVoiceConsent);
  revoke_ = revoke;
  voiceRow->row->addWidget(revoke);
  voice_ = section(QStringLiteral("voice"), voiceRow, body);
  voice_->setObjectName(QStringLiteral("voiceSection"));
  column->addWidget(voice_);

  auto* footer = new QWidget(body);
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(0, 2, 0, 0);
  footerRow->setSpacing(12);
  version_ = textLabel(
      QStringLiteral("qor ") + (s_.version.isEmpty() ? QStringLiteral("dev") : s_.version),
      QorFont::qorMicro(), QorColors::fg30, footer);
  version_->setObjectName(QStringLiteral("settingsVersion"));
  footerRow->addWidget(version_);
  auto open = [this](const QString& address) {
    const QUrl url(address);
    s_.openURL ? s_.openURL(url) : (void)QDesktopServices::openUrl(url);
  };
  auto* terms = plainButton(QStringLiteral("terms"), footer);
  connect(terms, &QAbstractButton::clicked, this, [open] { open(kTermsURL); });
  auto* privacy = plainButton(QStringLiteral("privacy"), footer);
  connect(privacy, &QAbstractButton::clicked, this, [open] { open(kPrivacyURL); });
  footerRow->addWidget(terms);
  footerRow->addWidget(privacy);
  footerRow->addStretch(1);
  column->addWidget(footer);
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  connect(&s_.keyBindings, &KeyBindingsStore::presetChanged, this, &SettingsSheet::followPreset);
  followPreset();
  followExportDir();
  followVoice();
  resize(kColumn + 56, 680);
}

void SettingsSheet::select(ShortcutPreset preset) {
  if (preset == s_.keyBindings.preset()) return;
  s_.keyBindings.setPreset(preset);
  const bool wanted = preset == ShortcutPreset::finalCut || preset == ShortcutPreset::capcut;
  if (s_.ui.magnetEnabled() == wanted) return;
  s_.ui.setMagnetEnabled(wanted);
  if (wanted)
    s_.store.mutate([](ProjectState& state) {
      EditorOps::packPrimary(state, EditorOps::PackOptions{.magnetic = true});
    });
}

void SettingsSheet::pickFolder() {
  std::optional<QString> chosen;
  if (s_.chooseFolder) {
    chosen = s_.chooseFolder(this, exportDir_);
  } else {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(exportDir_);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Use this folder"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().first();
  }
  if (!chosen || chosen->isEmpty() || !QFileInfo(*chosen).isDir()) return;
  const QString folder = QFileInfo(*chosen).absoluteFilePath();
  s_.defaults.setString(kExportDirKey, folder);
  exportDir_ = folder;
  followExportDir();
}

void SettingsSheet::revokeVoiceConsent() {
  const bool yes = s_.confirmRevoke ? s_.confirmRevoke(this) : [this] {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Revoke voice cloning?"),
                    QStringLiteral("Revoke voice cloning?"), QMessageBox::NoButton, this);
    box.setInformativeText(QStringLiteral(
        "The learned voices and their samples are deleted from this computer for good. qor asks "
        "again before it learns a voice."));
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QAbstractButton* revoke = box.addButton(QStringLiteral("Revoke"), QMessageBox::DestructiveRole);
    box.exec();
    return box.clickedButton() == revoke;
  }();
  if (!yes) return;
  s_.defaults.setBool(kVoiceConsentKey, false);
  if (s_.removeLearnedVoices) s_.removeLearnedVoices();
  followVoice();
}

void SettingsSheet::followPreset() {
  const ShortcutPreset chosen = s_.keyBindings.preset();
  for (PresetChip* chip : chips_) chip->setActive(chip->preset() == chosen);
  blurb_->setText(ShortcutPresets::blurb(chosen));
}

void SettingsSheet::followExportDir() {
  const QString shown = displayPath(exportDir_);
  exportLabel_->setToolTip(shown);
  const int room = kColumn - 24 - 13 - 9 - 9 - change_->sizeHint().width();
  exportLabel_->setText(
      QFontMetrics(exportLabel_->font()).elidedText(shown, Qt::ElideMiddle, room));
}

void SettingsSheet::followVoice() {
  voice_->setVisible(s_.defaults.boolValue(kVoiceConsentKey, false));
}

void SettingsSheet::keyPressEvent(QKeyEvent* event) {
  // Return and Enter press "Done", the sheet's default action, except in a
  // text field: there they commit the field, and the sheet stays to show
  // what came of it (a refused address says why).
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (!qobject_cast<QLineEdit*>(focusWidget())) done_->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
