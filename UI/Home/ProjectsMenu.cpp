#include "UI/Home/ProjectsMenu.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Platform/Desktop/DesktopFiles.h"
#include "UI/Common/HomePopover.h"
#include "UI/Home/HomeText.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

ProjectsMenuRow::ProjectsMenuRow(RecentProjects::Entry entry, bool isOpen,
                                 ProjectPoster::Loader poster, QWidget* parent)
    : RowButton(parent), entry_(std::move(entry)), isOpen_(isOpen) {
  setObjectName(QStringLiteral("projectsMenuRow"));
  setAccessibleName(HomeText::displayName(entry_.path));
  age_ = HomeText::whenLabel(entry_.openedAt);
  auto* tile = new ProjectPoster(entry_.path, QSize(78, 44), std::move(poster), this);
  tile->move(8, 6);
  setFixedHeight(44 + 12);
}

QString ProjectsMenuRow::shownName() const {
  // Dated copies differ at their ends ("Trip — Dec 30 at 10.42 AM"): cut
  // in the middle, so the time stays.
  const int room = width() - (8 + 78 + 10) - 8;
  return QFontMetrics(QorFont::qorBody())
      .elidedText(HomeText::displayName(entry_.path), Qt::ElideMiddle, room);
}

void ProjectsMenuRow::paintEvent(QPaintEvent* event) {
  RowButton::paintEvent(event);
  QPainter p(this);
  const int left = 8 + 78 + 10;
  const QFontMetrics body(QorFont::qorBody());
  const QFontMetrics micro(QorFont::qorMicro());
  const int top = (height() - body.height() - 2 - micro.height()) / 2;
  p.setFont(QorFont::qorBody());
  p.setPen(isOpen_ ? QorColors::accent : QorColors::fg80);
  p.drawText(QRect(left, top, width() - left - 8, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
             shownName());
  p.setFont(QorFont::qorMicro());
  p.setPen(QorColors::fg30);
  p.drawText(QRect(left, top + body.height() + 2, width() - left - 8, micro.height()),
             Qt::AlignLeft | Qt::AlignVCenter, age_);
}

void ProjectsMenuRow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(QStringLiteral("Show in File Manager"), this, &ProjectsMenuRow::revealRequested);
  menu.addAction(QStringLiteral("Remove from recent"), this, &ProjectsMenuRow::forgetRequested);
  menu.exec(event->globalPos());
}

ProjectsMenu::ProjectsMenu(Services services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
  setObjectName(QStringLiteral("projectsMenu"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  trigger_ = new QorButton(QorButtonKind::icon,
                           HomeIcons::icon(QStringLiteral("square.stack"), 11, Qt::white), this);
  trigger_->setIconSize(QSize(11, 11));
  trigger_->setObjectName(QStringLiteral("projectsMenuTrigger"));
  trigger_->setToolTip(QStringLiteral("Projects  Ctrl+N new \u00B7 Ctrl+O open"));
  row->addWidget(trigger_);
  connect(trigger_, &QAbstractButton::clicked, this, &ProjectsMenu::present);
  connect(&s_.recents, &RecentProjects::entriesChanged, this, [this] {
    if (popover_) fill();
  });
  connect(&s_.persistence, &ProjectPersistence::currentURLChanged, this, [this] {
    if (popover_) fill();
  });
}

void ProjectsMenu::present() {
  s_.recents.prune();
  if (popover_) return;
  popover_ = new HomePopover(trigger_, 296);
  connect(popover_, &HomePopover::closed, this, [this] {
    if (popover_) popover_->deleteLater();
    popover_ = nullptr;
  });
  fill();
  popover_->present();
}

void ProjectsMenu::dismiss() {
  if (popover_) popover_->close();
}

QList<MenuRow*> ProjectsMenu::menuRows() const {
  return popover_ && content_ ? content_->findChildren<MenuRow*>() : QList<MenuRow*>{};
}

QList<ProjectsMenuRow*> ProjectsMenu::recentRows() const {
  return popover_ && content_ ? content_->findChildren<ProjectsMenuRow*>()
                              : QList<ProjectsMenuRow*>{};
}

void ProjectsMenu::fill() {
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(popover_);
  popover_->column()->addWidget(content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* newRow = new MenuRow(QStringLiteral("plus"), QStringLiteral("New project"),
                             QStringLiteral("Ctrl+N"), content_);
  auto* openRow = new MenuRow(QStringLiteral("folder"), QStringLiteral("Open…"),
                              QStringLiteral("Ctrl+O"), content_);
  // Each row closes the popover before it acts.
  ProjectPersistence* persistence = &s_.persistence;
  connect(newRow, &QAbstractButton::clicked, this, [this, persistence] {
    dismiss();
    persistence->newProjectKeepingWork();
  });
  connect(openRow, &QAbstractButton::clicked, this, [this, persistence] {
    dismiss();
    persistence->open();
  });
  column->addWidget(newRow);
  column->addWidget(openRow);

  const QList<RecentProjects::Entry> entries = s_.recents.entries();
  if (!entries.isEmpty()) {
    auto* divider = new QWidget(content_);
    auto* dividerBox = new QVBoxLayout(divider);
    dividerBox->setContentsMargins(0, 6, 0, 6);
    auto* line = new QWidget(divider);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QorColors::over(QorColors::border, QorColors::bgSoft));
    line->setPalette(palette);
    dividerBox->addWidget(line);
    column->addWidget(divider);

    auto* heading = new QLabel(QStringLiteral("recent"), content_);
    heading->setObjectName(QStringLiteral("recentHeading"));
    QorEyebrowModifier::apply(*heading);
    heading->setContentsMargins(12, 0, 12, 6);
    column->addWidget(heading);

    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("recentScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(4, 0, 4, 0);
    rows->setSpacing(2);
    const std::optional<QString> current = s_.persistence.currentURL();
    for (const RecentProjects::Entry& entry : entries) {
      const bool isOpen = current && RecentProjects::standardized(*current) == entry.path;
      auto* row = new ProjectsMenuRow(entry, isOpen, s_.poster, list);
      const QString path = entry.path;
      connect(row, &QAbstractButton::clicked, this, [this, persistence, path] {
        dismiss();
        persistence->open(path);
      });
      connect(row, &ProjectsMenuRow::revealRequested, this,
              [this, path] { s_.reveal ? s_.reveal(path) : DesktopFiles::reveal(path); });
      RecentProjects* recents = &s_.recents;
      connect(row, &ProjectsMenuRow::forgetRequested, this, [recents, path] {
        QMetaObject::invokeMethod(
            recents, [recents, path] { recents->forget(path); }, Qt::QueuedConnection);
      });
      rows->addWidget(row);
    }
    scroll->setWidget(list);
    const int natural = int(entries.size()) * (44 + 12) + int(entries.size() - 1) * 2;
    scroll->setFixedHeight(std::min(260, natural));
    column->addWidget(scroll);
  }
  popover_->adjustSize();
}
