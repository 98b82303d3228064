#include "UI/Settings/VisualModelsSection.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Footage/VisualModels.h"
#include "Engine/Footage/VisualModelsInstall.h"
#include "Platform/AppPaths.h"
#include "Platform/UserDefaults.h"
#include "Platform/Vision/VisualSearchError.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* line(const QString& name, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(colour)));
  return label;
}

bool buildPins() { return VisualModelsInstall::pinned(VisualModels::artifacts()); }

}  // namespace

VisualModelsSection::VisualModelsSection(Services services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
  setObjectName(QStringLiteral("visualModelsSection"));
  if (!s_.install) s_.install = &VisualModels::startInstallAgain;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  status_ = line(QStringLiteral("modelsStatus"), QorFont::qorCaption(), QorColors::fg80, this);
  column->addWidget(status_);

  address_ = new QLineEdit(this);
  address_->setObjectName(QStringLiteral("modelsAddress"));
  address_->setFont(QorFont::qorCaption());
  address_->setClearButtonEnabled(true);
  address_->setPlaceholderText(
      QStringLiteral("Host of the archives, such as https://models.example.org/siglip2-ts1/"));
  address_->setText(s_.defaults.string(kURLKey).trimmed());
  column->addWidget(address_);

  auto* folderRow = new QHBoxLayout;
  folderRow->setSpacing(8);
  folder_ = line(QStringLiteral("modelsFolderPath"), QorFont::qorMicro(), QorColors::fg45, this);
  folder_->setWordWrap(false);
  folder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  folderRow->addWidget(folder_, 1);
  auto* choose = new QorButton(QorButtonKind::ghost, QStringLiteral("Folder…"), this);
  choose->setObjectName(QStringLiteral("modelsChooseFolder"));
  choose->setToolTip(
      QStringLiteral("Install from a folder holding tokenizer.zip, "
                     "ImageEncoder.pt.zip and TextEncoder.pt.zip"));
  choose_ = choose;
  folderRow->addWidget(choose);
  auto* clear = new QorButton(QorButtonKind::ghost, QStringLiteral("Clear"), this);
  clear->setObjectName(QStringLiteral("modelsClearFolder"));
  clear_ = clear;
  folderRow->addWidget(clear);
  auto* install = new QorButton(QorButtonKind::primary, QStringLiteral("Install"), this);
  install->setObjectName(QStringLiteral("modelsInstall"));
  install_ = install;
  folderRow->addWidget(install);
  column->addLayout(folderRow);

  // Shown only while it says something: an empty line would leave a gap.
  note_ = line(QStringLiteral("modelsNote"), QorFont::qorMicro(), QorColors::fg45, this);
  note_->hide();
  column->addWidget(note_);

  // A build that pins no archives can install nothing from a host or a
  // folder: it shows the one way that works instead, the converter.
  route_ = line(QStringLiteral("modelsRoute"), QorFont::qorMicro(), QorColors::fg45, this);
  route_->setText(routeText());
  column->addWidget(route_);
  command_ = line(QStringLiteral("modelsCommand"), QorFont::qorMono(), QorColors::fg80, this);
  command_->setText(converterCommand());
  command_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  command_->setCursor(Qt::IBeamCursor);
  column->addWidget(command_);

  connect(address_, &QLineEdit::editingFinished, this, &VisualModelsSection::commitAddress);
  connect(choose_, &QAbstractButton::clicked, this, &VisualModelsSection::pickFolder);
  connect(clear_, &QAbstractButton::clicked, this, [this] {
    s_.defaults.remove(kFolderKey);
    showNote({});
    follow();
  });
  connect(install_, &QAbstractButton::clicked, this, &VisualModelsSection::startInstall);
  connect(&VisualModels::notifier(), &VisualModels::Notifier::changed, this,
          &VisualModelsSection::follow);
  follow();
}

QString VisualModelsSection::statusText() {
  if (VisualModels::isInstalled()) return QStringLiteral("Installed: search by picture is on.");
  if (VisualModels::installing())
    return QStringLiteral("Installing · %1%")
        .arg(int(
            std::trunc(std::clamp(VisualModels::downloadProgress().value_or(0), 0.0, 1.0) * 100)));
  if (!buildPins())
    return QStringLiteral(
        "Not installed. This build carries no checked sizes and digests for the models' "
        "archives, so it can't install them; search by name works without them.");
  // The footer's "not set up" sentence points here; this block says more.
  const QString notSetUp = VisualSearchError(VisualSearchError::Kind::notConfigured).description();
  if (const auto failure = VisualModels::lastFailure(); failure && *failure != notSetUp)
    return *failure;
  return QStringLiteral(
      "Not installed. Name the host that serves the three archives, or choose a folder that "
      "holds them, then Install. Each archive is checked before it is used.");
}

