#include "UI/Library/LibraryPanel.h"

#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Footage/VisualSearch.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sources/Vavoz.h"
#include "Platform/Desktop/DesktopFiles.h"
#include "Platform/MountWatch.h"
#include "Platform/Vision/VisualSearchError.h"
#include "UI/Common/DialogFolder.h"
#include "UI/Common/GlyphButton.h"
#include "UI/Library/LibraryAddSourceMenu.h"
#include "UI/Library/LibraryClickAway.h"
#include "UI/Library/LibraryFooter.h"
#include "UI/Library/LibraryGrid.h"
#include "UI/Library/LibraryPreview.h"
#include "UI/Library/LibraryResults.h"
#include "UI/Library/LibrarySearchField.h"
#include "UI/Library/LibraryTiles.h"
#include "UI/Library/ScopeChip.h"
#include "UI/Library/VavozConnectSheet.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QWidget* divider(QWidget* parent) {
  auto* rule = new QWidget(parent);
  rule->setFixedHeight(1);
  rule->setAutoFillBackground(true);
  QPalette palette = rule->palette();
  palette.setColor(QPalette::Window, QorColors::over(QorColors::white(0.06), QorColors::raised));
  rule->setPalette(palette);
  return rule;
}

bool exists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

VisualIndex& indexOr(VisualIndex* index) { return index ? *index : VisualIndex::shared(); }

}  // namespace

LibraryTexts::VisualStatus LibraryPanel::visualStatusOf(const VisualIndex::Status& status) {
  using Kind = LibraryTexts::VisualStatus::Kind;
  LibraryTexts::VisualStatus out;
  switch (status.kind) {
    case VisualIndex::Status::Kind::idle:
      out.kind = Kind::idle;
      break;
    case VisualIndex::Status::Kind::installing:
      out.kind = Kind::installing;
      out.progress = status.progress;
      break;
    case VisualIndex::Status::Kind::indexing:
      out.kind = Kind::indexing;
      break;
    case VisualIndex::Status::Kind::failed:
      out.kind = Kind::failed;
      out.message = status.message;
      break;
    case VisualIndex::Status::Kind::unsupported:
      out.kind = Kind::unsupported;
      break;
  }
  return out;
}

