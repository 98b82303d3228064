#include "UI/Home/LaunchScreen.h"

#include "Agent/Account/QorAccount.h"
#include "Agent/Session/AgentSession.h"
#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/FilmstripCache.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Chat/ChatSignInCard.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Common/DropResolve.h"
#include "UI/Common/EasedValue.h"
#include "UI/Common/HomeGlyphs.h"
#include "UI/Common/HomePopover.h"
#include "UI/Common/MediaFileDialog.h"
#include "UI/Home/HomeText.h"
#include "UI/Home/ProfileMenu.h"
#include "UI/Home/StagedMedia.h"
#include "UI/Home/StartWell.h"
#include "UI/Settings/ConnectAgentButton.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

const QString LaunchScreen::kHeading = QStringLiteral("What are we making?");
const QString LaunchScreen::kTagline = QStringLiteral(
    "Describe the edit. qor cuts, grades, animates, and exports. The timeline stays yours.");

namespace {

// The word mark, 19 pt high, cream.
class WordMark : public QWidget {
 public:
  explicit WordMark(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeLogo"));
    setFixedSize(QFontMetrics(font()).horizontalAdvance(QStringLiteral("qor")) + 4, 19);
  }
  static QFont markFont() { return QorFont::make(QorFont::Design::standard, 19, QFont::Bold); }
  QFont font() const { return markFont(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(markFont());
    p.setPen(QorColors::cream);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("qor"));
  }
};

// "Start editing" and an arrow on an accent capsule, ink text.
class StartEditingButton : public QAbstractButton {
 public:
  explicit StartEditingButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("startEditing"));
    setText(QStringLiteral("Start editing"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  QSize sizeHint() const override {
    const QFontMetrics m(QorFont::qorCaption());
    return {12 + m.horizontalAdvance(text()) + 5 + 9 + 12, m.height() + 14};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown()       ? QorColors::accentLo
               : underMouse() ? QorColors::accentHi
                              : QorColors::accent);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(QorFont::qorCaption());
    p.setPen(QorColors::ink);
    const QFontMetrics m(p.font());
    const QRect label(12, 0, m.horizontalAdvance(text()) + 1, height());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, text());
    HomeGlyphs::paint(p, QStringLiteral("arrow.right"),
                      QRectF(label.right() + 5, height() / 2.0 - 4.5, 9, 9), QorColors::ink, 1.8);
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
};

// A plain text button in qorCaption, fg45.
class TextButton : public QAbstractButton {
 public:
  TextButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  QSize sizeHint() const override {
    const QFontMetrics m(QorFont::qorCaption());
    return {m.horizontalAdvance(text()) + 2, m.height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(QorFont::qorCaption());
    p.setPen(underMouse() ? QorColors::fg80 : QorColors::fg45);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
};

// The whole screen's tint while files are dragged over it.
class DropTint : public QWidget {
 public:
  explicit DropTint(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("dropTint"));
  }
  EasedValue* amount = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!amount || amount->value() <= 0) return;
    QPainter p(this);
    QColor c = QorColors::accent;
    c.setAlphaF(float(0.05 * amount->value()));
    p.fillRect(rect(), c);
  }
};

QWidget* fixedSpace(QWidget* parent, int height) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(height);
  return w;
}

}  // namespace

