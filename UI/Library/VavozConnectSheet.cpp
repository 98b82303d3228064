#include "UI/Library/VavozConnectSheet.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Platform/MountWatch.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "UI/Common/LibraryGlyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

const QString VavozConnectSheet::kExplanation = QStringLiteral(
    "Vavoz mounts your cloud footage as a drive and indexes it. Paste a personal API key "
    "(Vavoz \u2192 Settings \u2192 API) and qor can search and cut from it.");
const QString VavozConnectSheet::kConnectedExplanation = QStringLiteral(
    "Connected. Drives Vavoz has mounted show up as sources; search reaches everything Vavoz "
    "has indexed on them, downloaded or not.");
const QString VavozConnectSheet::kKeyPlaceholder = QStringLiteral("vz_live_\u2026");

namespace {

constexpr int kWidth = 420;
constexpr int kInset = 20;

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  return QorLabel::make(text, font, colour, parent);
}

// The key field's ground: white at 5 % on an 8 pt rounded rectangle.
class KeyBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::white(0.05));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

class DriveGlyph : public QWidget {
 public:
  DriveGlyph(bool mounted, QWidget* parent) : QWidget(parent), mounted_(mounted) {
    setFixedSize(14, 14);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    LibraryGlyphs::paint(p,
                         mounted_ ? LibraryGlyphs::Symbol::externaldriveFillBadgeCheckmark
                                  : LibraryGlyphs::Symbol::externaldrive,
                         QRectF(1.5, 1.5, 11, 11), QorColors::fg60);
  }

 private:
  bool mounted_;
};

}  // namespace

VavozConnectSheet::VavozConnectSheet(Services services, QWidget* parent)
    : QDialog(parent), s_(std::move(services)) {
  setObjectName(QStringLiteral("vavozConnectSheet"));
  setWindowTitle(QStringLiteral("Vavoz"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QorColors::raised);
  setPalette(palette);
  setFixedWidth(kWidth);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInset, kInset, kInset, kInset);
  column->setSpacing(14);
  column->setSizeConstraint(QLayout::SetFixedSize);

  auto* eyebrow = new QLabel(QStringLiteral("vavoz"), this);
  QorEyebrowModifier::apply(*eyebrow);
  column->addWidget(eyebrow);

  explanation_ = textLabel(kExplanation, QorFont::qorCaption(), QorColors::fg60, this);
  explanation_->setObjectName(QStringLiteral("vavozExplanation"));
  explanation_->setWordWrap(true);
  explanation_->setFixedWidth(kWidth - 2 * kInset);
  column->addWidget(explanation_);

  keyBox_ = new KeyBox(this);
  keyBox_->setFixedWidth(kWidth - 2 * kInset);
  auto* keyRow = new QHBoxLayout(keyBox_);
  keyRow->setContentsMargins(10, 10, 10, 10);
  key_ = new QLineEdit(keyBox_);
  key_->setObjectName(QStringLiteral("vavozKey"));
  key_->setFrame(false);
  key_->setFont(QorFont::qorMono());
  key_->setPlaceholderText(kKeyPlaceholder);
  key_->setAttribute(Qt::WA_MacShowFocusRect, false);
  key_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                          .arg(QorColors::css(QorColors::fg)));
  keyRow->addWidget(key_);
  column->addWidget(keyBox_);

  error_ = textLabel(QString(), QorFont::qorMicro(), QorColors::error, this);
  error_->setObjectName(QStringLiteral("vavozError"));
  error_->setWordWrap(true);
  error_->setFixedWidth(kWidth - 2 * kInset);
  column->addWidget(error_);

  driveList_ = new QWidget(this);
  driveList_->setObjectName(QStringLiteral("vavozDrives"));
  driveList_->setFixedWidth(kWidth - 2 * kInset);
  driveRows_ = new QVBoxLayout(driveList_);
  driveRows_->setContentsMargins(0, 0, 0, 0);
  driveRows_->setSpacing(4);
  column->addWidget(driveList_);

  auto* buttons = new QHBoxLayout;
  disconnect_ = new QorButton(QorButtonKind::ghost, QStringLiteral("Disconnect"), this);
  disconnect_->setObjectName(QStringLiteral("vavozDisconnect"));
  close_ = new QorButton(QorButtonKind::ghost, QStringLiteral("Close"), this);
  close_->setObjectName(QStringLiteral("vavozClose"));
  connect_ = new QorButton(QorButtonKind::ghost, QStringLiteral("Connect"), this);
  connect_->setObjectName(QStringLiteral("vavozConnect"));
  buttons->addWidget(disconnect_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  buttons->addWidget(connect_);
  column->addLayout(buttons);

  QObject::connect(disconnect_, &QAbstractButton::clicked, this, [this] {
    (void)s_.vavoz.disconnect();  // forgets the key at once; the store follows
    accept();
  });
  QObject::connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
  QObject::connect(connect_, &QAbstractButton::clicked, this, &VavozConnectSheet::connectKey);
  QObject::connect(key_, &QLineEdit::textChanged, this, &VavozConnectSheet::refresh);

  mounts_ = new MountWatch(this);
  QObject::connect(mounts_, &MountWatch::changed, this, &VavozConnectSheet::refresh);

  refresh();
  load();
}