LibraryPanel::Services LibraryPanel::defaultServices(MountWatch* mounts, VisualIndex* index) {
  Services s;
  s.vavozConnected = [] { return Vavoz::shared().cachedKey().has_value(); };
  s.reveal = [](QString path) { DesktopFiles::reveal(path); };
  s.pickFolder = [](QWidget* parent) -> std::optional<QString> {
    const QString path = QFileDialog::getExistingDirectory(
        parent, QStringLiteral("Choose a folder"), DialogFolder::start());
    if (path.isEmpty()) return std::nullopt;
    DialogFolder::remember(QFileInfo(path).absolutePath());
    return path;
  };
  s.offers = [] { return MediaSources::available(); };
  s.presentVavoz = [](QWidget* parent) {
    auto* sheet = new VavozConnectSheet({Vavoz::shared()}, parent->window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
  };
  s.visualIndex = index;
  s.visualStatus = [index] { return visualStatusOf(indexOr(index).status()); };
  // One existence check per file: a file counts as indexed once its sidecar
  // exists.
  s.notIndexed = [index](QList<QUrl> urls) {
    const VisualIndex& shown = indexOr(index);
    return int(std::count_if(urls.cbegin(), urls.cend(), [&](const QUrl& url) {
      return !QFileInfo::exists(shown.sidecarPath(url));
    }));
  };
  s.warm = [] { VisualModels::warm(); };
  s.modelsMissing = []() -> std::optional<QString> {
    if (VisualModels::isInstalled() || VisualModels::installing()) return std::nullopt;
    if (const auto failure = VisualModels::lastFailure()) return failure;
    if (VisualModels::isConfigured()) return std::nullopt;  // an install may still succeed
    return VisualSearchError(VisualSearchError::Kind::notConfigured).description();
  };
  s.grab = LibraryThumbs::stillFrameGrab();
  s.mounts = mounts;
  return s;
}

LibraryPanel::LibraryPanel(LibraryPanelState* state, ProjectStore& store, EditorUIState& ui,
                           Services services, QWidget* parent)
    : QWidget(parent), state_(state), store_(store), ui_(ui), services_(std::move(services)) {
  setObjectName(QStringLiteral("libraryPanel"));
  state_->setParent(this);
  thumbs_ =
      new LibraryThumbs(services_.grab ? services_.grab : LibraryThumbs::stillFrameGrab(), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  search_ = new LibrarySearchField(this);
  auto* searchBox = new QVBoxLayout;
  searchBox->setContentsMargins(12, 12, 12, 10);
  searchBox->addWidget(search_);
  column->addLayout(searchBox);

  chipArea_ = new QScrollArea(this);
  chipArea_->setObjectName(QStringLiteral("libraryChips"));
  chipArea_->setFrameShape(QFrame::NoFrame);
  chipArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipArea_->setWidgetResizable(true);
  chipArea_->setFixedHeight(26);
  chipArea_->viewport()->setAutoFillBackground(false);
  chipArea_->setAutoFillBackground(false);
  chipRow_ = new QWidget;
  chipRow_->setObjectName(QStringLiteral("libraryChipRow"));
  chipRow_->setAttribute(Qt::WA_TranslucentBackground);
  chipRow_->setAutoFillBackground(false);
  chipLayout_ = new QHBoxLayout(chipRow_);
  chipLayout_->setContentsMargins(12, 0, 12, 0);
  chipLayout_->setSpacing(6);
  chipArea_->setWidget(chipRow_);
  QPalette clear = chipArea_->palette();
  clear.setColor(QPalette::Window, Qt::transparent);
  clear.setColor(QPalette::Base, Qt::transparent);
  chipArea_->setPalette(clear);
  chipArea_->viewport()->setPalette(clear);
  chipRow_->setPalette(clear);
  chipRow_->setAutoFillBackground(false);
  column->addWidget(chipArea_);
  column->addSpacing(10);
  addSource_ = new GlyphButton(ShellGlyphs::Symbol::plus, 10, QorColors::fg60, QSize(26, 26));
  addSource_->setObjectName(QStringLiteral("libraryAddSource"));
  addSource_->setToolTip(LibraryAddSourceMenu::kHelp);
  addSource_->setAccessibleName(QStringLiteral("Add a source"));
  connect(addSource_, &QAbstractButton::clicked, this, &LibraryPanel::openAddSourceMenu);

  previewBox_ = new QWidget(this);
  auto* previewLayout = new QVBoxLayout(previewBox_);
  previewLayout->setContentsMargins(12, 0, 12, 12);
  preview_ = new LibraryPreview(*thumbs_, previewBox_);
  previewLayout->addWidget(preview_);
  previewBox_->hide();
  column->addWidget(previewBox_);

  column->addWidget(divider(this));
  content_ = new QStackedWidget(this);
  grid_ = new LibraryGrid(*thumbs_, content_);
  results_ = new LibraryResults(*thumbs_, content_);
  content_->addWidget(grid_);
  content_->addWidget(results_);
  column->addWidget(content_, 1);
  column->addWidget(divider(this));
  footer_ = new LibraryFooter(this);
  column->addWidget(footer_);

  connect(search_, &LibrarySearchField::edited, state_, &LibraryPanelState::setQuery);
  connect(search_, &LibrarySearchField::submitted, state_, &LibraryPanelState::submit);
  connect(search_, &LibrarySearchField::cleared, state_, &LibraryPanelState::clearSearch);
  connect(grid_, &LibraryItemsView::selectRequested, this, [this](int i) { select(i, false); });
  connect(grid_, &LibraryItemsView::addRequested, this, [this](int i) { add(i, false); });
  connect(results_, &LibraryItemsView::selectRequested, this, [this](int i) { select(i, true); });
  connect(results_, &LibraryItemsView::addRequested, this, [this](int i) { add(i, true); });
  connect(preview_, &LibraryPreview::closeRequested, this,
          [this] { state_->setSelected(std::nullopt); });
  connect(preview_, &LibraryPreview::addRequested, this, [this] {
    if (state_->selected()) state_->place(*state_->selected());
  });
  connect(footer_, &LibraryFooter::vavozRequested, this, [this] {
    if (services_.presentVavoz) services_.presentVavoz(this);
  });
  connect(footer_, &LibraryFooter::revealRequested, this, [this] {
    if (const auto source = state_->currentSource(); source && services_.reveal)
      services_.reveal(source->path);
  });

  const auto all = [this] {
    refreshChips();
    refreshContent();
    refreshFooter();
  };
  connect(state_, &LibraryPanelState::scopeChanged, this, all);
  connect(state_, &LibraryPanelState::queryChanged, this, [this] {
    search_->setText(state_->query());
    refreshContent();
  });
  connect(state_, &LibraryPanelState::hitsChanged, this, &LibraryPanel::refreshContent);
  connect(state_, &LibraryPanelState::searchingChanged, this, [this] {
    search_->setSearching(state_->searching());
    refreshContent();
  });
  connect(state_, &LibraryPanelState::selectedChanged, this, [this] {
    refreshPreview();
    const QString id = state_->selected() ? state_->selected()->id() : QString();
    grid_->setSelectedID(id);
    results_->setSelectedID(id);
  });
  connect(state_, &LibraryPanelState::sourceFilesChanged, this, all);
  connect(state_, &LibraryPanelState::scanningChanged, this, &LibraryPanel::refreshContent);
  connect(&store_, &ProjectStore::stateChanged, this, all);
  VisualIndex& index = indexOr(services_.visualIndex);
  connect(&index, &VisualIndex::epochChanged, this, &LibraryPanel::refreshFooter);
  connect(&index, &VisualIndex::statusChanged, this, &LibraryPanel::refreshFooter);
  connect(&SourceIndexer::shared(), &SourceIndexer::epochChanged, this,
          &LibraryPanel::refreshFooter);
  // A pass's start and its failed files change the count without an epoch.
  connect(&SourceIndexer::shared(), &SourceIndexer::progressChanged, this,
          &LibraryPanel::refreshFooter);
  connect(&VisualModels::notifier(), &VisualModels::Notifier::changed, this,
          &LibraryPanel::refreshFooter);
  connect(&ui_, &EditorUIState::libraryFocusTokenChanged, this, &LibraryPanel::focusField);
  if (services_.mounts)
    connect(services_.mounts, &MountWatch::changed, state_, &LibraryPanelState::rescan);
  all();
}

LibraryPanel::~LibraryPanel() { delete clickAway_; }

QList<ScopeChip*> LibraryPanel::chips() const {
  QList<ScopeChip*> out;
  for (const QPointer<ScopeChip>& chip : chips_)
    if (chip) out.append(chip);
  return out;
}

bool LibraryPanel::showsResults() const { return content_->currentWidget() == results_; }

void LibraryPanel::refreshChips() {
  while (QLayoutItem* item = chipLayout_->takeAt(0)) {
    if (item->widget() && item->widget() != addSource_) {
      item->widget()->hide();
      item->widget()->deleteLater();  // a chip may be running its own click
    }
    delete item;
  }
  chips_.clear();
  const auto& scope = state_->scope();
  auto* project = new ScopeChip(QStringLiteral("Project"), QString(), int(state_->assets().size()),
                                !scope.source, true, chipRow_);
  connect(project, &QAbstractButton::clicked, state_,
          [this] { state_->setScope(LibraryPanelState::Scope::project()); });
  chipLayout_->addWidget(project);
  chips_.append(project);
  for (const MediaSource& source : store_.state().sources) {
    const bool on = scope.source == source.id;
    auto* chip =
        new ScopeChip(source.name, LibraryAddSourceMenu::symbolName(source.kind),
                      on ? std::optional<int>(int(state_->sourceFiles().size())) : std::nullopt, on,
                      exists(source.path), chipRow_);
    chip->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chip, &QAbstractButton::clicked, state_,
            [this, id = source.id] { state_->setScope(LibraryPanelState::Scope::of(id)); });
    connect(chip, &QWidget::customContextMenuRequested, this,
            [this, chip, source](QPoint at) { chipMenu(source, chip->mapToGlobal(at)); });
    chipLayout_->addWidget(chip);
    chips_.append(chip);
  }
  addSource_->setParent(chipRow_);
  chipLayout_->addWidget(addSource_);
  addSource_->show();
  chipLayout_->addStretch(1);
}

void LibraryPanel::chipMenu(const MediaSource& source, QPoint global) {
  QMenu menu(this);
  menu.addAction(LibraryTexts::kShowInFileManager, this, [this, path = source.path] {
    if (services_.reveal) services_.reveal(path);
  });
  menu.addAction(QStringLiteral("Remove from project"), this,
                 [this, source] { state_->removeSource(source); });
  menu.exec(global);
}

void LibraryPanel::openAddSourceMenu() {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  LibraryAddSourceMenu::Actions actions;
  actions.add = [this](MediaSource source) { state_->addSource(source); };
  actions.chooseFolder = [this] {
    if (!services_.pickFolder) return;
    if (const auto path = services_.pickFolder(this)) addFolder(*path);
  };
  actions.vavoz = [this] {
    if (services_.presentVavoz) services_.presentVavoz(this);
  };
  const QList<MediaSource> offers = services_.offers ? services_.offers() : QList<MediaSource>{};
  LibraryAddSourceMenu::populate(*menu,
                                 LibraryAddSourceMenu::unattached(offers, store_.state().sources),
                                 services_.vavozConnected && services_.vavozConnected(), actions);
  menu->popup(addSource_->mapToGlobal(QPoint(0, addSource_->height())));
}

void LibraryPanel::addFolder(const QString& path) {
  state_->addSource(LibraryAddSourceMenu::folderSource(path));
}

void LibraryPanel::refreshContent() {
  const auto source = state_->currentSource();
  search_->setPrompt(LibraryTexts::prompt(source ? std::optional(source->name) : std::nullopt));
  search_->setSearching(state_->searching());
  const QString selected = state_->selected() ? state_->selected()->id() : QString();
  if (state_->isSearching()) {
    bool mounted = true;
    for (const LibraryHit& hit : state_->hits())
      if (hit.vavoz) {
        mounted = hit.url.has_value();
        break;
      }
    results_->setPictureSearch(!modelsMissing());
    results_->setHits(state_->hits(), state_->searching(), notIndexedCount(), mounted);
    results_->setSelectedID(selected);
    content_->setCurrentWidget(results_);
    return;
  }
  LibraryGrid::Empty empty;
  if (source) {
    grid_->setTiles(LibraryTiles::source(state_->sourceFiles(), state_->assets()));
    if (state_->scanning())
      empty.spinner = true;
    else {
      const LibraryTexts::Empty text = LibraryTexts::emptySource(*source, exists(source->path));
      empty.title = text.title;
      empty.hint = text.hint;
    }
  } else {
    grid_->setTiles(LibraryTiles::project(state_->assets()));
    empty.title = LibraryTexts::kEmptyProjectTitle;
    empty.hint = LibraryTexts::kEmptyProjectHint;
  }
  grid_->setEmpty(empty);
  grid_->setSelectedID(selected);
  content_->setCurrentWidget(grid_);
}

std::optional<QString> LibraryPanel::modelsMissing() const {
  return services_.modelsMissing ? services_.modelsMissing() : std::nullopt;
}

int LibraryPanel::notIndexedCount() const {
  if (modelsMissing()) return 0;  // nothing is being looked at
  if (const auto source = state_->currentSource()) {
    const auto& progress = SourceIndexer::shared().progress();
    const auto found = progress.constFind(source->path);
    if (found == progress.constEnd()) return 0;
    return std::max(0, found->total - found->done - found->skipped);
  }
  const QList<QUrl> urls = state_->searchableURLs();
  const int epoch = indexOr(services_.visualIndex).epoch();
  if (!countedFor_ || countedFor_->first != epoch || countedFor_->second != urls) {
    counted_ = services_.notIndexed ? services_.notIndexed(urls) : 0;
    countedFor_ = std::make_pair(epoch, urls);
  }
  return counted_;
}

QString LibraryPanel::footerText() const {
  const auto source = state_->currentSource();
  const bool rootExists = source && exists(source->path);
  int placeholders = 0, videos = 0;
  for (const MediaSources::File& f : state_->sourceFiles()) {
    if (f.isPlaceholder) ++placeholders;
    if (!f.isImage() && !f.isAudioOnly()) ++videos;
  }
  const LibraryTexts::VisualStatus status =
      services_.visualStatus ? services_.visualStatus() : LibraryTexts::VisualStatus{};
  if (status.kind == LibraryTexts::VisualStatus::Kind::idle ||
      status.kind == LibraryTexts::VisualStatus::Kind::indexing)
    if (const auto missing = modelsMissing()) return *missing;
  if (const auto text =
          LibraryTexts::statusText(status, rootExists ? placeholders : 0, notIndexedCount()))
    return *text;
  if (!source) return LibraryTexts::projectSummary(int(state_->assets().size()));
  return LibraryTexts::sourceSummary(rootExists, int(state_->sourceFiles().size()), videos);
}

void LibraryPanel::refreshFooter() {
  footer_->setText(footerText());
  if (const auto source = state_->currentSource())
    footer_->setSource(LibraryAddSourceMenu::symbolName(source->kind));
  else
    footer_->setProject(services_.vavozConnected && services_.vavozConnected());
}

void LibraryPanel::refreshPreview() {
  if (const auto& hit = state_->selected()) {
    preview_->setHit(*hit);
    previewBox_->show();
  } else {
    previewBox_->hide();
  }
}

void LibraryPanel::select(int item, bool fromResults) {
  if (fromResults) {
    const int hit = results_->hitOf(item);
    if (hit >= 0) state_->select(state_->hits().at(hit));
    return;
  }
  const LibraryTile& tile = grid_->tiles().at(item);
  if (state_->currentSource())
    state_->select(tile.hit);
  else
    state_->setSelected(tile.hit);
}

void LibraryPanel::add(int item, bool fromResults) {
  if (fromResults) {
    const int hit = results_->hitOf(item);
    if (hit >= 0) state_->place(state_->hits().at(hit));
    return;
  }
  state_->place(grid_->tiles().at(item).hit);
}

void LibraryPanel::focusField() { search_->edit()->setFocus(Qt::ShortcutFocusReason); }

void LibraryPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (services_.warm) services_.warm();
  if (ui_.libraryFocusToken() > 0) focusField();
  if (!clickAway_ && services_.closeOnClickAway) clickAway_ = new LibraryClickAway(ui_);
  reportFrame();
}

void LibraryPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  delete clickAway_;
  clickAway_ = nullptr;
}

void LibraryPanel::reportFrame() {
  if (QWidget* w = window()) ui_.libraryPanelFrame = QRectF(QRect(mapTo(w, QPoint(0, 0)), size()));
}

void LibraryPanel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  reportFrame();
}

void LibraryPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reportFrame();
}

void LibraryPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QorColors::white(0.06), 1));
  p.setBrush(QorColors::raised);
  p.drawRoundedRect(card, 14, 14);
}