LaunchScreen::LaunchScreen(Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)) {
  setObjectName(QStringLiteral("launchScreen"));
  setAcceptDrops(true);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QorColors::bg);
  setPalette(palette);
  if (!env_.importFiles) {
    env_.importFiles = [store = QPointer<ProjectStore>(&env_.store)](
                           QList<QUrl> urls) -> QCoro::Task<MediaScan::Report> {
      if (!store) co_return MediaScan::Report{};
      auto import = MediaImport::importFiles(std::move(urls), *store, std::nullopt);
      co_return co_await import;
    };
  }
  if (!env_.filmstrip) env_.filmstrip = &FilmstripCache::shared();

  // The scrolling page: one column, at most 560 pt wide, centred.
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget(scroll_);
  auto* pageRow = new QHBoxLayout(page);
  pageRow->setContentsMargins(0, 0, 0, 0);
  pageRow->addStretch(1);
  content_ = new QWidget(page);
  content_->setObjectName(QStringLiteral("homeColumn"));
  content_->setMaximumWidth(560 + 80);
  content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  pageRow->addWidget(content_, 100);
  pageRow->addStretch(1);
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(40, 64, 40, 64);
  column_->setSpacing(0);
  scroll_->setWidget(page);

  column_->addWidget(new WordMark(content_), 0, Qt::AlignLeft);
  column_->addWidget(fixedSpace(content_, 30));
  auto* heading = new QLabel(kHeading, content_);
  heading->setObjectName(QStringLiteral("homeHeading"));
  heading->setFont(QorFont::make(QorFont::Design::serif, 36, QFont::Light));
  heading->setStyleSheet(QStringLiteral("color: rgb(241,236,229);"));
  column_->addWidget(heading);
  column_->addWidget(fixedSpace(content_, 12));
  auto* tagline = new QLabel(kTagline, content_);
  tagline->setObjectName(QStringLiteral("homeTagline"));
  tagline->setFont(QorFont::qorBody());
  tagline->setWordWrap(true);
  tagline->setStyleSheet(QStringLiteral("color: rgba(255,255,255,115);"));
  column_->addWidget(tagline);
  column_->addWidget(fixedSpace(content_, 28));

  // The well, and the sign-in card a signed-out prompt brings under it.
  auto* wellBox = new QWidget(content_);
  wellColumn_ = new QVBoxLayout(wellBox);
  wellColumn_->setContentsMargins(0, 0, 0, 0);
  wellColumn_->setSpacing(12);
  well_ = new StartWell(
      {env_.session, env_.ui, env_.store, env_.hub, env_.isSignedIn, nullptr, env_.account},
      [this] { startFresh(); }, [this] { pickFiles(); }, [this] { pickFolder(); }, wellBox);
  wellColumn_->addWidget(well_);
  column_->addWidget(wellBox);
  connect(well_->composer(), &ChatComposer::signInNeeded, this, &LaunchScreen::showSignInCard);

  // The staged row.
  stagedRow_ = new QWidget(content_);
  stagedRow_->setObjectName(QStringLiteral("stagedRow"));
  auto* staged = new QVBoxLayout(stagedRow_);
  staged->setContentsMargins(0, 16, 0, 0);
  staged->setSpacing(12);
  stagedScroll_ = new QScrollArea(stagedRow_);
  stagedScroll_->setFrameShape(QFrame::NoFrame);
  stagedScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stagedScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stagedScroll_->setWidgetResizable(true);
  stagedScroll_->viewport()->setAutoFillBackground(false);
  staged->addWidget(stagedScroll_);
  auto* lineRow = new QHBoxLayout;
  lineRow->setContentsMargins(6, 0, 6, 0);
  lineRow->setSpacing(10);
  stagedLabel_ = new QLabel(stagedRow_);
  stagedLabel_->setObjectName(QStringLiteral("stagedLine"));
  stagedLabel_->setFont(QorFont::qorMicro());
  stagedLabel_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,115);"));
  lineRow->addWidget(stagedLabel_);
  lineRow->addStretch(1);
  startEditing_ = new StartEditingButton(stagedRow_);
  connect(startEditing_, &QAbstractButton::clicked, this, &LaunchScreen::startEditing);
  lineRow->addWidget(startEditing_);
  staged->addLayout(lineRow);
  stagedRow_->hide();
  column_->addWidget(stagedRow_);

  // The recent projects.
  recentSection_ = new QWidget(content_);
  recentSection_->setObjectName(QStringLiteral("recentSection"));
  auto* recent = new QVBoxLayout(recentSection_);
  recent->setContentsMargins(0, 34, 0, 0);
  recent->setSpacing(0);
  auto* rule = new QWidget(recentSection_);
  rule->setFixedHeight(1);
  rule->setAutoFillBackground(true);
  QPalette rulePalette = rule->palette();
  rulePalette.setColor(QPalette::Window, QorColors::over(QorColors::borderFaint, QorColors::bg));
  rule->setPalette(rulePalette);
  recent->addWidget(rule);
  recent->addWidget(fixedSpace(recentSection_, 20));
  auto* header = new QHBoxLayout;
  header->setContentsMargins(6, 0, 6, 0);
  auto* eyebrow = new QLabel(QStringLiteral("your projects"), recentSection_);
  eyebrow->setObjectName(QStringLiteral("yourProjects"));
  QorEyebrowModifier::apply(*eyebrow);
  header->addWidget(eyebrow, 0, Qt::AlignBottom);
  header->addStretch(1);
  open_ = new TextButton(QStringLiteral("Open…"), recentSection_);
  open_->setObjectName(QStringLiteral("openProject"));
  connect(open_, &QAbstractButton::clicked, this, &LaunchScreen::openProject);
  header->addWidget(open_, 0, Qt::AlignBottom);
  recent->addLayout(header);
  recent->addWidget(fixedSpace(recentSection_, 8));
  recentList_ = new QVBoxLayout;
  recentList_->setSpacing(2);
  recent->addLayout(recentList_);
  column_->addWidget(recentSection_);
  column_->addStretch(1);

  // Over everything: the drop tint, then the top trailing corner.
  auto* tint = new DropTint(this);
  tint_ = new EasedValue(*tint, 0, 120);
  tint->amount = tint_;
  dropTint_ = tint;
  corner_ = new QWidget(this);
  auto* cornerRow = new QHBoxLayout(corner_);
  cornerRow->setContentsMargins(0, 0, 0, 0);
  cornerRow->setSpacing(8);
  connect_ = new ColumnSlot(QStringLiteral("connectAgentSlot"), corner_);
  connect_->setContent(new ConnectAgentButton(connect_));
  profile_ = new ProfileMenu(env_.ui, env_.account, corner_);
  cornerRow->addWidget(connect_);
  cornerRow->addWidget(profile_);

  connect(&env_.store, &ProjectStore::stateChanged, this, [this] {
    if (!stagedIDs_.isEmpty()) refreshStaged();
  });
  connect(&env_.recents, &RecentProjects::entriesChanged, this, &LaunchScreen::refreshRecents);
  refreshStaged();
  refreshRecents();
}

