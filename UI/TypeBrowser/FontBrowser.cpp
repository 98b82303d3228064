#include "UI/TypeBrowser/FontBrowser.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Typography/QorFonts.h"
#include "Platform/UserDefaults.h"
#include "UI/TypeBrowser/CategoryChip.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

FontBrowser::FontBrowser(std::optional<QString> current, std::function<void(const QString&)> pick,
                         QWidget* parent)
    : QWidget(parent), pick_(std::move(pick)) {
  state_.current = std::move(current);
  setFixedSize(460, 560);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QorColors::bgSoft);
  setPalette(palette);

  auto* title = new QLabel(QStringLiteral("Type"));
  title->setFont(QorFont::qorDisplay());
  title->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg)));
  auto* doneButton = new QPushButton(QStringLiteral("Done"));
  doneButton->setObjectName(QStringLiteral("done"));
  doneButton->setFlat(true);
  doneButton->setFont(QorFont::qorCaption());
  doneButton->setCursor(Qt::PointingHandCursor);
  doneButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }")
                                .arg(QorColors::css(QorColors::accent)));
  connect(doneButton, &QPushButton::clicked, this, &FontBrowser::done);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(title);
  titleRow->addStretch();
  titleRow->addWidget(doneButton);

  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(QStringLiteral("Search 1,900 families"));
  search_->setClearButtonEnabled(true);
  search_->setFont(QorFont::qorCaption());
  search_->setStyleSheet(
      QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 8px;"
                     " padding: 7px 10px; }")
          .arg(QorColors::css(QorColors::fg), QorColors::css(QorColors::white(0.05))));
  connect(search_, &QLineEdit::textChanged, this, &FontBrowser::rebuild);

  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(5);
  chipRow->addStretch();
  auto* all = new CategoryChip(QStringLiteral("all"));
  connect(all, &CategoryChip::clicked, this, [this] { chooseCategory(std::nullopt); });
  chips_.append(all);
  for (const QString& category : FontBrowserResults::categories()) {
    auto* chip = new CategoryChip(category);
    connect(chip, &CategoryChip::clicked, this, [this, category] {
      chooseCategory(category_ == category ? std::nullopt : std::optional<QString>(category));
    });
    chips_.append(chip);
  }
  for (CategoryChip* chip : chips_) chipRow->addWidget(chip);
  chipRow->addStretch();

  auto* header = new QVBoxLayout;
  header->setContentsMargins(12, 12, 12, 12);
  header->setSpacing(10);
  header->addLayout(titleRow);
  header->addWidget(search_);
  header->addLayout(chipRow);

  auto* divider = new QWidget;
  divider->setFixedHeight(1);
  divider->setStyleSheet(
      QStringLiteral("background: %1;").arg(QorColors::css(QorColors::white(0.06))));

  model_ = new FontListModel(this);
  delegate_ = new FontRowDelegate(*model_, state_, this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("fonts"));
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  list_->setUniformItemSizes(true);
  list_->setMouseTracking(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setContentsMargins(0, 10, 0, 10);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (index.row() < model_->rows().size()) choose(model_->rows().at(index.row()));
  });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &FontBrowser::scheduleReadiness);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(header);
  column->addWidget(divider);
  column->addWidget(list_, 1);

  readinessTimer_.setSingleShot(true);
  readinessTimer_.setInterval(120);
  connect(&readinessTimer_, &QTimer::timeout, this, &FontBrowser::readyVisibleRows);
  spinnerTimer_.setInterval(80);
  connect(&spinnerTimer_, &QTimer::timeout, this, [this] {
    state_.spinnerPhase = (state_.spinnerPhase + 1) % 12;
    refreshRow(state_.installing);
  });
  rebuild();
}

void FontBrowser::setCurrent(const std::optional<QString>& family) {
  state_.current = family;
  list_->viewport()->update();
}

void FontBrowser::rebuild() {
  model_->setRows(FontBrowserResults::results(search_->text(), category_, QorFonts::catalog(),
                                              QFontDatabase::families()));
  chips_.first()->setSelected(!category_);
  for (qsizetype i = 1; i < chips_.size(); ++i)
    chips_[i]->setSelected(category_ == FontBrowserResults::categories().at(i - 1));
  scheduleReadiness();
}

void FontBrowser::chooseCategory(const std::optional<QString>& category) {
  category_ = category;
  rebuild();
}

void FontBrowser::choose(const FontBrowserResults::Row& row) {
  if (row.isInstalled) {
    if (pick_) pick_(row.name);
    return;
  }
  install(row.name);  // runs on by itself
}

QCoro::Task<void> FontBrowser::install(QString family) {
  QPointer<FontBrowser> self(this);
  const std::function<void(const QString&)> pick = pick_;
  state_.installing = family;
  state_.errors.remove(family);
  spinnerTimer_.start();
  refreshRow(family);
  QCoro::Task<QorFonts::Ensured> ensuring = QorFonts::ensure(family, {400, 700}, false);
  const QorFonts::Ensured ensured = co_await std::move(ensuring);
  if (self) {
    if (state_.installing == family) {
      state_.installing.clear();
      spinnerTimer_.stop();
    }
    if (ensured.ok())
      state_.ready.insert(family);
    else
      state_.errors.insert(family, ensured.error->errorDescription());
    refreshRow(family);
  }
  if (ensured.ok() && pick) pick(family);
}

void FontBrowser::scheduleReadiness() { readinessTimer_.start(); }

void FontBrowser::readyVisibleRows() {
  if (!UserDefaults::standard().boolValue(kPreviewDownloadsKey, true)) return;
  const QRect view = list_->viewport()->rect();
  const QModelIndex first = list_->indexAt(view.topLeft());
  if (!first.isValid()) return;
  QModelIndex last = list_->indexAt(view.bottomLeft());
  const int lastRow = last.isValid() ? last.row() : int(model_->rows().size()) - 1;
  for (int i = first.row(); i <= lastRow; ++i) {
    const FontBrowserResults::Row& row = model_->rows().at(i);
    if (row.isInstalled || state_.ready.contains(row.name) || preparing_.contains(row.name))
      continue;
    if (!QorFonts::family(row.name)) continue;
    prepare(row.name);  // runs on by itself
  }
}

QCoro::Task<void> FontBrowser::prepare(QString family) {
  QPointer<FontBrowser> self(this);
  preparing_.insert(family);
  QCoro::Task<QorFonts::Ensured> ensuring = QorFonts::ensure(family, {400, 700}, false);
  co_await std::move(ensuring);
  if (!self) co_return;
  preparing_.remove(family);
  state_.ready.insert(family);
  refreshRow(family);
}

void FontBrowser::refreshRow(const QString& family) {
  const QList<FontBrowserResults::Row>& rows = model_->rows();
  for (qsizetype i = 0; i < rows.size(); ++i)
    if (rows[i].name == family) list_->update(model_->index(int(i)));
}