bool VavozConnectSheet::isConnected() const { return s_.vavoz.cachedKey().has_value(); }

QList<Vavoz::Drive> VavozConnectSheet::drives() const {
  QList<Vavoz::Drive> out;
  for (const Vavoz::Workspace& w : workspaces_) out += w.drives;
  return out.isEmpty() ? s_.vavoz.knownDrives() : out;
}

void VavozConnectSheet::load() {
  auto task = [](QPointer<VavozConnectSheet> self, Vavoz* vavoz) -> QCoro::Task<> {
    const std::optional<QString> key = co_await vavoz->apiKey();
    if (!self) co_return;
    self->refresh();
    if (!key) co_return;
    const Vavoz::Result<QList<Vavoz::Workspace>> listed = co_await vavoz->workspaces();
    if (!self) co_return;
    self->workspaces_ = listed.value.value_or(QList<Vavoz::Workspace>{});
    self->refresh();
  };
  task(QPointer<VavozConnectSheet>(this), &s_.vavoz);
}

void VavozConnectSheet::connectKey() {
  if (busy_ || key_->text().trimmed().isEmpty()) return;
  busy_ = true;
  errorText_.reset();
  refresh();
  auto task = [](QPointer<VavozConnectSheet> self, Vavoz* vavoz, QString key) -> QCoro::Task<> {
    const Vavoz::Result<QList<Vavoz::Workspace>> result = co_await vavoz->connect(key);
    if (!self) co_return;
    if (result.ok()) {
      self->workspaces_ = *result.value;
      qsizetype drives = 0;
      for (const Vavoz::Workspace& w : self->workspaces_) drives += w.drives.size();
      const QVariantMap properties{{QString::fromUtf8("drives"), int(drives)}};
      if (self->s_.capture)
        self->s_.capture(QString::fromUtf8("vavoz_connected"), properties);
      else
        QorAnalytics::capture(QString::fromUtf8("vavoz_connected"), properties);
    } else {
      self->errorText_ = result.failure->description();
    }
    self->busy_ = false;
    self->refresh();
  };
  task(QPointer<VavozConnectSheet>(this), &s_.vavoz, key_->text());
}

void VavozConnectSheet::refresh() {
  const bool connected = isConnected();
  explanation_->setText(connected ? kConnectedExplanation : kExplanation);
  keyBox_->setVisible(!connected);
  error_->setVisible(errorText_.has_value());
  error_->setText(errorText_.value_or(QString()));
  rebuildDrives();
  disconnect_->setVisible(connected);
  connect_->setVisible(!connected);
  connect_->setText(busy_ ? QStringLiteral("Connecting\u2026") : QStringLiteral("Connect"));
  // Blank means nothing but white space, line breaks included.
  connect_->setEnabled(!busy_ && !key_->text().trimmed().isEmpty());
  connect_->updateGeometry();
  emit refreshed();
}

void VavozConnectSheet::rebuildDrives() {
  while (QLayoutItem* item = driveRows_->takeAt(0)) {
    if (QLayout* row = item->layout()) {
      while (QLayoutItem* inner = row->takeAt(0)) {
        delete inner->widget();
        delete inner;
      }
    }
    delete item->widget();
    delete item;
  }
  const QList<Vavoz::Drive> list = drives();
  for (const Vavoz::Drive& drive : list) {
    const bool mounted = s_.vavoz.mountPoint(drive).has_value();
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new DriveGlyph(mounted, driveList_), 0, Qt::AlignVCenter);
    auto* name = textLabel(drive.name, QorFont::qorCaption(), QorColors::fg, driveList_);
    name->setObjectName(QStringLiteral("vavozDriveName"));
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* state = textLabel(mounted ? QStringLiteral("mounted") : QStringLiteral("not mounted"),
                            QorFont::qorMicro(), QorColors::fg45, driveList_);
    state->setObjectName(QStringLiteral("vavozDriveState"));
    row->addWidget(state, 0, Qt::AlignVCenter);
    driveRows_->addLayout(row);
  }
  driveList_->setVisible(!list.isEmpty());
}