LaunchScreen::~LaunchScreen() = default;

ChatSignInCard* LaunchScreen::signInCard() const { return signInCard_; }

// ---- Derived values ----------------------------------------------------------

QList<VideoClip> LaunchScreen::stagedClips() const {
  QList<VideoClip> clips;
  for (const VideoClip& clip : env_.store.state().clips)
    if (stagedIDs_.contains(clip.id)) clips.append(clip);
  return clips;
}

QList<AudioClip> LaunchScreen::stagedAudio() const {
  QList<AudioClip> sounds;
  for (const AudioClip& clip : env_.store.state().audio)
    if (stagedIDs_.contains(clip.id)) sounds.append(clip);
  return sounds;
}

QString LaunchScreen::stagedLine() const { return HomeText::stagedLine(stagedClips()); }

QSet<QUuid> LaunchScreen::timelineIDs() const {
  QSet<QUuid> ids;
  for (const VideoClip& clip : env_.store.state().clips) ids.insert(clip.id);
  for (const AudioClip& clip : env_.store.state().audio) ids.insert(clip.id);
  return ids;
}

// ---- Actions -----------------------------------------------------------------

void LaunchScreen::startFresh() {
  if (env_.persistence.isHomeFreshDocument() && !env_.persistence.hasRunOnDocument()) return;
  env_.persistence.startFresh();
}

bool LaunchScreen::openIfProject(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    if (QFileInfo(path).suffix().toLower() != QLatin1String("qor")) continue;
    env_.ui.setIsShowingProjects(false);
    env_.persistence.open(path);
    return true;
  }
  return false;
}

QCoro::Task<> LaunchScreen::stage(QList<QUrl> urls) {
  QPointer<LaunchScreen> self(this);
  startFresh();
  const QSet<QUuid> before = timelineIDs();
  auto import = env_.importFiles(std::move(urls));
  const MediaScan::Report report = co_await import;
  if (!self) co_return;
  for (const QUuid& id : timelineIDs())
    if (!before.contains(id)) stagedIDs_.insert(id);
  env_.ui.setImportNotice(report.message());
  refreshStaged();
}

QCoro::Task<> LaunchScreen::drop(DropItemProviders providers) {
  QPointer<LaunchScreen> self(this);
  auto resolving = DropResolve::urls(std::move(providers));
  const DropResolve::Outcome outcome = co_await resolving;
  if (!self || outcome.urls.isEmpty()) co_return;
  if (openIfProject(outcome.urls)) co_return;
  auto staging = stage(outcome.urls);
  co_await staging;
  if (!self) co_return;
  env_.ui.setFocusChatToken(env_.ui.focusChatToken() + 1);
}

void LaunchScreen::pickFiles() {
  const auto chosen = env_.chooseFiles ? env_.chooseFiles(this)
                                       : MediaFileDialog::choose(this, /*withProjects=*/true);
  if (!chosen || chosen->isEmpty()) return;
  if (openIfProject(*chosen)) return;
  stageChosen(*chosen);
}

void LaunchScreen::pickFolder() {
  const auto chosen =
      env_.chooseFolder ? env_.chooseFolder(this) : MediaFileDialog::chooseFolder(this);
  if (!chosen || chosen->isEmpty()) return;
  stageChosen({*chosen});
}

void LaunchScreen::stageChosen(QList<QUrl> urls) {
  env_.ui.setIsShowingProjects(false);
  [](QPointer<LaunchScreen> self, QList<QUrl> urls) -> QCoro::Task<> {
    auto staging = self->stage(std::move(urls));
    co_await staging;
    if (!self) co_return;
    self->env_.ui.setFocusChatToken(self->env_.ui.focusChatToken() + 1);
  }(this, std::move(urls));
}