std::optional<QString> VisualModelsSection::converterScript() {
  return AppPaths::installedShareFile(QStringLiteral("qor-video/visual-models/convert.py"));
}

namespace {

// `path` as a shell reads it back: quoted when it holds anything but the
// plainest characters.
QString shellWord(QString path) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
  if (plain.match(path).hasMatch()) return path;
  return QStringLiteral("'") + path.replace(u'\'', QStringLiteral("'\\''")) + QStringLiteral("'");
}

}  // namespace

QString VisualModelsSection::converterCommand() {
  // Without a copy beside the program, the path is the source tree's.
  const QString script =
      converterScript().value_or(QStringLiteral("scripts/visual-models/convert.py"));
  // Two lines joined as the shell joins them, so that it wraps where it reads well.
  return QStringLiteral("python3 ") + shellWord(script) +
         QStringLiteral(" CHECKPOINT_FOLDER \\\n    --models ") +
         shellWord(VisualModels::directory());
}

QString VisualModelsSection::routeText() {
  const QString where = converterScript()
                            ? QStringLiteral("run qor's converter, which came with this build")
                            : QStringLiteral("run qor's converter from qor's source folder");
  return QStringLiteral(
             "Make them on this computer from the public SigLIP 2 checkpoint instead: put its "
             "model.safetensors, tokenizer.json and config.json in one folder, then ") +
         where +
         QStringLiteral(
             " (it needs python3-torch and python3-numpy). It installs the models where qor "
             "reads them; open Settings again once it has run.");
}

void VisualModelsSection::showNote(const QString& text) {
  note_->setText(text);
  note_->setVisible(!text.isEmpty());
}

void VisualModelsSection::commitAddress() {
  const QString text = address_->text().trimmed();
  if (text == s_.defaults.string(kURLKey).trimmed()) return;
  if (text.isEmpty()) {
    s_.defaults.remove(kURLKey);
    showNote({});
  } else if (!VisualModelsInstall::hostURL(text)) {
    showNote(QStringLiteral("“%1” can't be used: the models come over https only (plain "
                            "http only from this computer), with no user name or password "
                            "in the address. Nothing was changed.")
                 .arg(text));
  } else {
    s_.defaults.setString(kURLKey, text);
    showNote({});
  }
  follow();
}

void VisualModelsSection::pickFolder() {
  std::optional<QString> chosen;
  if (s_.chooseFolder) {
    chosen = s_.chooseFolder(this);
  } else {
    const QString path = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Choose the folder of the models' archives"), QDir::homePath());
    if (!path.isEmpty()) chosen = path;
  }
  if (!chosen || chosen->isEmpty()) return;
  if (!QFileInfo(*chosen).isDir()) {
    showNote(QStringLiteral("%1 is not a folder. Nothing was changed.").arg(*chosen));
    return;
  }
  s_.defaults.setString(kFolderKey, QFileInfo(*chosen).absoluteFilePath());
  showNote({});
  follow();
}

void VisualModelsSection::startInstall() {
  commitAddress();
  if (VisualModels::installing() || VisualModels::isInstalled()) return;
  showNote({});
  // Its outcome arrives through the notifier (lastFailure() holds the words).
  s_.install();
  follow();
}

void VisualModelsSection::follow() {
  status_->setText(statusText());
  const QString folder = s_.defaults.string(kFolderKey).trimmed();
  folder_->setText(folder.isEmpty() ? QStringLiteral("No folder chosen") : folder);
  folder_->setToolTip(folder);
  const bool pins = buildPins();
  const bool installed = VisualModels::isInstalled();
  // Without pins no host or folder can ever be used: no field for them.
  address_->setVisible(pins);
  folder_->setVisible(pins);
  choose_->setVisible(pins);
  install_->setVisible(pins);
  clear_->setVisible(pins && !folder.isEmpty());
  route_->setVisible(!pins && !installed);
  command_->setVisible(!pins && !installed);
  const bool busy = VisualModels::installing();
  const bool usable = pins && (!folder.isEmpty() ||
                               VisualModelsInstall::hostURL(s_.defaults.string(kURLKey).trimmed()));
  install_->setEnabled(!busy && !VisualModels::isInstalled() && usable);
  address_->setEnabled(!busy);
  choose_->setEnabled(!busy);
}