void LaunchScreen::openProject() {
  env_.ui.setIsShowingProjects(false);
  env_.persistence.open();
}

void LaunchScreen::startEditing() {
  env_.ui.setIsShowingProjects(false);
  env_.ui.setHasEnteredEditor(true);
}

void LaunchScreen::openRecent(const QString& path) {
  env_.ui.setIsShowingProjects(false);
  env_.persistence.open(path);
}

// ---- Views -------------------------------------------------------------------

QList<LaunchRecentRow*> LaunchScreen::recentRows() const {
  QList<LaunchRecentRow*> rows;
  for (int i = 0; i < recentList_->count(); ++i)
    if (auto* row = qobject_cast<LaunchRecentRow*>(recentList_->itemAt(i)->widget()))
      rows.append(row);
  return rows;
}

void LaunchScreen::refreshStaged() {
  const QList<VideoClip> clips = stagedClips();
  const QList<AudioClip> sounds = stagedAudio();
  const bool any = !clips.isEmpty() || !sounds.isEmpty();
  if (stagedTiles_) {
    stagedTiles_->hide();
    stagedTiles_->deleteLater();
    stagedTiles_ = nullptr;
  }
  if (any) {
    stagedTiles_ = new QWidget(stagedScroll_);
    auto* row = new QHBoxLayout(stagedTiles_);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(8);
    for (const VideoClip& clip : clips) row->addWidget(new StagedThumb(clip, env_.filmstrip));
    for (const AudioClip& sound : sounds) row->addWidget(new StagedAudioChip(sound.name));
    row->addStretch(1);
    stagedScroll_->setWidget(stagedTiles_);
    stagedScroll_->setFixedHeight(stagedTiles_->sizeHint().height());
    stagedLabel_->setText(HomeText::stagedLine(clips));
  }
  stagedRow_->setVisible(any);
}

void LaunchScreen::refreshRecents() {
  for (LaunchRecentRow* row : recentRows()) {
    recentList_->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  const QList<RecentProjects::Entry>& entries = env_.recents.entries();
  recentSection_->setVisible(!entries.isEmpty());
  for (qsizetype i = 0; i < entries.size() && i < kRecentRows; ++i) {
    LaunchRecentRow::Services services{env_.recents};
    services.openPath = [this] { return env_.persistence.currentURL(); };
    services.moveToTrash = env_.moveToTrash;
    services.reveal = env_.reveal;
    services.confirm = env_.confirm;
    services.poster = env_.poster;
    auto* row = new LaunchRecentRow(entries.at(i), std::move(services), recentSection_);
    const QString path = entries.at(i).path;
    connect(row, &QAbstractButton::clicked, this, [this, path] { openRecent(path); });
    connect(row, &LaunchRecentRow::trashFailed, this,
            [this](const QString& text) { env_.ui.setImportNotice(text); });
    recentList_->addWidget(row);
  }
}

void LaunchScreen::showSignInCard() {
  if (!signInCard_) {
    QorAccount& account = well_->composer()->account();
    signInCard_ = new ChatSignInCard(account, well_->parentWidget());
    wellColumn_->addWidget(signInCard_);
    connect(&account, &QorAccount::sessionChanged, well_->composer(), [this, &account] {
      if (account.session()) well_->composer()->signInFinished();
    });
  }
  signInCard_->present();
}

void LaunchScreen::setDropTargeted(bool targeted) {
  if (targeted == dropTargeted_) return;
  dropTargeted_ = targeted;
  well_->setTargeted(targeted);
  tint_->setTarget(targeted ? 1 : 0);
}

void LaunchScreen::placeCorner() {
  const QSize size = corner_->sizeHint();
  corner_->setGeometry(width() - 20 - size.width(), 18, size.width(), size.height());
  corner_->raise();
}

void LaunchScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each time the screen comes on screen: nothing staged, a pruned list.
  stagedIDs_.clear();
  env_.recents.prune();
  refreshStaged();
  placeCorner();
}

void LaunchScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scroll_->setGeometry(rect());
  dropTint_->setGeometry(rect());
  dropTint_->raise();
  placeCorner();
}

void LaunchScreen::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData() || !event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  setDropTargeted(true);
}

void LaunchScreen::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void LaunchScreen::dragLeaveEvent(QDragLeaveEvent* event) {
  QWidget::dragLeaveEvent(event);
  setDropTargeted(false);
}

void LaunchScreen::dropEvent(QDropEvent* event) {
  setDropTargeted(false);
  if (!event->mimeData() || !event->mimeData()->hasUrls()) return;
  // Everything the items need is copied out now: the drag's data is gone
  // once this returns.
  drop(dropItemProviders(*event->mimeData()));
  event->acceptProposedAction();
}
